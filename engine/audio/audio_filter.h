#pragma once

// The audio converter's hold on one chain of the audio-effect library: the
// linker plus whether it still takes input and the frame size it hands out.

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/audio_effect_item.h"
#include "extlibs/audio_effect/ae_linker.h"

class MCAudioFilter {
public:
    MCAudioFilter();

    // Adds an effect per entry, in order; types the library does not know
    // are left out.
    int AddEffects(const std::vector<MCAudioEffectItem>& effects);
    int SetFormat(const VAE::AEAudioFormat& in, const VAE::AEAudioFormat& out);
    // Starts the chain; frames of frameSize samples are handed out.
    int Start(int64_t frameSize);
    int SendFrame(const AVFrame* frame);
    int64_t BufferedSamples() const;
    // A frame of FrameSize() samples; when draining, the rest, padded with
    // silence to FrameSize(). Null when there is none.
    VAE::AEFramePtr ReceiveFrame(bool draining);
    // Ends the input; what is still inside comes out.
    int Flush();
    // Ends `previous` and puts what it still holds before this chain's output.
    int TakeOver(MCAudioFilter& previous);

    bool Running() const { return running_; }
    int64_t FrameSize() const { return frameSize_; }

private:
    bool running_ = false;
    int64_t frameSize_ = 0;
    std::unique_ptr<VAE::IAELinkerFfmpeg> linker_;
};
