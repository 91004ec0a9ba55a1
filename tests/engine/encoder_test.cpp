/*
 * Checks MCEnCoderBase, and MCEnCoderHw when no hardware encoder opens, on video and audio. It
 * covers x264 getting the caller's preset and tune while the engine's rate control wins, the
 * encoder chosen per codec id and how open failures are recorded, and the thread count. It also
 * covers SendFrame dropping frames whose pts does not advance, clamping of float samples, and a
 * matrix of audio encoders across rates and channel counts. Each test calls InitEnCoder, then
 * alternates SendFrame and EnCodeFrame until EAGAIN. A null or empty frame starts the drain, which
 * ends in AVERROR_EOF.
 */
#include "engine/codec/encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "encode_support.h"
#include "engine/codec/codec_capabilities.h"
#include "engine/codec/encoder_hw.h"
#include "engine/codec/hw_probes.h"
#include "engine/codec/stream_parameters.h"

namespace {

using enctest::FramePtr;
using enctest::PacketPtr;
using enctest::X264Setting;

// Parameters and options for a re-encoded stream, as the Init state builds them.
struct StreamSetup {
    // The mp4 context only holds the source stream that BuildStreamParameters reads.
    enctest::FormatContextPtr input = enctest::NewOutput("mp4");
    MCCodecParametersPtr parameters;
    MCDictionary options;
    AVRational timeBase{0, 1};
    // A constructor cannot return a code, so BuildStreamParameters' result is kept here and tests
    // assert it is 0 before use.
    int result = 0;

    // make adds the source stream, and defaultId is the codec id passed on to
    // BuildStreamParameters.
    StreamSetup(const MCConvertParam& param, AVStream* (*make)(AVFormatContext*), int defaultId) {
        AVStream* stream = make(input.get());
        result = BuildStreamParameters(param, defaultId, stream, &parameters, options.Address(),
                                       &timeBase);
    }
};

AVStream* Video320x240(AVFormatContext* input) {
    return enctest::AddVideoStream(input, AV_CODEC_ID_H264, 320, 240, {25, 1});
}

// The application's three compression methods through libx264, in software
// and with hardware requested on a machine where no hardware encoder opens.
struct X264Case {
    const char* name;
    int method;
    bool hardware;
    std::vector<std::pair<std::string, std::string>> settings;  // markers of preset and tune
};

void PrintTo(const X264Case& c, std::ostream* os) {
    *os << c.name;
}

class X264Settings : public ::testing::TestWithParam<X264Case> {};

TEST_P(X264Settings, CallersPresetTuneAndEngineRateControlReachTheEncoder) {
    const X264Case& c = GetParam();
    // With a CUDA or QSV device present a hardware encoder might open instead of libx264, so the
    // hardware cases would not test what they mean to.
    if (c.hardware &&
        (IsHwDeviceAvailable(AV_HWDEVICE_TYPE_CUDA) || IsHwDeviceAvailable(AV_HWDEVICE_TYPE_QSV))) {
        GTEST_SKIP() << "a hardware encoder may open here";
    }
    StreamSetup setup(enctest::AppParam(c.method, 300000), Video320x240, AV_CODEC_ID_H264);
    ASSERT_EQ(setup.result, 0);
    MCEnCoderHw hardware;
    MCEnCoderBase software;
    // Both encoders are built and one is chosen through a base reference, so the same checks run
    // on either path.
    MCEnCoderBase& encoder = c.hardware ? hardware : software;
    ASSERT_EQ(encoder.InitEnCoder(setup.parameters.get(), setup.timeBase, setup.options.Address(),
                                  nullptr),
              0);
    EXPECT_TRUE(encoder.error.message.empty()) << encoder.error.message;
    EXPECT_STREQ(encoder.CodecContext()->codec->name, "libx264");
    // A null dictionary means libx264 consumed every option and none were left over.
    EXPECT_EQ(setup.options.Get(), nullptr) << "libx264 takes every option";

    const std::string settings = enctest::EncodeVideoAndReadX264Settings(encoder, 10);
    ASSERT_FALSE(settings.empty());
    for (const auto& [key, value] : c.settings) {
        EXPECT_EQ(X264Setting(settings, key), value) << key << " in " << settings;
    }
    // The engine's rate control wins over the preset's.
    EXPECT_EQ(X264Setting(settings, "bframes"), "2");
    EXPECT_EQ(X264Setting(settings, "keyint"), "250");
    EXPECT_EQ(X264Setting(settings, "qcomp"), "0.50");
    EXPECT_EQ(X264Setting(settings, "rc"), "abr");
    EXPECT_EQ(X264Setting(settings, "bitrate"), "300");
    // FFmpeg's automatic thread count can pick more than one thread only on a multi-core machine,
    // so this check runs only there.
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_NE(X264Setting(settings, "threads"), "1") << "FFmpeg's automatic thread count";
    }
}

