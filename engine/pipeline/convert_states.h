#pragma once

// The states of a plain conversion, the default table of a StateMachine.

#include "engine/pipeline/state_base.h"

StateTable MakeConvertStates();
