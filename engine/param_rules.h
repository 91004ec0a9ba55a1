#pragma once

// Rules that turn conversion parameters into encoder settings.

#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

// The "crf" option text for a quality level: "17" for 1, "23" for 2, "29" for
// any higher level; nullptr at 0 or below (no crf at all).
const char* QualityToCrf(int32_t quality);

struct MCSize {
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const MCSize&) const = default;
};

// The output size used when the caller leaves width or height unset: the
// input's display size (sample aspect ratio applied to the width) turned by
// rotationDegrees. A sample aspect ratio with a term that is not positive
// counts as 1:1. An input without a size gives 0x0.
MCSize RotatedDisplaySize(int32_t width, int32_t height, AVRational sampleAspectRatio,
                          int32_t rotationDegrees);
