#pragma once

// How a state that ends the run records why. The first fatal error of a run
// is the one its caller sees: a later failure (a drain after the first one,
// a write after a stop) never replaces it.

#include "engine/mc_error.h"

class StateMachine;

// Records a failure with result in the machine unless it already holds one.
// The component's record is taken when it describes this very result;
// otherwise the result is recorded at where (AVERROR_UNKNOWN for a result
// that is not negative). Returns the recorded code.
int RecordStateFailure(StateMachine& machine, const MCError* component, int result,
                       const char* where);
