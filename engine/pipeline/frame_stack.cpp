/*
 * Keeps decoded frames to hand back in reverse order. Push moves a frame's references into a fresh
 * frame, makes audio buffers writable and reverses their samples, then raises maxPts. Pop hands
 * back the most recently pushed frame, re-stamped as maxPts minus its own timestamp. Sample
 * reversal goes through ReverseAudioSamples, which picks the planar or interleaved half by the
 * frame's format and skips formats it cannot reverse.
 */
#include "engine/pipeline/frame_stack.h"

#include <algorithm>
#include <utility>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
}

namespace {

// Planar formats map to their packed forms here, so each of the five listed sample types is
// accepted whether it is planar or interleaved.
bool ReversibleFormat(AVSampleFormat format) {
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL:
            return true;
        default:
            return false;
    }
}

}  // namespace

void ReverseInterleavedSamples(uint8_t* data, int samples, int channels, int bytesPerSample) {
    if (data == nullptr || samples < 2 || channels < 1 || bytesPerSample < 1) return;
    const int step = channels * bytesPerSample;
    uint8_t* front = data;
    // back starts at the last sample frame, and both ends swap step bytes until they meet; e.g. 5
    // stereo S16 samples (step 4) swap 0↔4 and 1↔3, and 2 stays.
    uint8_t* back = data + static_cast<ptrdiff_t>(samples - 1) * step;
    for (; front < back; front += step, back -= step) std::swap_ranges(front, front + step, back);
}

void ReversePlanarSamples(uint8_t* const* planes, int samples, int channels, int bytesPerSample) {
    if (planes == nullptr) return;
    for (int channel = 0; channel < channels; ++channel) {
        // Each plane holds one channel, so it is reversed as a one-channel interleaved buffer.
        ReverseInterleavedSamples(planes[channel], samples, 1, bytesPerSample);
    }
}

void ReverseAudioSamples(AVFrame* frame) {
    if (frame == nullptr || frame->nb_samples < 2) return;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    if (channels < 1 || !ReversibleFormat(format)) return;
    const int bytes = av_get_bytes_per_sample(format);
    if (av_sample_fmt_is_planar(format)) {
        ReversePlanarSamples(frame->extended_data, frame->nb_samples, channels, bytes);
    } else {
        ReverseInterleavedSamples(frame->extended_data[0], frame->nb_samples, channels, bytes);
    }
}

int MCFrameStack::Push(AVFrame* frame) {
    MCFramePtr shell(av_frame_alloc());
    if (!shell) return AVERROR(ENOMEM);
    // After the move the caller's frame is empty and the stack owns the buffers, even if the steps
    // below fail.
    av_frame_move_ref(shell.get(), frame);
    if (shell->nb_samples > 0 && shell->ch_layout.nb_channels > 0) {
        // The decoder may still share the buffers: reversing must not touch
        // what it keeps.
        const int result = av_frame_make_writable(shell.get());
        if (result < 0) return result;
        ReverseAudioSamples(shell.get());
    }
    if (shell->pts != AV_NOPTS_VALUE) maxPts = std::max(maxPts, shell->pts);
    frames_.push_back(std::move(shell));
    return 0;
}

int MCFrameStack::Pop(AVFrame* frame) {
    if (frames_.empty()) return AVERROR_EOF;
    MCFramePtr top = std::move(frames_.back());
    frames_.pop_back();
    av_frame_unref(frame);
    av_frame_move_ref(frame, top.get());
    // Pushing pts 0, 40 and 80 gives maxPts 80; they pop as 80→0, then 40→40, then 0→80, so the
    // output timeline runs forward.
    if (frame->pts != AV_NOPTS_VALUE) frame->pts = maxPts - frame->pts;
    return 0;
}
