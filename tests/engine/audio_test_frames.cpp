/*
 * Helpers that make and read audio frames for FFmpeg-based tests. MakeToneFrame allocates a frame
 * and writes the same sine value to every channel through WriteSample, and SampleAt reads those
 * formats back as doubles, so a test can generate input, run a converter and inspect its output.
 * MakeFormatContext and OpenEncoder build codec contexts describing a target, and WriteToneWav
 * reuses MakeToneFrame to write a mono 16-bit WAV in 1000-sample packets. Collected gathers output
 * frames, keeping sizes, timestamps and channel 0, which Peak and Crossings then scan.
 */
#include "audio_test_frames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

extern "C" {
#include <libavformat/avformat.h>
}

namespace audiotest {
namespace {

// Planar formats keep one plane per channel, so the sample index is the slot; packed formats
// interleave channels in plane 0, so stereo sample 3 of channel 1 sits at slot 3*2+1 = 7.
// av_get_packed_sample_fmt folds each planar format onto its packed twin so one switch serves both
// layouts.
void WriteSample(AVFrame& frame, int channel, int index, double value) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const int slot = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit is centred on 128: 1.0 gives 255, 0 gives 128 and -1.0 gives 1.
            plane[slot] = static_cast<uint8_t>(std::lround(128 + value * 127));
            break;
        case AV_SAMPLE_FMT_S16:
            // Scaling by 32767 keeps 1.0 and -1.0 inside int16_t.
            reinterpret_cast<int16_t*>(plane)[slot] =
                static_cast<int16_t>(std::lround(value * 32767));
            break;
        case AV_SAMPLE_FMT_S32:
            reinterpret_cast<int32_t*>(plane)[slot] =
                static_cast<int32_t>(std::lround(value * 2147483647.0));
            break;
        case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(plane)[slot] = static_cast<float>(value);
            break;
        case AV_SAMPLE_FMT_DBL:
            reinterpret_cast<double*>(plane)[slot] = value;
            break;
        default:
            break;
    }
}

}  // namespace

FramePtr MakeToneFrame(AVSampleFormat format, int rate, const AVChannelLayout& layout, int samples,
                       int64_t position, Tone tone, int64_t pts) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    av_channel_layout_copy(&frame->ch_layout, &layout);
    // A failed buffer allocation returns null and FramePtr frees the frame.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int i = 0; i < samples; ++i) {
        // Time comes from the absolute sample number, so consecutive frames whose position
        // advances by their sample count continue one unbroken sine; at 48000 Hz, position 960
        // starts at t = 0.02 s. pts is set separately from position.
        const double t = static_cast<double>(position + i) / rate;
        const double value = tone.amplitude * std::sin(2 * std::numbers::pi * tone.frequency * t);
        for (int c = 0; c < layout.nb_channels; ++c) WriteSample(*frame, c, i, value);
    }
    frame->pts = pts;
    return frame;
}

double SampleAt(const AVFrame& frame, int channel, int index) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t* plane = frame.extended_data[planar ? channel : 0];
    const int slot = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
        // Reading divides by 128, 32768 and 2^31 while writing multiplies by 127, 32767 and
        // 2^31-1, so a written 1.0 reads back just under 1: 32767/32768 for S16, and 255 in U8
        // reads as 127/128.
        case AV_SAMPLE_FMT_U8:
            return (plane[slot] - 128) / 128.0;
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<const int16_t*>(plane)[slot] / 32768.0;
        case AV_SAMPLE_FMT_S32:
            return reinterpret_cast<const int32_t*>(plane)[slot] / 2147483648.0;
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(plane)[slot];
        case AV_SAMPLE_FMT_DBL:
            return reinterpret_cast<const double*>(plane)[slot];
        case AV_SAMPLE_FMT_S64:
            return static_cast<double>(reinterpret_cast<const int64_t*>(plane)[slot]) /
                   9.2233720368547758e18;
        // Formats not listed read as 0.
        default:
            return 0;
    }
}

ContextPtr MakeFormatContext(AVSampleFormat format, int rate, int channels, int frameSize) {
    // No codec is given and the context is never opened; it carries only the fields set here.
    ContextPtr context(avcodec_alloc_context3(nullptr));
    context->sample_fmt = format;
    context->sample_rate = rate;
    av_channel_layout_default(&context->ch_layout, channels);
    context->frame_size = frameSize;
    return context;
}

