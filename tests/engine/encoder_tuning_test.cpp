/*
 * Checks TuneEncoderContext, which adjusts an allocated but unopened codec context before it is
 * opened. Each case builds a context from table values, runs the tuning, then compares the
 * resulting fields and option dictionary with expected values. Video cases pass an options
 * dictionary that the tuning may rewrite, and each one ends by opening the real encoder with the
 * tuned context and options, so a setting FFmpeg rejects fails the test. Audio cases fill the
 * context from codec parameters and pass no options. Subtitle cases pass an owner object and read
 * back the pass count the tuning stored on it.
 */
#include "engine/codec/encoder_tuning.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "engine/av_ptr.h"
#include "engine/codec/encoder.h"

namespace {

using Options = std::map<std::string, std::string>;

// Flattens an FFmpeg dictionary into a sorted map so a whole option set can be compared with one
// EXPECT_EQ.
Options ToMap(const AVDictionary* dict) {
    Options map;
    const AVDictionaryEntry* e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back continues the walk after it; the loop ends when av_dict_get returns null.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        // A key that appears twice keeps only its last value in the map.
        map[e->key] = e->value;
    }
    return map;
}

// Sets only the fields the tuning reads for video; the tests pass bit rate 0 so the tuning must
// choose one itself.
MCCodecContextPtr VideoContext(const AVCodec* encoder, int width, int height, AVPixelFormat format,
                               AVRational timeBase, int64_t bitRate) {
    MCCodecContextPtr context(avcodec_alloc_context3(encoder));
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->time_base = timeBase;
    context->bit_rate = bitRate;
    return context;
}

// Compares numerator and denominator exactly, without reducing, so 2/50 does not equal 1/25; the
// tuned values must come out in the exact form expected.
bool SameRational(AVRational a, AVRational b) {
    return a.num == b.num && a.den == b.den;
}

struct VideoCase {
    const char* name;
    const char* encoder;
    int width;
    int height;
    AVPixelFormat format;
    AVRational timeBase;
    // Entries written into the dictionary before tuning.
    Options options;
    // The dictionary expected after tuning: keys the tuning consumes disappear and keys it adds
    // appear here.
    Options optionsAfter;
    // Codec-specific assertions run on the tuned context before it is opened.
    std::function<void(const AVCodecContext*)> check;
};

// Lets gtest print a parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const VideoCase& c, std::ostream* os) {
    *os << c.name;
}

class TuneVideo : public ::testing::TestWithParam<VideoCase> {};

