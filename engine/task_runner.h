#pragma once

// The engine's front for converting, one of its two (engine/media_info.h is
// the other): outside the engine, code includes only these. MCTaskRunner with
// MCConvertParam, the progress listener and MCError; the texts of errors; how
// much of its source a conversion got through; codec and container queries;
// the FFmpeg log lines that are noise; whether hardware H.264 encoding works.

#include "engine/codec/hw_encoder_probe.h"
#include "engine/convert_param.h"
#include "engine/error_table.h"
#include "engine/format_queries.h"
#include "engine/log_scope.h"
#include "engine/mc_error.h"
#include "engine/pipeline/coverage.h"
#include "engine/pipeline/progress_handler.h"
#include "engine/pipeline/task_runner.h"