ContextPtr OpenEncoder(const std::string& name, int rate, int channels) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) return nullptr;
    ContextPtr context(avcodec_alloc_context3(codec));
    // Takes the encoder's first listed sample format, or FLTP when it lists none.
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    context->sample_rate = rate;
    // 64000 bit/s per channel, counting at most two channels: 6 channels still get 128000.
    context->bit_rate = 64000 * std::min(channels, 2);
    av_channel_layout_default(&context->ch_layout, channels);
    // The default layout for the channel count is replaced by the first layout the encoder lists
    // with that count, and the list ends at an entry with zero channels; uninit releases the
    // default before the copy.
    if (codec->ch_layouts != nullptr) {
        for (const AVChannelLayout* layout = codec->ch_layouts; layout->nb_channels != 0;
             ++layout) {
            if (layout->nb_channels == channels) {
                av_channel_layout_uninit(&context->ch_layout);
                av_channel_layout_copy(&context->ch_layout, layout);
                break;
            }
        }
    }
    context->time_base = AVRational{1, rate};
    // On open failure null is returned and ContextPtr frees the context.
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

int WriteToneWav(const std::string& path, int rate, double seconds, Tone tone) {
    AVFormatContext* output = nullptr;
    int ret = avformat_alloc_output_context2(&output, nullptr, "wav", path.c_str());
    if (ret < 0) return ret;
    // The owner closes the output file and frees the context on every return below, including the
    // early error returns.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(
        output, [](AVFormatContext* context) {
            avio_closep(&context->pb);
            avformat_free_context(context);
        });
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr) return AVERROR(ENOMEM);
    AVCodecParameters* par = stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_S16LE;
    par->format = AV_SAMPLE_FMT_S16;
    par->sample_rate = rate;
    av_channel_layout_default(&par->ch_layout, 1);
    // Mono 16-bit PCM: 2 bytes per block and rate * 16 bits per second, 705600 at 44100 Hz.
    par->bits_per_coded_sample = 16;
    par->block_align = 2;
    par->bit_rate = int64_t{rate} * 16;
    stream->time_base = AVRational{1, rate};
    ret = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (ret >= 0) ret = avformat_write_header(output, nullptr);
    if (ret < 0) return ret;

    AVChannelLayout mono{};
    av_channel_layout_default(&mono, 1);
    // The length is truncated to whole samples: 1.5 s at 44100 Hz gives 66150 samples, written as
    // 66 packets of 1000 and a last one of 150.
    const auto total = static_cast<int64_t>(seconds * rate);
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                          [](AVPacket* p) { av_packet_free(&p); });
    for (int64_t done = 0; done < total; done += 1000) {
        const int samples = static_cast<int>(std::min<int64_t>(1000, total - done));
        FramePtr frame = MakeToneFrame(AV_SAMPLE_FMT_S16, rate, mono, samples, done, tone, done);
        if (!frame) return AVERROR(ENOMEM);
        ret = av_new_packet(packet.get(), samples * 2);
        if (ret < 0) return ret;
        // An S16 mono frame is packed, so plane 0 holds exactly samples * 2 bytes, copied
        // unchanged into the packet.
        std::copy_n(frame->data[0], samples * 2, packet->data);
        // Timestamps count samples, matching the stream time base of 1/rate set above.
        packet->pts = packet->dts = done;
        packet->duration = samples;
        packet->stream_index = 0;
        ret = av_write_frame(output, packet.get());
        // Unreferencing after every write lets av_new_packet fill the same packet again on the
        // next pass.
        av_packet_unref(packet.get());
        if (ret < 0) return ret;
    }
    return av_write_trailer(output);
}

int64_t Collected::Total() const {
    int64_t total = 0;
    for (const int size : sizes) total += size;
    return total;
}

double Collected::Peak(int64_t from, int64_t to) const {
    double peak = 0;
    // The range is clamped to [max(from, 0), min(to, size)), so an empty or out-of-range span
    // gives 0.
    const int64_t end = std::min<int64_t>(to, static_cast<int64_t>(channel0.size()));
    for (int64_t i = std::max<int64_t>(from, 0); i < end; ++i) {
        peak = std::max(peak, std::fabs(channel0[static_cast<size_t>(i)]));
    }
    return peak;
}

int64_t Collected::Crossings(int64_t from, int64_t to) const {
    int64_t crossings = 0;
    const int64_t end = std::min<int64_t>(to, static_cast<int64_t>(channel0.size()));
    // Starts one past from because each step compares a sample with the one before; zero counts as
    // non-negative, so -0.1 to 0 is a crossing but 0 to 0.1 is not. One second of a 440 Hz sine
    // gives about 880.
    for (int64_t i = std::max<int64_t>(from, 0) + 1; i < end; ++i) {
        const double a = channel0[static_cast<size_t>(i - 1)];
        const double b = channel0[static_cast<size_t>(i)];
        if ((a < 0 && b >= 0) || (a >= 0 && b < 0)) ++crossings;
    }
    return crossings;
}

void Collected::Add(const AVFrame& frame) {
    sizes.push_back(frame.nb_samples);
    pts.push_back(frame.pts);
    // Only channel 0 is kept, converted to double through SampleAt whatever the frame's format.
    for (int i = 0; i < frame.nb_samples; ++i) channel0.push_back(SampleAt(frame, 0, i));
}

}  // namespace audiotest
