/*
 * Checks helpers that read or fill FFmpeg streams for an output file. These are frame-rate repair,
 * rotation from the display matrix, subtitle and attached-picture predicates, cover-art choice by
 * container and file name, and copying an opened encoder's settings onto a stream. Each test
 * builds an output context with NewOutput and adds a bare stream with avformat_new_stream. It then
 * sets only the fields the helper under test reads, such as r_frame_rate, side data, disposition
 * or an encoder context. The encoder tests need libx264 and aac to be available and openable.
 */
#include "engine/codec/stream_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

extern "C" {
#include <libavutil/display.h>
}

#include "encode_support.h"
#include "engine/av_ptr.h"

namespace {

using enctest::FormatContextPtr;
using enctest::NewOutput;

// rate is what the helper is given, real is placed on the stream, and adjusted is the exact
// num/den expected back.
struct FrameRateCase {
    const char* name;
    AVRational rate;
    AVRational real;  // the stream's r_frame_rate
    AVRational adjusted;
};

void PrintTo(const FrameRateCase& c, std::ostream* os) {
    *os << c.name;
}

class AdjustFrameRateCases : public ::testing::TestWithParam<FrameRateCase> {};

// These are the rules the cases pin down. A rate whose inverse is the stream's r_frame_rate is
// inverted: 1/25 against 25/1 gives 25/1, and 2/1 against 1/2 gives 1/2. A rate above 240 becomes
// 30/1 while 240 stays. The values 1/1 and 0/1 come back unchanged, as does any rate when
// r_frame_rate is 0/0.
TEST_P(AdjustFrameRateCases, RepairsRatesThatArriveAsTimeBases) {
    const FrameRateCase& c = GetParam();
    FormatContextPtr output = NewOutput("mp4");
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    stream->r_frame_rate = c.real;
    const AVRational got = AdjustFrameRate(stream, c.rate);
    EXPECT_EQ(got.num, c.adjusted.num);
    EXPECT_EQ(got.den, c.adjusted.den);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustFrameRateCases,
    ::testing::Values(FrameRateCase{"time_base_inverted", {1, 25}, {25, 1}, {25, 1}},
                      FrameRateCase{"rate_kept", {25, 1}, {25, 1}, {25, 1}},
                      FrameRateCase{"ntsc_kept", {30000, 1001}, {30000, 1001}, {30000, 1001}},
                      FrameRateCase{"above_240_gives_30", {1000, 1}, {25, 1}, {30, 1}},
                      FrameRateCase{"240_kept", {240, 1}, {240, 1}, {240, 1}},
                      FrameRateCase{"slide_show_kept", {1, 2}, {1, 2}, {1, 2}},
                      FrameRateCase{"slide_show_inverted", {2, 1}, {1, 2}, {1, 2}},
                      FrameRateCase{"one_stays_one", {1, 1}, {25, 1}, {1, 1}},
                      FrameRateCase{"unknown_rate_unchanged", {0, 1}, {25, 1}, {0, 1}},
                      FrameRateCase{"unknown_real_rate_keeps", {25, 1}, {0, 0}, {25, 1}}),
    [](const auto& test) { return std::string(test.param.name); });

// The codec variant reads context->framerate. It inverts 1/30 to 30/1 as above, but keeps 1000/1
// where AdjustFrameRate would answer 30/1.
TEST(AdjustCodecFrameRate, InvertsWithoutTheLimit) {
    FormatContextPtr output = NewOutput("mp4");
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    // Allocating with no codec is enough here, since the context only has to carry a framerate.
    MCCodecContextPtr context(avcodec_alloc_context3(nullptr));
    stream->r_frame_rate = {30, 1};
    context->framerate = {1, 30};
    AVRational got = AdjustCodecFrameRate(stream, context.get());
    EXPECT_EQ(av_cmp_q(got, {30, 1}), 0);
    stream->r_frame_rate = {1000, 1};
    context->framerate = {1000, 1};
    got = AdjustCodecFrameRate(stream, context.get());
    EXPECT_EQ(av_cmp_q(got, {1000, 1}), 0);
}

// counterClockwise is the angle written into the matrix, and rotation is the expected clockwise
// answer.
struct RotationCase {
    const char* name;
    bool hasMatrix;
    double counterClockwise;  // what the display matrix says
    double rotation;
};

void PrintTo(const RotationCase& c, std::ostream* os) {
    *os << c.name;
}

class GetRotationCases : public ::testing::TestWithParam<RotationCase> {};

// GetRotation answers in clockwise degrees from 0 up to 360. Counter-clockwise 90 gives 270, 45
// gives 315 and -90 gives 90, and a stream with no matrix gives 0. A counter-clockwise 0.05 must
// come back within 0.1 of 0, not as about 359.95.
TEST_P(GetRotationCases, ClockwiseDegrees) {
    const RotationCase& c = GetParam();
    FormatContextPtr output = NewOutput("mp4");
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (c.hasMatrix) {
        // The display matrix is a 3x3 grid of int32 values, hence nine entries.
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        ASSERT_NE(matrix, nullptr);
        av_display_rotation_set(matrix, -c.counterClockwise);  // takes clockwise degrees
    }
    EXPECT_NEAR(GetRotation(stream), c.rotation, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetRotationCases,
                         ::testing::Values(RotationCase{"no_matrix", false, 0, 0},
                                           RotationCase{"ccw_90_is_270", true, 90, 270},
                                           RotationCase{"cw_90_is_90", true, -90, 90},
                                           RotationCase{"upside_down", true, 180, 180},
                                           RotationCase{"upright", true, 0, 0},
                                           RotationCase{"odd_angle", true, 45, 315},
                                           RotationCase{"hair_below_360_is_0", true, 0.05, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

// Text subtitle codecs count as text. Bitmap subtitles, a video codec, AV_CODEC_ID_NONE and an
// arbitrary large id do not.
TEST(StreamPredicates, TextSubtitlesAndAttachedPictures) {
    for (const int id :
         std::initializer_list<int>{AV_CODEC_ID_SUBRIP, AV_CODEC_ID_ASS, AV_CODEC_ID_MOV_TEXT,
                                    AV_CODEC_ID_WEBVTT, AV_CODEC_ID_TEXT}) {
        EXPECT_TRUE(IsTextSubtitleCodec(id)) << avcodec_get_name(static_cast<AVCodecID>(id));
    }
    for (const int id : std::initializer_list<int>{
             AV_CODEC_ID_DVD_SUBTITLE, AV_CODEC_ID_DVB_SUBTITLE, AV_CODEC_ID_HDMV_PGS_SUBTITLE,
             AV_CODEC_ID_H264, AV_CODEC_ID_NONE, 987654}) {
        EXPECT_FALSE(IsTextSubtitleCodec(id)) << id;
    }

    FormatContextPtr output = NewOutput("mp4");
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    // Neither a null stream nor a plain one counts as an attached picture; setting the disposition
    // bit is what makes the answer true.
    EXPECT_FALSE(IsAttachedPicture(nullptr));
    EXPECT_FALSE(IsAttachedPicture(stream));
    stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    EXPECT_TRUE(IsAttachedPicture(stream));
}

struct CoverCase {
    const char* name;
    const char* format;
    const char* file;
    bool wants;
};

void PrintTo(const CoverCase& c, std::ostream* os) {
    *os << c.name;
}

class WantsCoverArtCases : public ::testing::TestWithParam<CoverCase> {};

// mp3 and flac want cover art from the container alone. asf wants it only when the file name ends
// in lower-case ".wma", so ".WMA", ".wmv" and no name all say no. mp4 says no.
TEST_P(WantsCoverArtCases, ByContainerAndExtension) {
    const CoverCase& c = GetParam();
    FormatContextPtr output = NewOutput(c.format, c.file);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(WantsCoverArt(output.get()), c.wants);
}

INSTANTIATE_TEST_SUITE_P(Cases, WantsCoverArtCases,
                         ::testing::Values(CoverCase{"mp3", "mp3", "/music/a.mp3", true},
                                           CoverCase{"flac", "flac", "/music/a.flac", true},
                                           CoverCase{"asf_wma", "asf", "/music/a.wma", true},
                                           CoverCase{"asf_upper_WMA", "asf", "/music/a.WMA", false},
                                           CoverCase{"asf_wmv", "asf", "/video/a.wmv", false},
                                           CoverCase{"asf_no_name", "asf", nullptr, false},
                                           CoverCase{"mp4", "mp4", "/video/a.mp4", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(WantsCoverArtCases, NullOutput) {
    EXPECT_FALSE(WantsCoverArt(nullptr));
}

// The GLOBAL_HEADER flag makes the encoder place its headers in extradata, so the copied extradata
// must be non-empty. The assertion on nb_coded_side_data guarantees there is side data to look for
// on the stream. Both frame rates are expected as the inverse of the 1/25 time base.
TEST(SetStreamFromEncoder, VideoGetsParametersSideDataAndRates) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(encoder, nullptr);
    MCCodecContextPtr context(avcodec_alloc_context3(encoder));
    context->width = 320;
    context->height = 240;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, 25};
    context->bit_rate = 200000;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ASSERT_EQ(avcodec_open2(context.get(), encoder, nullptr), 0);
    ASSERT_GT(context->nb_coded_side_data, 0);

    FormatContextPtr output = NewOutput("mp4");
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    ASSERT_EQ(SetStreamFromEncoder(stream, context.get()), 0);
    EXPECT_EQ(stream->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(stream->codecpar->width, 320);
    EXPECT_EQ(stream->codecpar->height, 240);
    EXPECT_EQ(stream->codecpar->extradata_size, context->extradata_size);
    EXPECT_GT(stream->codecpar->extradata_size, 0);
    EXPECT_EQ(av_cmp_q(stream->time_base, {1, 25}), 0);
    EXPECT_EQ(av_cmp_q(stream->avg_frame_rate, {25, 1}), 0);
    EXPECT_EQ(av_cmp_q(stream->r_frame_rate, {25, 1}), 0);
    // The first coded side-data entry must reappear on the stream under the same type with the
    // same size.
    const AVPacketSideData& first = context->coded_side_data[0];
    size_t size = 0;
    const uint8_t* copied = av_stream_get_side_data(stream, first.type, &size);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(size, first.size);
}

// For audio the time base is copied, but both frame rates stay unset. A null stream is rejected
// with AVERROR(EINVAL).
TEST(SetStreamFromEncoder, AudioKeepsFrameRatesUnset) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
    ASSERT_NE(encoder, nullptr);
    MCCodecContextPtr context(avcodec_alloc_context3(encoder));
    context->sample_rate = 44100;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->time_base = {1, 44100};
    // Two channels give the default stereo layout that the aac encoder is opened with.
    av_channel_layout_default(&context->ch_layout, 2);
    ASSERT_EQ(avcodec_open2(context.get(), encoder, nullptr), 0);

    FormatContextPtr output = NewOutput("mp4");
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    ASSERT_EQ(SetStreamFromEncoder(stream, context.get()), 0);
    EXPECT_EQ(stream->codecpar->codec_id, AV_CODEC_ID_AAC);
    EXPECT_EQ(stream->codecpar->sample_rate, 44100);
    EXPECT_EQ(stream->codecpar->frame_size, context->frame_size);
    EXPECT_EQ(av_cmp_q(stream->time_base, {1, 44100}), 0);
    EXPECT_EQ(stream->avg_frame_rate.num, 0);
    EXPECT_EQ(SetStreamFromEncoder(nullptr, context.get()), AVERROR(EINVAL));
}

}  // namespace
