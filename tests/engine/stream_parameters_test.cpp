/*
 * Checks how BuildStreamParameters turns an input stream, the conversion parameters and the
 * container's default codec into output codec parameters, an options dictionary and a time base.
 * Each table case builds a fresh input stream on an output context, fills an MCConvertParam
 * through a lambda, runs Build and compares every output field with the row. Video, audio and
 * subtitle inputs go through the same entry point. The options dictionary belongs to the Built
 * record, so anything placed in it before the call is visible to BuildStreamParameters and may be
 * rewritten by it. DefaultAudioBitRate is also tested on its own.
 */
#include "engine/codec/stream_parameters.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "encode_support.h"

namespace {

using enctest::AddAudioStream;
using enctest::AddVideoStream;
using enctest::FormatContextPtr;
using enctest::NewOutput;
using Options = std::map<std::string, std::string>;

// Lists every entry of the dictionary: an empty key with AV_DICT_IGNORE_SUFFIX matches every key,
// and passing the previous entry moves on to the next one. A null dictionary gives an empty map.
Options ToMap(const AVDictionary* dict) {
    Options map;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        map[e->key] = e->value;
    }
    return map;
}

// Holds everything one BuildStreamParameters call returns. The time base starts at 0/0 so that a
// call which never sets it cannot match any expected row.
struct Built {
    int result = 0;
    MCCodecParametersPtr parameters;
    MCDictionary options;
    AVRational timeBase{0, 0};
};

// Passes the address of the existing dictionary, so entries already set in out->options are read
// and can be changed by the call rather than replaced.
void Build(const MCConvertParam& param, int defaultId, AVStream* input, Built* out) {
    out->result = BuildStreamParameters(param, defaultId, input, &out->parameters,
                                        out->options.Address(), &out->timeBase);
}

// One row of the video table. The first eight fields describe the input and the request, the last
// five describe the expected output.
struct VideoCase {
    const char* name;
    std::function<void(MCConvertParam&)> setParam;
    int defaultCodec;
    int width;
    int height;
    AVRational realRate;
    AVRational averageRate;
    bool attachedPicture;
    AVCodecID codec;
    int outWidth;
    int outHeight;
    AVRational timeBase;
    Options options;
};

// Lets gtest print a failing row by its name instead of dumping its bytes.
void PrintTo(const VideoCase& c, std::ostream* os) {
    *os << c.name;
}

class VideoParameters : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoParameters, FromInputAndConversionParameters) {
    const VideoCase& c = GetParam();
    FormatContextPtr output = NewOutput("mp4");
    // The input is always H264; which codec comes out depends only on the parameters and
    // defaultCodec.
    AVStream* input = AddVideoStream(output.get(), AV_CODEC_ID_H264, c.width, c.height, c.realRate);
    // The real rate is passed to AddVideoStream and the average rate is set separately, so the two
    // can differ, as in the unknown-rate rows.
    input->avg_frame_rate = c.averageRate;
    // Center chroma location is set only on the input, so the later check proves that the value is
    // carried over to the output.
    input->codecpar->chroma_location = AVCHROMA_LOC_CENTER;
    if (c.attachedPicture) input->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    MCConvertParam param;
    // Quality is 0 unless the row's lambda changes it. The app row replaces the whole
    // MCConvertParam, so it keeps whatever quality AppParam sets.
    param.quality = 0;
    c.setParam(param);

