/*
 * Wraps one linker of the audio-effect library. The converter adds effects, sets formats and
 * starts it in that order; frames then go in and fixed-size frames come out until Flush, or a
 * TakeOver by a newer chain, ends it.
 */
#include "engine/audio/audio_filter.h"

#include <climits>

extern "C" {
#include <libavutil/error.h>
}

MCAudioFilter::MCAudioFilter() : linker_(VAE::GnrLinkerFfmpeg()) {}

int MCAudioFilter::AddEffects(const std::vector<MCAudioEffectItem>& effects) {
    for (const MCAudioEffectItem& item : effects) {
        auto effect = VAE::GnrEffect(static_cast<VAE::AEEffectType>(item.type));
        if (!effect) continue;
        effect->GetArg().CopyFrom(item.args);
        const int ret = linker_->AddEffect(std::move(effect));
        if (ret < 0) return ret;
    }
    return 0;
}

int MCAudioFilter::SetFormat(const VAE::AEAudioFormat& in, const VAE::AEAudioFormat& out) {
    return linker_->SetFormat(in, out);
}

int MCAudioFilter::Start(int64_t frameSize) {
    // The size is later passed to the linker as an int, hence the INT_MAX bound.
    if (frameSize <= 0 || frameSize > INT_MAX) return AVERROR(EINVAL);
    frameSize_ = frameSize;
    running_ = true;
    const int ret = linker_->Run(true);
    // A failed start leaves the chain marked as not running.
    if (ret != 0) running_ = false;
    return ret;
}

int MCAudioFilter::SendFrame(const AVFrame* frame) {
    return linker_->SendFrame(frame);
}

int64_t MCAudioFilter::BufferedSamples() const {
    return linker_->GetBufferedSamples();
}

VAE::AEFramePtr MCAudioFilter::ReceiveFrame(bool draining) {
    return linker_->ReceiveFrame(static_cast<int>(frameSize_), draining);
}

int MCAudioFilter::Flush() {
    running_ = false;
    return linker_->Run(false);
}

int MCAudioFilter::TakeOver(MCAudioFilter& previous) {
    // From here on, previous reports that it is not running, and what its linker still holds moves
    // into this linker's output.
    previous.running_ = false;
    return linker_->TakeOutputFrom(*previous.linker_);
}