// veryfast: subme=2 ref=1; zerolatency: mbtree=0; medium: subme=7 ref=3 (a leaked
// hardware "refs" would give 2); veryslow: subme=10; film: deblock=1:-1:-1.
const std::vector<std::pair<std::string, std::string>> kMethod0{
    {"subme", "2"}, {"ref", "1"}, {"mbtree", "0"}};
// The x264 markers of the medium preset used by method 1.
const std::vector<std::pair<std::string, std::string>> kMethod1{
    {"subme", "7"}, {"ref", "3"}, {"mbtree", "1"}, {"deblock", "1:0:0"}};
const std::vector<std::pair<std::string, std::string>> kMethod2{
    {"subme", "10"}, {"ref", "16"}, {"deblock", "1:-1:-1"}, {"psy_rd", "1.00:0.15"}};

INSTANTIATE_TEST_SUITE_P(Methods, X264Settings,
                         ::testing::Values(X264Case{"method0_software", 0, false, kMethod0},
                                           X264Case{"method1_software", 1, false, kMethod1},
                                           X264Case{"method2_software", 2, false, kMethod2},
                                           X264Case{"method0_hardware", 0, true, kMethod0},
                                           X264Case{"method1_hardware", 1, true, kMethod1},
                                           X264Case{"method2_hardware", 2, true, kMethod2}),
                         [](const auto& test) { return std::string(test.param.name); });

// A small YUV 4:2:0 video stream that opens quickly with any codec id in the cases below.
MCCodecParametersPtr VideoParameters(AVCodecID codec) {
    MCCodecParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = codec;
    parameters->width = 64;
    parameters->height = 48;
    parameters->format = AV_PIX_FMT_YUV420P;
    return parameters;
}