TEST_P(TuneVideo, FitsTheContext) {
    const VideoCase& c = GetParam();
    const AVCodec* encoder = avcodec_find_encoder_by_name(c.encoder);
    // Encoders depend on how FFmpeg was configured, so a missing one skips the case instead of
    // failing it.
    if (encoder == nullptr) GTEST_SKIP() << c.encoder << " is not built into this FFmpeg";
    MCCodecContextPtr context = VideoContext(encoder, c.width, c.height, c.format, c.timeBase, 0);
    MCDictionary options;
    for (const auto& [key, value] : c.options) {
        av_dict_set(options.Address(), key.c_str(), value.c_str(), 0);
    }
    // No owner object is passed for video; only the context and the options are tuned.
    TuneEncoderContext(nullptr, context.get(), options.Address());
    EXPECT_EQ(ToMap(options.Get()), c.optionsAfter);
    // Every video case expects the frame rate to be set to the inverse of the tuned time base, so
    // 1/25 gives 25/1.
    EXPECT_TRUE(SameRational(context->framerate, av_inv_q(context->time_base)));
    c.check(context.get());
    // What the tuning decided must open on the real encoder.
    EXPECT_EQ(avcodec_open2(context.get(), encoder, options.Address()), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codecs, TuneVideo,
    ::testing::Values(
        VideoCase{"x264_720p_gop_and_bitrate", "libx264", 1280, 720, AV_PIX_FMT_YUV420P, {1, 25},
                  {{"crf", "23"}}, {{"crf", "23"}},  // libx264 knows crf itself
                  [](const AVCodecContext* c) {
                      EXPECT_EQ(c->gop_size, 250);
                      // With bit rate 0 on entry, the tuning picked 1280 * 720 * 12 = 11059200 for
                      // this 720p frame.
                      EXPECT_EQ(c->bit_rate, 1280 * 720 * 12);
                      EXPECT_EQ(c->max_b_frames, 2);
                      EXPECT_EQ(c->has_b_frames, 1);
                      EXPECT_FLOAT_EQ(c->qcompress, 0.5f);
                      // 25 fps is left as given.
                      EXPECT_TRUE(SameRational(c->time_base, {1, 25}));
                  }},
        VideoCase{"x264_2160p_gop_86", "libx264", 3840, 2160, AV_PIX_FMT_YUV420P, {1, 30}, {}, {},
                  [](const AVCodecContext* c) { EXPECT_EQ(c->gop_size, 86); }},
        VideoCase{"x264_1440p_gop_194", "libx264", 2560, 1440, AV_PIX_FMT_YUV420P, {1, 30}, {}, {},
                  [](const AVCodecContext* c) { EXPECT_EQ(c->gop_size, 194); }},
        VideoCase{"x264_keeps_listed_nv12", "libx264", 320, 240, AV_PIX_FMT_NV12, {1, 25}, {}, {},
                  [](const AVCodecContext* c) { EXPECT_EQ(c->pix_fmt, AV_PIX_FMT_NV12); }},
        VideoCase{"flv_crf_to_quantisers", "flv", 320, 240, AV_PIX_FMT_YUV420P, {1, 25},
                  {{"crf", "23"}}, {},
                  [](const AVCodecContext* c) {
                      // crf 23 here gives quantiser bounds 8 and 21, and the crf key is removed
                      // from the options.
                      EXPECT_EQ(c->qmin, 8);
                      EXPECT_EQ(c->qmax, 21);
                  }},
        VideoCase{"h263_crf_29", "h263", 352, 288, AV_PIX_FMT_YUV420P, {1, 25},
                  {{"crf", "29"}}, {},
                  [](const AVCodecContext* c) {
                      // crf 29 gives 14 and 27, each six above the crf 23 result for flv, matching
                      // the six-step crf difference.
                      EXPECT_EQ(c->qmin, 14);
                      EXPECT_EQ(c->qmax, 27);
                  }},
        VideoCase{"mpeg4_crf_and_24fps_floor", "libxvid", 320, 240, AV_PIX_FMT_YUV420P, {1, 15},
                  {{"crf", "23"}}, {},
                  [](const AVCodecContext* c) {
                      // The same crf 23 gives qmin 11 on libxvid but 8 on flv, so the mapping
                      // depends on the encoder.
                      EXPECT_EQ(c->qmin, 11);
                      EXPECT_EQ(c->qmax, 21);
                      // A 1/15 time base is raised to 1/24, and the framerate check above then
                      // expects 24/1.
                      EXPECT_TRUE(SameRational(c->time_base, {1, 24}));
                  }},
        VideoCase{"mpeg2_15fps_to_24", "mpeg2video", 320, 240, AV_PIX_FMT_YUV420P, {1, 15},
                  {}, {{"sc_threshold", "1000000000"}},
                  [](const AVCodecContext* c) {
                      EXPECT_TRUE(SameRational(c->time_base, {1, 24}));
                      // No B-frames, and the decoder-side delay reports none either.
                      EXPECT_EQ(c->max_b_frames, 0);
                      EXPECT_EQ(c->has_b_frames, 0);
                      EXPECT_EQ(c->mb_decision, FF_MB_DECISION_RD);
                      EXPECT_NE(c->flags & AV_CODEC_FLAG_CLOSED_GOP, 0);
                      // Rate control has no floor, and both the ceiling and the buffer are set to
                      // the chosen bit rate.
                      EXPECT_EQ(c->rc_min_rate, 0);
                      EXPECT_EQ(c->rc_max_rate, c->bit_rate);
                      EXPECT_EQ(c->rc_buffer_size, c->bit_rate);
                  }},
        VideoCase{"mpeg2_ntsc_kept", "mpeg2video", 320, 240, AV_PIX_FMT_YUV420P, {1001, 30000},
                  {{"crf", "23"}}, {{"sc_threshold", "1000000000"}},
                  [](const AVCodecContext* c) {
                      // An NTSC time base is kept exactly as 1001/30000, unlike the 15 fps case.
                      EXPECT_TRUE(SameRational(c->time_base, {1001, 30000}));
                      EXPECT_EQ(c->qmin, 8);
                      EXPECT_EQ(c->qmax, 21);
                  }},
        VideoCase{"mpeg1_snaps_to_listed_rate", "mpeg1video", 320, 240, AV_PIX_FMT_YUV420P,
                  {1, 27}, {}, {{"sc_threshold", "1000000000"}},
                  [](const AVCodecContext* c) {
                      // 1/27 is replaced by 1/25 for mpeg1video.
                      EXPECT_TRUE(SameRational(c->time_base, {1, 25}));
                  }},
        VideoCase{"theora_crf_to_quality", "libtheora", 320, 240, AV_PIX_FMT_YUV420P, {1, 25},
                  {{"crf", "23"}}, {},
                  [](const AVCodecContext* c) {
                      // The quality flag must be set for global_quality to be used by the encoder.
                      EXPECT_NE(c->flags & AV_CODEC_FLAG_QSCALE, 0);
                      EXPECT_EQ(c->global_quality, 647);  // (51-23)*118/5.1 truncated
                  }},
        VideoCase{"gif_pal8select_on", "gif", 320, 240, AV_PIX_FMT_YUV420P, {1, 10},
                  {{"pal8select", "1"}}, {},
                  [](const AVCodecContext* c) { EXPECT_EQ(c->pix_fmt, AV_PIX_FMT_PAL8); }},
        VideoCase{"gif_pal8select_off", "gif", 320, 240, AV_PIX_FMT_YUV420P, {1, 10},
                  {{"pal8select", "0"}}, {},
                  [](const AVCodecContext* c) { EXPECT_EQ(c->pix_fmt, AV_PIX_FMT_RGB8); }},
        VideoCase{"vp8_drops_tune", "libvpx", 320, 240, AV_PIX_FMT_YUV420P, {1, 25},
                  {{"tune", "film"}, {"deadline", "realtime"}}, {{"deadline", "realtime"}},
                  [](const AVCodecContext*) {}},
        VideoCase{"mjpeg_full_range", "mjpeg", 320, 240, AV_PIX_FMT_YUV420P, {1, 25}, {}, {},
                  [](const AVCodecContext* c) { EXPECT_EQ(c->pix_fmt, AV_PIX_FMT_YUVJ420P); }}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

struct AudioCase {
    // The fields before tunedRate describe the source; the tuned fields are what the context must
    // hold after tuning.
    const char* name;
    const char* encoder;
    int sampleRate;
    int channels;
    AVSampleFormat format;
    int64_t bitRate;
    int tunedRate;
    int tunedChannels;
    AVSampleFormat tunedFormat;
    // Expected bit rate; equal to the input unless the tuning capped it.
    int64_t tunedBitRate;
};

void PrintTo(const AudioCase& c, std::ostream* os) {
    *os << c.name;
}

class TuneAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(TuneAudio, FitsTheContext) {
    const AudioCase& c = GetParam();
    const AVCodec* encoder = avcodec_find_encoder_by_name(c.encoder);
    if (encoder == nullptr) GTEST_SKIP() << c.encoder << " is not built into this FFmpeg";
    // Filled from stream parameters, as the encoders fill it.
    MCCodecParametersPtr parameters(avcodec_parameters_alloc());
    // Codec type and id are filled so avcodec_parameters_to_context produces an audio context for
    // this encoder.
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = encoder->id;
    parameters->sample_rate = c.sampleRate;
    parameters->format = c.format;
    parameters->bit_rate = c.bitRate;
    // Builds the default layout for the channel count, which sets ch_layout.nb_channels as well.
    av_channel_layout_default(&parameters->ch_layout, c.channels);
    MCCodecContextPtr context(avcodec_alloc_context3(encoder));
    // Asserted, not expected, because the tuning would otherwise run on a half-filled context.
    ASSERT_EQ(avcodec_parameters_to_context(context.get(), parameters.get()), 0);
    TuneEncoderContext(nullptr, context.get(), nullptr);
    EXPECT_EQ(context->sample_rate, c.tunedRate);
    EXPECT_EQ(context->ch_layout.nb_channels, c.tunedChannels);
    // Compares the whole layout with the default for the tuned count, so a layout with the right
    // count but another channel order still fails.
    AVChannelLayout expected{};
    av_channel_layout_default(&expected, c.tunedChannels);
    EXPECT_EQ(av_channel_layout_compare(&context->ch_layout, &expected), 0);
    EXPECT_EQ(context->sample_fmt, c.tunedFormat);
    EXPECT_EQ(context->bit_rate, c.tunedBitRate);
    // The audio time base is expected to be one sample, 1/sample_rate.
    EXPECT_TRUE(SameRational(context->time_base, {1, c.tunedRate}));
    // Opening with no options proves the tuned rate, layout and format are accepted by the
    // encoder.
    ASSERT_EQ(avcodec_open2(context.get(), encoder, nullptr), 0);
    // The open must keep the tuned channel count rather than change it.
    EXPECT_EQ(context->ch_layout.nb_channels, c.tunedChannels) << "as tuned, after the open";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codecs, TuneAudio,
    ::testing::Values(
        AudioCase{"aac_12000_raised", "aac", 12000, 2, AV_SAMPLE_FMT_FLTP, 64000,
                  16000, 2, AV_SAMPLE_FMT_FLTP, 64000},
        AudioCase{"aac_100000_lowered", "aac", 100000, 2, AV_SAMPLE_FMT_S16, 128000,
                  96000, 2, AV_SAMPLE_FMT_FLTP, 128000},
        AudioCase{"aac_unknown_rate", "aac", 0, 1, AV_SAMPLE_FMT_FLTP, 64000,
                  44100, 1, AV_SAMPLE_FMT_FLTP, 64000},
        AudioCase{"aac_six_to_two", "aac", 48000, 6, AV_SAMPLE_FMT_FLTP, 128000,
                  48000, 2, AV_SAMPLE_FMT_FLTP, 128000},
        AudioCase{"opus_four_to_five", "libopus", 44100, 4, AV_SAMPLE_FMT_FLTP, 128000,
                  48000, 5, AV_SAMPLE_FMT_FLT, 128000},
        AudioCase{"opus_keeps_s16", "libopus", 48000, 2, AV_SAMPLE_FMT_S16, 96000,
                  48000, 2, AV_SAMPLE_FMT_S16, 96000},
        // Stereo, not mono, for a multichannel source on two-channel codecs.
        AudioCase{"mp2_six_to_stereo", "mp2", 44100, 6, AV_SAMPLE_FMT_FLTP, 192000,
                  44100, 2, AV_SAMPLE_FMT_S16, 192000},
        AudioCase{"mp3_six_to_stereo", "libmp3lame", 96000, 6, AV_SAMPLE_FMT_FLTP, 128000,
                  44100, 2, AV_SAMPLE_FMT_FLTP, 128000},
        AudioCase{"ac3_seven_to_six", "ac3", 8000, 7, AV_SAMPLE_FMT_S16, 384000,
                  48000, 6, AV_SAMPLE_FMT_FLTP, 384000},
        AudioCase{"ac3_22050_to_48000", "ac3", 22050, 2, AV_SAMPLE_FMT_FLTP, 192000,
                  48000, 2, AV_SAMPLE_FMT_FLTP, 192000},
        // 8000 Hz mono s16 carries at most 128 kbit/s of raw samples.
        AudioCase{"bit_rate_capped_at_raw", "libopus", 8000, 1, AV_SAMPLE_FMT_S16, 1000000,
                  8000, 1, AV_SAMPLE_FMT_S16, 128000},
        AudioCase{"vorbis_8000_kept", "libvorbis", 8000, 1, AV_SAMPLE_FMT_FLTP, 16000,
                  8000, 1, AV_SAMPLE_FMT_FLTP, 16000},
        AudioCase{"flac_eight_channels", "flac", 96000, 8, AV_SAMPLE_FMT_S32, 0,
                  96000, 8, AV_SAMPLE_FMT_S32, 0},
        AudioCase{"amrnb_8000_s16", "libopencore_amrnb", 44100, 2, AV_SAMPLE_FMT_FLTP, 12200,
                  8000, 1, AV_SAMPLE_FMT_S16, 12200}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(TuneSubtitle, DvbSubtitlesGiveTwoPackets) {
    // Expected number of passes per subtitle encoder: two for dvbsub, one for the others.
    const struct {
        const char* encoder;
        int passes;
    } cases[] = {{"dvbsub", 2}, {"mov_text", 1}, {"dvdsub", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        MCEnCoderBase owner;
        // Starts from 7, a value no case expects, so each case shows the tuning wrote the count
        // rather than left it.
        owner.SetSubtitlePasses(7);
        MCCodecContextPtr context(avcodec_alloc_context3(avcodec_find_encoder_by_name(c.encoder)));
        // Unlike the other tests, the owner is passed so the tuning can store the pass count on
        // it.
        TuneEncoderContext(&owner, context.get(), nullptr);
        EXPECT_EQ(owner.SubtitlePasses(), c.passes);
    }
}

}  // namespace
