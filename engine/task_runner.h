#pragma once

// Entry point of the media engine: MCTaskRunner, MCConvertParam, MCError and
// the progress listener.

#include "engine/convert_param.h"
#include "engine/mc_error.h"
#include "engine/pipeline/progress_handler.h"
#include "engine/pipeline/task_runner.h"