// result is the expected InitEnCoder return; encoderName is the chosen encoder, or null when the
// open fails.
struct OpenCase {
    const char* name;
    AVCodecID codec;
    const char* preset;
    int result;
    const char* encoderName;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenEncoder : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenEncoder, OpensOrRecordsTheFailure) {
    const OpenCase& c = GetParam();
    MCCodecParametersPtr parameters = VideoParameters(c.codec);
    MCDictionary options;
    // The preset option is added only for the cases that give one.
    if (c.preset != nullptr) av_dict_set(options.Address(), "preset", c.preset, 0);
    MCEnCoderBase encoder;
    // On success the encoder must be named and no error recorded; on failure the context must be
    // null and the code and place recorded.
    EXPECT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, options.Address(), nullptr), c.result);
    if (c.result == 0) {
        ASSERT_NE(encoder.CodecContext(), nullptr);
        EXPECT_STREQ(encoder.CodecContext()->codec->name, c.encoderName);
        EXPECT_TRUE(encoder.error.message.empty());
    } else {
        EXPECT_EQ(encoder.CodecContext(), nullptr);
        EXPECT_EQ(encoder.error.code, c.result);
        EXPECT_EQ(encoder.error.where, "MCEnCoderBase::InitEnCoder");
        EXPECT_FALSE(encoder.error.message.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenEncoder,
    ::testing::Values(
        OpenCase{"mpeg4_is_xvid", AV_CODEC_ID_MPEG4, nullptr, 0, "libxvid"},
        OpenCase{"h264_is_x264", AV_CODEC_ID_H264, "veryfast", 0, "libx264"},
        OpenCase{"no_encoder", AV_CODEC_ID_VC1, nullptr, AVERROR_ENCODER_NOT_FOUND, nullptr},
        OpenCase{"refused_options", AV_CODEC_ID_H264, "no_such_preset", AVERROR(EINVAL), nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(OpenEncoder, UsesFFmpegsAutomaticThreadCount) {
    // One processor leaves the automatic count at 1, so the comparison would mean nothing.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
    // libavcodec's own default is one thread; these encoders can use more.
    for (const AVCodecID codec : {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO}) {
        SCOPED_TRACE(avcodec_get_name(codec));
        MCCodecParametersPtr parameters = VideoParameters(codec);
        MCEnCoderBase encoder;
        ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, nullptr, nullptr), 0);
        EXPECT_GT(encoder.CodecContext()->thread_count, 1);
    }
}

TEST(SendFrame, DropsFramesThatDoNotMoveForward) {
    // Raw video gives one packet per accepted frame, so the packet count equals the number of
    // frames kept.
    MCCodecParametersPtr parameters = VideoParameters(AV_CODEC_ID_RAWVIDEO);
    MCEnCoderBase encoder;
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 25}, nullptr, nullptr), 0);
    PacketPtr packet(av_packet_alloc());
    const struct {
        int64_t pts;
        int result;
    } steps[] = {{0, 0},
                 {0, AVERROR(EAGAIN)},
                 {2, 0},
                 {1, AVERROR(EAGAIN)},
                 {AV_NOPTS_VALUE, AVERROR(EAGAIN)},
                 {3, 0}};
    int packets = 0;
    for (const auto& step : steps) {
        FramePtr frame = enctest::VideoFrame(64, 48, 0);
        frame->pts = step.pts;
        EXPECT_EQ(encoder.SendFrame(frame.get(), nullptr), step.result) << step.pts;
        // The frame is unreferenced on every path, so a caller can reuse it after SendFrame
        // whether the frame was kept or dropped.
        EXPECT_EQ(frame->buf[0], nullptr) << "the frame is always released";
        while (encoder.EnCodeFrame(packet.get()) == 0) ++packets;
    }
    // An empty frame starts draining just as a null one.
    FramePtr empty(av_frame_alloc());
    // A frame with no data is taken as the end of the stream, just like a null one.
    EXPECT_EQ(encoder.SendFrame(empty.get(), nullptr), 0);
    int result = 0;
    while ((result = encoder.EnCodeFrame(packet.get())) == 0) ++packets;
    EXPECT_EQ(result, AVERROR_EOF);
    EXPECT_EQ(packets, 3);
    EXPECT_TRUE(encoder.error.message.empty());
}

TEST(SendFrame, WithoutOpenEncoderFails) {
    MCEnCoderBase encoder;
    FramePtr frame = enctest::VideoFrame(64, 48, 0);
    // Without InitEnCoder, sending fails with EINVAL but still releases the frame, and reading
    // just reports EAGAIN.
    EXPECT_EQ(encoder.SendFrame(frame.get(), nullptr), AVERROR(EINVAL));
    EXPECT_EQ(frame->buf[0], nullptr);
    EXPECT_EQ(encoder.error.where, "MCEnCoderBase::SendFrame");
    PacketPtr packet(av_packet_alloc());
    EXPECT_EQ(encoder.EnCodeFrame(packet.get()), AVERROR(EAGAIN));
}

// A float frame whose samples live in storage the test keeps, so the clamping
// can be read back after the encoder took the frame.
FramePtr FloatFrame(std::vector<float>* storage, AVSampleFormat format, int channels, int samples,
                    int sampleRate) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->nb_samples = samples;
    frame->sample_rate = sampleRate;
    av_channel_layout_default(&frame->ch_layout, channels);
    auto* bytes = reinterpret_cast<uint8_t*>(storage->data());
    const int size = static_cast<int>(storage->size() * sizeof(float));
    // The buffer's free callback does nothing, so the vector keeps owning the samples.
    // Unreferencing the frame leaves them readable after SendFrame.
    frame->buf[0] = av_buffer_create(
        bytes, size, [](void*, uint8_t*) {}, nullptr, 0);
    // Packed float holds every channel interleaved in one plane; planar float puts each channel's
    // samples floats after the previous one.
    if (format == AV_SAMPLE_FMT_FLT) {
        frame->data[0] = bytes;
        frame->linesize[0] = size;
    } else {
        for (int ch = 0; ch < channels; ++ch) {
            frame->data[ch] = bytes + ch * samples * sizeof(float);
        }
        frame->linesize[0] = samples * static_cast<int>(sizeof(float));
    }
    // extended_data must point at the plane pointers; data suffices because these tests use at
    // most two channels.
    frame->extended_data = frame->data;
    frame->pts = 0;
    return frame;
}

