#pragma once

// The linker: one audio chain fed with FFmpeg frames. Configure it (effects,
// formats), start it with Run(true), send frames and take converted frames of
// any size; Run(false) ends the input and flushes the chain.
//
// What callers rely on:
// - output frames have the output format given to SetFormat;
// - effects act in the order they were added;
// - output timestamps count samples at the output rate and continue from
//   the first input frame's timestamp (read in 1/input rate, divided by the
//   product of the speed factors, so they line up with a picture whose
//   timestamps are divided by the same speed);
// - a non-draining ReceiveFrame delivers exactly the samples asked for or
//   nothing; a draining one delivers what is left, in a frame whose buffers
//   hold the full count asked for, the part after the real samples silent.
// A linker belongs to one thread at a time.

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

#include "extlibs/audio_effect/ae_effect.h"
#include "extlibs/audio_effect/ae_types.h"

namespace VAE {

struct AEFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using AEFramePtr = std::unique_ptr<AVFrame, AEFrameDeleter>;

class IAELinkerFfmpeg {
public:
    virtual ~IAELinkerFfmpeg() = default;

    // Takes one input frame in the input format; the caller keeps its frame
    // (the linker takes its own reference). 0 or a negative FFmpeg code;
    // AVERROR(EINVAL) when the linker is not running or the frame does not
    // have the input format.
    virtual int SendFrame(const AVFrame* frame) = 0;
    // A new frame of `samples` output samples (see above), or null.
    virtual AEFramePtr ReceiveFrame(int samples, bool draining) = 0;
    // Appends an effect made by GnrEffect; only before Run(true).
    virtual int AddEffect(std::unique_ptr<IAEEffect> effect) = 0;
    // Only before Run(true).
    virtual int SetFormat(const AEAudioFormat& in, const AEAudioFormat& out) = 0;
    // Output samples ready to be received.
    virtual int64_t GetBufferedSamples() const = 0;
    // true: builds the chain (0 = ready to take frames). false: ends the
    // input and pushes everything still inside the chain to the output.
    virtual int Run(bool start) = 0;
    // Moves what `previous` still holds to the front of this linker's output
    // and continues its output timestamps: `previous` is flushed first. Both
    // must have the same output format; this linker must be running.
    virtual int TakeOutputFrom(IAELinkerFfmpeg& previous) = 0;
};

std::unique_ptr<IAELinkerFfmpeg> GnrLinkerFfmpeg();

}  // namespace VAE
