#pragma once

// The compression settings a session (video or GIF) and each row carry.
// Copied by value into every job.

#include <cstdint>
#include <string>

#include "app/formats/output_formats.h"

struct CompressParam {
    int32_t pixscale = 0;        // GIF: output size in % of the source's
    int32_t compresslevel = 30;  // %: video bit-rate share and frame-rate cut; GIF colours
    int32_t cmode = 0;           // video encoder mode: 0 speed, 1 balanced, 2 quality
    bool hwaccel = true;         // replaced by the "hwconfig" preference in every job
    // An output format's name (app/formats/output_formats.h).
    std::wstring format{DefaultOutputFormat().name};
    int64_t bitrate = 0;    // a row's target video bit rate, kbit/s
    std::wstring sizetext;  // a row's estimated output size
};