MCCodecParametersPtr AudioParameters(AVCodecID codec, int sampleRate, int channels,
                                     AVSampleFormat format) {
    MCCodecParametersPtr parameters(avcodec_parameters_alloc());
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = codec;
    parameters->sample_rate = sampleRate;
    parameters->format = format;
    av_channel_layout_default(&parameters->ch_layout, channels);
    return parameters;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SendFrame, ClampsPackedFloatSamples) {
    // Both NaN and the two infinities become 0, values outside -1..1 are cut to the nearest end,
    // and 0.5 is left as it is.
    std::vector<float> storage{kNaN, kInf, -kInf, 2.0f, -3.0f, 0.5f};
    MCEnCoderBase encoder;
    MCCodecParametersPtr parameters =
        AudioParameters(AV_CODEC_ID_PCM_F32LE, 8000, 2, AV_SAMPLE_FMT_FLT);
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 8000}, nullptr, nullptr), 0);
    FramePtr frame = FloatFrame(&storage, AV_SAMPLE_FMT_FLT, 2, 3, 8000);
    ASSERT_EQ(encoder.SendFrame(frame.get(), nullptr), 0);
    const std::vector<float> clamped{0.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.5f};
    EXPECT_EQ(storage, clamped);
    PacketPtr packet(av_packet_alloc());
    ASSERT_EQ(encoder.EnCodeFrame(packet.get()), 0);
    // Three samples for each of two channels at 4 bytes each make 24 bytes, and PCM keeps the
    // clamped values exactly.
    ASSERT_EQ(packet->size, 6 * 4);
    std::vector<float> encoded(6);
    std::memcpy(encoded.data(), packet->data, packet->size);
    EXPECT_EQ(encoded, clamped);
}

TEST(SendFrame, ClampsEveryPlaneOfPlanarFloat) {
    constexpr int kSamples = 1024;
    // Values at the start and end of both planes show that every sample of each channel is
    // scanned, not just the first plane.
    std::vector<float> storage(2 * kSamples, 0.25f);
    storage[0] = kNaN;
    storage[kSamples - 1] = 7.0f;
    storage[kSamples] = -kInf;
    storage[2 * kSamples - 1] = -1.5f;
    MCEnCoderBase encoder;
    MCCodecParametersPtr parameters =
        AudioParameters(AV_CODEC_ID_AAC, 44100, 2, AV_SAMPLE_FMT_FLTP);
    parameters->bit_rate = 128000;
    ASSERT_EQ(encoder.InitEnCoder(parameters.get(), {1, 44100}, nullptr, nullptr), 0);
    // AAC takes 1024 samples per frame, so the test frame fills exactly one.
    ASSERT_EQ(encoder.CodecContext()->frame_size, kSamples);
    FramePtr frame = FloatFrame(&storage, AV_SAMPLE_FMT_FLTP, 2, kSamples, 44100);
    ASSERT_EQ(encoder.SendFrame(frame.get(), nullptr), 0);
    EXPECT_EQ(storage[0], 0.0f);
    EXPECT_EQ(storage[kSamples - 1], 1.0f);
    EXPECT_EQ(storage[kSamples], 0.0f);
    EXPECT_EQ(storage[2 * kSamples - 1], -1.0f);
    // An in-range sample must come through unchanged.
    EXPECT_EQ(storage[1], 0.25f);
}

// Audio encoders open and encode across the rates and channel counts a source
// may have, with the application's explicit bit rate (or the default rule)
// fitted to each codec.
struct AudioMatrixCase {
    const char* name;
    AVCodecID codec;
    double audioBitRate;  // kbit/s; 0: the default rule
    int highestRate;      // of the sources tried
};

