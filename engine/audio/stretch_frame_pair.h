#pragma once

// Time-stretch helper for pairs of audio frames.

extern "C" {
#include <libavutil/frame.h>
}

// Stretches the second frame's samples over both frames: they are resampled
// to the two frames' sample count together, the first part written over the
// first frame and the rest over the second. Both frames must have the same
// rate, channels and sample format; otherwise nothing happens and 0 is
// returned. 0 or a negative FFmpeg code.
int StretchFramePair(AVFrame* first, AVFrame* second);
