#pragma once

// Decoded frames kept to be handed out in reverse order. Sound is reversed in
// place as it is pushed, so a stack of audio frames played from the top is the
// sound backwards. A popped frame is stamped maxPts - its own timestamp: the
// frame pushed with the highest timestamp comes out at 0 and the output
// timeline runs forward while the input runs backwards.

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/av_ptr.h"

class MCFrameStack {
public:
    MCFrameStack() = default;
    MCFrameStack(const MCFrameStack&) = delete;
    MCFrameStack& operator=(const MCFrameStack&) = delete;

    // Takes over the frame's data (frame is left empty). 0, or a negative
    // FFmpeg code (AVERROR(ENOMEM) when no frame shell can be had).
    int Push(AVFrame* frame);
    // Moves the top frame into frame, re-stamped. 0, or AVERROR_EOF when the
    // stack is empty.
    int Pop(AVFrame* frame);

    bool Empty() const { return frames_.empty(); }
    size_t Size() const { return frames_.size(); }

    // The highest timestamp pushed so far; never lowered, so successive
    // batches pushed from earlier and earlier input keep counting up.
    int64_t maxPts = 0;

private:
    std::vector<MCFramePtr> frames_;  // the last pushed on top
};

// Reverses an audio frame's samples in place: whole sample frames (every
// channel of one instant) of an interleaved format, each channel's plane of a
// planar one. Formats other than (U8, S16, S32, FLT, DBL) and their planar
// forms are left as they are; so is a frame without samples.
void ReverseAudioSamples(AVFrame* frame);
// The two halves of ReverseAudioSamples. bytesPerSample is the size of one
// channel's sample.
void ReverseInterleavedSamples(uint8_t* data, int samples, int channels, int bytesPerSample);
void ReversePlanarSamples(uint8_t* const* planes, int samples, int channels, int bytesPerSample);
