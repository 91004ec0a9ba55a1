#pragma once

// Test helpers for audio: tone frames in any sample format, reading samples
// back, and codec contexts that describe a decoder or an encoder.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace audiotest {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
struct ContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;

struct Tone {
    double frequency = 440;
    double amplitude = 0.5;  // 0 gives silence
};

// A frame of `samples` samples of a sine (the same on every channel), whose
// first sample is sample number `position` of the tone; pts = pts.
FramePtr MakeToneFrame(AVSampleFormat format, int rate, const AVChannelLayout& layout, int samples,
                       int64_t position, Tone tone, int64_t pts);

// Sample i of channel c as a value in [-1, 1].
double SampleAt(const AVFrame& frame, int channel, int index);

// A context carrying only the format fields the audio converter reads.
ContextPtr MakeFormatContext(AVSampleFormat format, int rate, int channels, int frameSize = 0);

// An opened encoder; the layout for `channels` is one the encoder lists.
// Null when it cannot be opened.
ContextPtr OpenEncoder(const std::string& name, int rate, int channels);

// Writes a mono 16-bit WAV file holding a tone. 0 or a negative FFmpeg code.
int WriteToneWav(const std::string& path, int rate, double seconds, Tone tone);

// Everything a converter handed out: frame sizes, timestamps and channel 0.
struct Collected {
    std::vector<int> sizes;
    std::vector<int64_t> pts;
    std::vector<double> channel0;
    int64_t Total() const;
    double Peak(int64_t from, int64_t to) const;  // over channel 0, [from, to)
    // Sign changes of channel 0 over [from, to).
    int64_t Crossings(int64_t from, int64_t to) const;
    void Add(const AVFrame& frame);
};

}  // namespace audiotest