    Built built;
    Build(param, c.defaultCodec, input, &built);
    ASSERT_EQ(built.result, 0);
    const AVCodecParameters* p = built.parameters.get();
    EXPECT_EQ(p->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(p->codec_id, c.codec);
    EXPECT_EQ(p->width, c.outWidth);
    EXPECT_EQ(p->height, c.outHeight);
    // Every row expects YUV420P, GIF rows included.
    EXPECT_EQ(p->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(p->chroma_location, AVCHROMA_LOC_CENTER);
    // The bit rate follows the request only when it is positive; with no request it stays 0.
    EXPECT_EQ(p->bit_rate, param.videoBitRate > 0 ? param.videoBitRate : 0);
    EXPECT_EQ(built.timeBase.num, c.timeBase.num);
    EXPECT_EQ(built.timeBase.den, c.timeBase.den);
    // Compares the whole dictionary, so an unexpected extra option such as crf on MJPEG also fails
    // the test.
    EXPECT_EQ(ToMap(built.options.Get()), c.options);
}

// For rows that keep the default MCConvertParam apart from quality 0.
const auto kNothing = [](MCConvertParam&) {};

// Columns: conversion parameters, the container's default codec, the input's size
// and real and average frame rates, cover picture; then the output's codec, size,
// time base and options.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoParameters,
    ::testing::Values(
        VideoCase{"app_road_method_0", [](MCConvertParam& p) { p = enctest::AppParam(0, 500000); },
                  AV_CODEC_ID_MPEG4, 640, 360, {30, 1}, {30, 1}, false,
                  AV_CODEC_ID_H264, 640, 360, {1, 30},
                  {{"preset", "veryfast"}, {"tune", "zerolatency"}}},
        VideoCase{"container_default_codec", kNothing,
                  AV_CODEC_ID_MPEG4, 320, 240, {25, 1}, {25, 1}, false,
                  AV_CODEC_ID_MPEG4, 320, 240, {1, 25}, {}},
        VideoCase{"quality_2_crf_23", [](MCConvertParam& p) { p.quality = 2; },
                  AV_CODEC_ID_H264, 320, 240, {25, 1}, {25, 1}, false,
                  AV_CODEC_ID_H264, 320, 240, {1, 25}, {{"crf", "23"}}},
        VideoCase{"quality_1_crf_17", [](MCConvertParam& p) { p.quality = 1; },
                  AV_CODEC_ID_MPEG2VIDEO, 320, 240, {25, 1}, {25, 1}, false,
                  AV_CODEC_ID_MPEG2VIDEO, 320, 240, {1, 25}, {{"crf", "17"}}},
        VideoCase{"quality_5_crf_29", [](MCConvertParam& p) { p.quality = 5; },
                  AV_CODEC_ID_VP9, 320, 240, {25, 1}, {25, 1}, false,
                  AV_CODEC_ID_VP9, 320, 240, {1, 25}, {{"crf", "29"}}},
        VideoCase{"crf_option_wins",
                  [](MCConvertParam& p) {
                      // Quality 2 on its own would give crf 23. The crf of 18 given in
                      // videoOptions must win, and other options must pass through unchanged.
                      p.quality = 2;
                      p.videoOptions = {{"crf", "18"}, {"preset", "slow"}};
                  },
                  AV_CODEC_ID_H264, 320, 240, {25, 1}, {25, 1}, false,
                  AV_CODEC_ID_H264, 320, 240, {1, 25}, {{"crf", "18"}, {"preset", "slow"}}},
        VideoCase{"no_crf_for_mjpeg", [](MCConvertParam& p) { p.quality = 2; },
                  AV_CODEC_ID_MJPEG, 320, 240, {25, 1}, {25, 1}, false,
                  AV_CODEC_ID_MJPEG, 320, 240, {1, 25}, {}},
        VideoCase{"gif_pal8select", [](MCConvertParam& p) { p.quality = 2; },
                  AV_CODEC_ID_GIF, 320, 240, {10, 1}, {10, 1}, false,
                  AV_CODEC_ID_GIF, 320, 240, {1, 10}, {{"pal8select", "1"}}},
        VideoCase{"gif_pal8select_off",
                  [](MCConvertParam& p) {
                      // Same as the gif_pal8select row, but the effect flag turns off the
                      // pal8select option.
                      p.quality = 2;
                      p.effect.gifPal8Select = false;
                  },
                  AV_CODEC_ID_GIF, 320, 240, {10, 1}, {10, 1}, false,
                  AV_CODEC_ID_GIF, 320, 240, {1, 10}, {}},
        VideoCase{"gif_quality_0_no_pal8select", kNothing,
                  AV_CODEC_ID_GIF, 320, 240, {10, 1}, {10, 1}, false,
                  AV_CODEC_ID_GIF, 320, 240, {1, 10}, {}},
        VideoCase{"odd_height_made_even", kNothing,
                  AV_CODEC_ID_H264, 1366, 769, {25, 1}, {25, 1}, false,
                  AV_CODEC_ID_H264, 1366, 768, {1, 25}, {}},
        VideoCase{"gif_keeps_odd_height", kNothing,
                  AV_CODEC_ID_GIF, 1366, 769, {25, 1}, {25, 1}, false,
                  AV_CODEC_ID_GIF, 1366, 769, {1, 25}, {}},
        VideoCase{"requested_size_made_even",
                  [](MCConvertParam& p) {
                      // Both values are odd: the expected 640x358 shows each one rounded down to
                      // an even number.
                      p.width = 641;
                      p.height = 359;
                  },
                  AV_CODEC_ID_H264, 1280, 720, {25, 1}, {25, 1}, false,
                  AV_CODEC_ID_H264, 640, 358, {1, 25}, {}},
        VideoCase{"ntsc_time_base", kNothing,
                  AV_CODEC_ID_H264, 320, 240, {30000, 1001}, {30000, 1001}, false,
                  AV_CODEC_ID_H264, 320, 240, {1001, 30000}, {}},
        VideoCase{"absurd_rate_gives_30", kNothing,
                  AV_CODEC_ID_H264, 320, 240, {1000, 1}, {1000, 1}, false,
                  AV_CODEC_ID_H264, 320, 240, {1, 30}, {}},
        VideoCase{"cover_picture_1_25", kNothing,
                  AV_CODEC_ID_H264, 320, 240, {90000, 1}, {0, 0}, true,
                  AV_CODEC_ID_H264, 320, 240, {1, 25}, {}},
        VideoCase{"output_frame_rate_wins", [](MCConvertParam& p) { p.outputFrameRate = {15, 1}; },
                  AV_CODEC_ID_H264, 320, 240, {30, 1}, {30, 1}, true,
                  AV_CODEC_ID_H264, 320, 240, {1, 15}, {}},
        // A rate FFmpeg cannot guess: the average rate, else 25 fps, never 1/0.
        VideoCase{"unknown_rate_uses_average", kNothing,
                  AV_CODEC_ID_H264, 320, 240, {0, 0}, {24, 1}, false,
                  AV_CODEC_ID_H264, 320, 240, {1, 24}, {}},
        VideoCase{"unknown_rates_give_25", kNothing,
                  AV_CODEC_ID_H264, 320, 240, {0, 1}, {0, 0}, false,
                  AV_CODEC_ID_H264, 320, 240, {1, 25}, {}}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(VideoParameters, RefusesCodecsWithoutEncoderOrOfAnotherKind) {
    // The output is an mp4 context; every refusal below uses the same input, and only the
    // requested codec changes.
    FormatContextPtr output = NewOutput("mp4");
    AVStream* input = AddVideoStream(output.get(), AV_CODEC_ID_H264, 320, 240, {25, 1});
    MCConvertParam param;
    Built built;
    // VC1 can be decoded but has no encoder, and it differs from the input's H264, so
    // BuildStreamParameters must refuse it.
    param.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_VC1;  // decoder only
    Build(param, AV_CODEC_ID_H264, input, &built);
    EXPECT_EQ(built.result, AVERROR(EINVAL));
    // Checked only after the first refusal. The later calls reuse the same Built, so its
    // parameters are not checked again until the call that succeeds.
    EXPECT_EQ(built.parameters, nullptr);

    // AAC has an encoder, but it is audio, and it is asked for on the video stream.
    param.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_AAC;
    Build(param, AV_CODEC_ID_H264, input, &built);
    EXPECT_EQ(built.result, AVERROR(EINVAL));

    // A codec kept as it is may lack an encoder: the stream can still be copied.
    input->codecpar->codec_id = AV_CODEC_ID_VC1;
    // Input and request are now both VC1, so no encoder is needed and the call succeeds.
    param.codecIds[AVMEDIA_TYPE_VIDEO] = AV_CODEC_ID_VC1;
    Build(param, AV_CODEC_ID_H264, input, &built);
    ASSERT_EQ(built.result, 0);
    EXPECT_EQ(built.parameters->codec_id, AV_CODEC_ID_VC1);
}

// One row of the audio table. preset is written into the dictionary before the call, to check that
// existing flags are kept and extended.
struct AudioCase {
    const char* name;
    std::function<void(MCConvertParam&)> setParam;
    int defaultCodec;
    int inputRate;
    int inputChannels;
    // Only the vorbis row uses this; there the existing flags value must get +qscale appended, not
    // overwritten.
    Options preset;  // already in the dictionary, as the caller may put it
    int64_t bitRate;
    int sampleRate;
    int channels;
    Options options;
};

void PrintTo(const AudioCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioParameters : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioParameters, FromInputAndConversionParameters) {
    const AudioCase& c = GetParam();
    FormatContextPtr output = NewOutput("mp4");
    // Every input is planar float AAC; only its rate and channel count change from row to row.
    AVStream* input = AddAudioStream(output.get(), AV_CODEC_ID_AAC, c.inputRate, c.inputChannels,
                                     AV_SAMPLE_FMT_FLTP);
    MCConvertParam param;
    c.setParam(param);
    Built built;
    // Entries are written through Address() so they land in the same dictionary that Build passes
    // on.
    for (const auto& [key, value] : c.preset) {
        av_dict_set(built.options.Address(), key.c_str(), value.c_str(), 0);
    }
    Build(param, c.defaultCodec, input, &built);
    ASSERT_EQ(built.result, 0);
    const AVCodecParameters* p = built.parameters.get();
    // Audio rows set no codec, so the output codec is always the container default.
    EXPECT_EQ(p->codec_id, c.defaultCodec);
    EXPECT_EQ(p->format, AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(p->bit_rate, c.bitRate);
    EXPECT_EQ(p->sample_rate, c.sampleRate);
    AVChannelLayout expected{};
    // The expected layout is the default layout for the expected channel count, so only the count
    // is being tested.
    av_channel_layout_default(&expected, c.channels);
    EXPECT_EQ(av_channel_layout_compare(&p->ch_layout, &expected), 0);
    EXPECT_EQ(built.timeBase.num, 1);
    // An audio time base is always one tick per sample at the output rate, and that rate may
    // differ from the input's.
    EXPECT_EQ(built.timeBase.den, c.sampleRate);
    EXPECT_EQ(ToMap(built.options.Get()), c.options);
}

// Columns: conversion parameters, codec, input rate and channels, options already
// set; then the output's bit rate, rate, channels and options.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioParameters,
    ::testing::Values(
        AudioCase{"app_road_aac",
                  [](MCConvertParam& p) {
                      // The bit rate is given in kbit/s: 128 becomes 128000 bit/s. The 44100
                      // request replaces the 48000 input rate.
                      p.audioBitRate = 128;
                      p.sampleRate = 44100;
                  },
                  AV_CODEC_ID_AAC, 48000, 2, {}, 128000, 44100, 2, {}},
        AudioCase{"fractional_kbits_truncated", [](MCConvertParam& p) { p.audioBitRate = 96.5; },
                  AV_CODEC_ID_AAC, 48000, 6, {}, 96500, 48000, 6, {}},
        AudioCase{"channels_requested", [](MCConvertParam& p) { p.channels = 1; },
                  AV_CODEC_ID_AAC, 44100, 2, {}, 352000, 44100, 1, {}},
        AudioCase{"default_mp3_44100", kNothing,
                  AV_CODEC_ID_MP3, 44100, 2, {}, 320000, 44100, 2, {}},
        AudioCase{"default_mp3_22050", kNothing,
                  AV_CODEC_ID_MP3, 22050, 2, {}, 160000, 22050, 2, {}},
        AudioCase{"default_mp2_44100", kNothing,
                  AV_CODEC_ID_MP2, 44100, 2, {}, 384000, 44100, 2, {}},
        AudioCase{"default_mp2_37800_moved", kNothing,
                  AV_CODEC_ID_MP2, 37800, 2, {}, 320000, 44100, 2, {}},
        AudioCase{"default_vorbis", kNothing,
                  AV_CODEC_ID_VORBIS, 44100, 2, {}, 117333, 44100, 2, {}},
        AudioCase{"default_opus", kNothing,
                  AV_CODEC_ID_OPUS, 44100, 2, {}, 176000, 44100, 2, {}},
        AudioCase{"default_ac3", kNothing,
                  AV_CODEC_ID_AC3, 48000, 6, {}, 384000, 48000, 6, {}},
        AudioCase{"default_low_rate_raised", kNothing,
                  AV_CODEC_ID_AAC, 7350, 1, {}, 64000, 8000, 1, {}},
        AudioCase{"explicit_mp2_fitted", [](MCConvertParam& p) { p.audioBitRate = 100; },
                  AV_CODEC_ID_MP2, 44100, 2, {}, 112000, 44100, 2, {}},
        AudioCase{"explicit_ac3_fitted", [](MCConvertParam& p) { p.audioBitRate = 32; },
                  AV_CODEC_ID_AC3, 48000, 6, {}, 32000, 32000, 4, {}},
        AudioCase{"flac_default_level", kNothing,
                  AV_CODEC_ID_FLAC, 44100, 2, {}, 352000, 44100, 2, {{"compression_level", "-1"}}},
        AudioCase{"flac_level_5", [](MCConvertParam& p) { p.flacCompression = 5; },
                  AV_CODEC_ID_FLAC, 44100, 2, {}, 352000, 44100, 2, {{"compression_level", "5"}}},
        AudioCase{"vorbis_quality_appends_qscale", [](MCConvertParam& p) { p.vorbisQuality = 3; },
                  AV_CODEC_ID_VORBIS, 44100, 2, {{"flags", "+global_header"}},
                  117333, 44100, 2,
                  {{"flags", "+global_header+qscale"}, {"global_quality", "354"}}},
        AudioCase{"audio_options_win",
                  [](MCConvertParam& p) {
                      // Both the flacCompression field and audioOptions set compression_level; the
                      // expected 8 shows audioOptions wins.
                      p.flacCompression = 5;
                      p.audioOptions = {{"compression_level", "8"}, {"lpc_type", "cholesky"}};
                  },
                  AV_CODEC_ID_FLAC, 44100, 2, {}, 352000, 44100, 2,
                  {{"compression_level", "8"}, {"lpc_type", "cholesky"}}}),
    [](const auto& test) { return std::string(test.param.name); });
// clang-format on

TEST(SubtitleParameters, InputSizeAndTimeBase) {
    // Matroska output with an ASS input and MOV_TEXT as the container default; the stream is
    // created by hand because the helpers build only video and audio streams.
    FormatContextPtr output = NewOutput("matroska");
    AVStream* input = avformat_new_stream(output.get(), nullptr);
    input->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    input->codecpar->codec_id = AV_CODEC_ID_ASS;
    input->codecpar->width = 720;
    input->codecpar->height = 576;
    // A millisecond time base, which is expected to come out unchanged.
    input->time_base = {1, 1000};
    MCConvertParam param;
    // Quality 2 gives video a crf option, but a subtitle stream must get no dictionary at all.
    param.quality = 2;
    Built built;
    Build(param, AV_CODEC_ID_MOV_TEXT, input, &built);
    ASSERT_EQ(built.result, 0);
    EXPECT_EQ(built.parameters->codec_type, AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(built.parameters->codec_id, AV_CODEC_ID_MOV_TEXT);
    EXPECT_EQ(built.parameters->width, 720);
    EXPECT_EQ(built.parameters->height, 576);
    EXPECT_EQ(av_cmp_q(built.timeBase, {1, 1000}), 0);
    // A null pointer, not just an empty dictionary: no entry was ever created.
    EXPECT_EQ(built.options.Get(), nullptr);
}

TEST(DefaultAudioBitRate, StandAloneRule) {
    // The rate goes in by pointer and may be changed: 5000 is raised to 8000, and AAC then gets
    // 64000.
    int rate = 5000;
    EXPECT_EQ(DefaultAudioBitRate(&rate, AV_CODEC_ID_AAC), 64000);
    EXPECT_EQ(rate, 8000);
    rate = 16000;
    EXPECT_EQ(DefaultAudioBitRate(&rate, AV_CODEC_ID_MP3), 128000);  // MPEG-2 Layer III
    EXPECT_EQ(rate, 16000);
    rate = 48000;
    // MP2 at 48000 Hz gets the same 384000 as the MP2 row at 44100.
    EXPECT_EQ(DefaultAudioBitRate(&rate, AV_CODEC_ID_MP2), 384000);
}

}  // namespace