void PrintTo(const AudioMatrixCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioEncoderMatrix : public ::testing::TestWithParam<AudioMatrixCase> {};

TEST_P(AudioEncoderMatrix, OpensForEveryRateAndChannelCount) {
    const AudioMatrixCase& c = GetParam();
    // The rates are tried in rising order, so stopping at the first one above the case's highest
    // rate skips the rest.
    for (const int rate : {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000}) {
        if (rate > c.highestRate) break;
        for (int channels = 1; channels <= 6; ++channels) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " ch");
            enctest::FormatContextPtr input = enctest::NewOutput("matroska");
            // A 16-bit PCM source with the given rate and channel count, which
            // BuildStreamParameters fits to the target codec.
            AVStream* stream = enctest::AddAudioStream(input.get(), AV_CODEC_ID_PCM_S16LE, rate,
                                                       channels, AV_SAMPLE_FMT_S16);
            MCConvertParam param;
            param.audioBitRate = c.audioBitRate;
            MCCodecParametersPtr parameters;
            MCDictionary options;
            AVRational timeBase{0, 1};
            ASSERT_EQ(BuildStreamParameters(param, c.codec, stream, &parameters, options.Address(),
                                            &timeBase),
                      0);
            MCEnCoderBase encoder;
            ASSERT_EQ(encoder.InitEnCoder(parameters.get(), timeBase, options.Address(), nullptr),
                      0)
                << encoder.error.message;
            const AVCodecContext* context = encoder.CodecContext();
            const std::vector<int> rates = SupportedSampleRates(context->codec);
            const std::vector<int> counts = SupportedChannelCounts(context->codec);
            // Whatever the source had, the opened encoder must use a rate and channel count that
            // its codec lists as supported.
            EXPECT_NE(std::find(rates.begin(), rates.end(), context->sample_rate), rates.end());
            EXPECT_NE(std::find(counts.begin(), counts.end(), context->ch_layout.nb_channels),
                      counts.end());
            // Audio time bases are expected to be one tick per sample.
            EXPECT_EQ(av_cmp_q(context->time_base, {1, context->sample_rate}), 0);

            // One frame of silence, then drain to the end.
            FramePtr frame(av_frame_alloc());
            frame->format = context->sample_fmt;
            // A frame size of 0 means the encoder takes any length, so 1024 samples are used.
            frame->nb_samples = context->frame_size > 0 ? context->frame_size : 1024;
            frame->sample_rate = context->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
            av_samples_set_silence(frame->extended_data, 0, frame->nb_samples,
                                   frame->ch_layout.nb_channels,
                                   static_cast<AVSampleFormat>(frame->format));
            frame->pts = 0;
            ASSERT_EQ(encoder.SendFrame(frame.get(), nullptr), 0);
            PacketPtr packet(av_packet_alloc());
            // Pulls every packet that is ready until the encoder asks for more input.
            while (encoder.EnCodeFrame(packet.get()) == 0) {
            }
            // Starts the drain; every packet still held must come out before EOF.
            ASSERT_EQ(encoder.SendFrame(nullptr, nullptr), 0);
            int result = 0;
            while ((result = encoder.EnCodeFrame(packet.get())) == 0) {
            }
            EXPECT_EQ(result, AVERROR_EOF);
            EXPECT_TRUE(encoder.error.message.empty()) << encoder.error.message;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, AudioEncoderMatrix,
    ::testing::Values(AudioMatrixCase{"aac", AV_CODEC_ID_AAC, 128, 96000},
                      AudioMatrixCase{"aac_default", AV_CODEC_ID_AAC, 0, 96000},
                      AudioMatrixCase{"mp2", AV_CODEC_ID_MP2, 128, 96000},
                      AudioMatrixCase{"mp2_default", AV_CODEC_ID_MP2, 0, 96000},
                      AudioMatrixCase{"mp3", AV_CODEC_ID_MP3, 128, 96000},
                      AudioMatrixCase{"mp3_default", AV_CODEC_ID_MP3, 0, 96000},
                      AudioMatrixCase{"opus", AV_CODEC_ID_OPUS, 128, 96000},
                      AudioMatrixCase{"ac3", AV_CODEC_ID_AC3, 128, 96000},
                      AudioMatrixCase{"ac3_default", AV_CODEC_ID_AC3, 0, 96000},
                      AudioMatrixCase{"flac", AV_CODEC_ID_FLAC, 0, 96000},
                      // Above 48 kHz the default rule asks more than these encoders
                      // take for a mono stream.
                      AudioMatrixCase{"opus_default", AV_CODEC_ID_OPUS, 0, 48000},
                      AudioMatrixCase{"vorbis_default", AV_CODEC_ID_VORBIS, 0, 48000}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
