#pragma once

// Small checks on FFmpeg rationals shared by the engine's components.

extern "C" {
#include <libavutil/rational.h>
}

// Both terms above zero: a usable rate, time base or factor (FFmpeg marks an
// unknown one as 0/0 or 0/1).
inline bool IsPositive(AVRational q) {
    return q.num > 0 && q.den > 0;
}
