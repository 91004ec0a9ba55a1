/*
 * Unit tests for MCImageConvertBase on synthetic frames. Frame-grid cases check how input
 * timestamps are mapped onto the encoder's frame-rate grid. Geometry cases check which filters
 * InitConvert builds for size, aspect, rotation, crop and effects, and that every picture leaves
 * in the encoder's size and format. ComputeFitRect is checked directly, and further tests cover
 * graph rebuilds when the input format changes mid-stream and the error paths. Convert drives the
 * converter as the conversion does: each send is followed by draining with PullAll, which expects
 * EAGAIN, and a null send then flushes to EOF.
 */
#include "engine/video/image_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "engine/video/video_filter_plus.h"
#include "video_test_support.h"

namespace {

using videotest::ContextPtr;
using videotest::DecoderContext;
using videotest::EncoderContext;
using videotest::Luma;
using videotest::SolidFrame;

// Everything the converter gives out for the frames, after draining.
struct Delivered {
    int64_t pts;
    int luma;  // tells which input picture it shows
    int width;
    int height;
    int format;
};

// Luma is sampled at the picture centre, away from any padding bars a fit may add. The loop stops
// at the first non-zero return, which must equal expectedEnd.
std::vector<Delivered> PullAll(MCImageConvertBase& converter, int expectedEnd) {
    std::vector<Delivered> out;
    MCFramePtr frame(av_frame_alloc());
    int result;
    while ((result = converter.GetFrameConvert(frame.get())) == 0) {
        out.push_back({frame->pts, Luma(frame.get(), frame->width / 2, frame->height / 2),
                       frame->width, frame->height, frame->format});
    }
    EXPECT_EQ(result, expectedEnd);
    return out;
}

// Sends each frame and pulls what is ready, as the Convert state does, then
// drains.
std::vector<Delivered> Convert(MCImageConvertBase& converter, std::vector<MCFramePtr>& frames) {
    std::vector<Delivered> out;
    for (MCFramePtr& frame : frames) {
        EXPECT_EQ(converter.SendFrameConvert(frame.get()), 0);
        for (const Delivered& d : PullAll(converter, AVERROR(EAGAIN))) out.push_back(d);
    }
    // The null frame flushes held pictures, so the final drain ends with EOF instead of EAGAIN.
    EXPECT_EQ(converter.SendFrameConvert(nullptr), 0);
    for (const Delivered& d : PullAll(converter, AVERROR_EOF)) out.push_back(d);
    return out;
}

// Input picture i has luma 20 + 10 i.
int PictureLuma(int i) {
    // Steps of 10 leave room for small changes the conversion makes to the level: the decoding at
    // the test rounds any luma within 5 of 20 + 10 i back to i.
    return 20 + 10 * i;
}

struct GridCase {
    const char* name;
    AVRational inTimeBase;
    AVRational outRate;
    int64_t startPts;
    std::vector<int64_t> inputPts;
    std::vector<std::pair<int64_t, int>> output;  // pts, input picture shown
    // {0, 0} means the encoder context is built without an explicit time base, so pts count slots
    // of 1 / outRate.
    AVRational outTimeBase{0, 0};                 // 0/0: 1 / outRate
};

void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameGrid : public ::testing::TestWithParam<GridCase> {};

// When several inputs fall into one slot, the first of them is delivered and the later ones are
// not.
TEST_P(FrameGrid, DeliversEachSlotOnceInIncreasingOrder) {
    const GridCase& c = GetParam();
    ContextPtr decoder = DecoderContext(64, 48, AV_PIX_FMT_YUV420P, {25, 1}, c.inTimeBase);
    ContextPtr encoder = EncoderContext(64, 48, AV_PIX_FMT_YUV420P, c.outRate, c.outTimeBase);
    MCImageConvertBase converter;
    // A startPts of -1 lets the grid start at zero, or earlier for a picture timed before zero; 50
    // moves the grid start to 50.
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), c.startPts), 0);
    std::vector<MCFramePtr> frames;
    for (size_t i = 0; i < c.inputPts.size(); ++i) {
        frames.push_back(SolidFrame(64, 48, AV_PIX_FMT_YUV420P, c.inputPts[i],
                                    static_cast<uint8_t>(PictureLuma(static_cast<int>(i)))));
    }
    std::vector<Delivered> out = Convert(converter, frames);
    std::vector<std::pair<int64_t, int>> got;
    for (const Delivered& d : out) {
        // Decodes the picture index by rounding: luma 41 gives (41 - 20 + 5) / 10 = 2.
        int picture = (d.luma - 20 + 5) / 10;
        got.emplace_back(d.pts, picture);
    }
    EXPECT_EQ(got, c.output);
    EXPECT_TRUE(converter.error.message.empty()) << converter.error.message;
}

// Worked cases: in the 1/1000 time base at 25 fps a slot is 40 ms, so 79 ms gives 1.975 and goes
// to slot 2, and 161 ms gives slot 4. Thirty fps into 15 puts input pts 1 at slot 0.5, which
// rounds to 1, and input pts 3 at 1.5, which rounds to 2. A first picture at slot 3 also fills
// slots 0 to 2. Without an encoder rate, the timestamps are kept as they are and the second frame
// at 33 ms is dropped.
INSTANTIATE_TEST_SUITE_P(Cases, FrameGrid,
                         ::testing::Values(GridCase{"gap_repeats_previous",
                                                    {1, 25},
                                                    {25, 1},
                                                    -1,
                                                    {0, 1, 4},
                                                    {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}}},
                                           GridCase{"same_slot_is_not_delivered_twice",
                                                    {1, 25},
                                                    {25, 1},
                                                    -1,
                                                    {0, 1, 1, 2},
                                                    {{0, 0}, {1, 1}, {2, 3}}},
                                           GridCase{"first_picture_fills_from_zero",
                                                    {1, 25},
                                                    {25, 1},
                                                    -1,
                                                    {3, 4},
                                                    {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}},
                                           GridCase{"fine_time_base_rounds_to_nearest",
                                                    {1, 1000},
                                                    {25, 1},
                                                    -1,
                                                    {0, 40, 79, 100, 161},
                                                    {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
                                           GridCase{
                                               "thinned_frames_fill_the_reduced_grid",
                                               {1, 30},
                                               {15, 1},
                                               -1,
                                               {0, 1, 3, 5, 7, 9},
                                               {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
                                           GridCase{"unthinned_frames_into_a_lower_rate",
                                                    {1, 30},
                                                    {15, 1},
                                                    -1,
                                                    {0, 1, 2, 3, 4, 5, 6, 7},
                                                    {{0, 0}, {1, 1}, {2, 3}, {3, 5}, {4, 7}}},
                                           GridCase{"start_pts_moves_the_grid",
                                                    {1, 25},
                                                    {25, 1},
                                                    50,
                                                    {52, 53},
                                                    {{50, 0}, {51, 0}, {52, 0}, {53, 1}}},
                                           GridCase{"picture_before_zero_is_kept",
                                                    {1, 25},
                                                    {25, 1},
                                                    -1,
                                                    {-1, 0, 1},
                                                    {{-1, 0}, {0, 1}, {1, 2}}},
                                           GridCase{"no_encoder_rate_keeps_own_times",
                                                    {1, 1000},
                                                    {0, 1},
                                                    -1,
                                                    {0, 33, 33, 100},
                                                    {{0, 0}, {33, 1}, {100, 3}},
                                                    {1, 1000}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(FrameGrid, EncoderTimeBaseFinerThanTheFramePeriod) {
    // Frames land on slot starts in the encoder's own time base.
    ContextPtr decoder = DecoderContext(64, 48, AV_PIX_FMT_YUV420P, {30, 1}, {1, 30});
    // A 1/90000 time base at 30 fps makes each slot 3000 ticks long.
    ContextPtr encoder = EncoderContext(64, 48, AV_PIX_FMT_YUV420P, {30, 1}, {1, 90000});
    MCImageConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    std::vector<MCFramePtr> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(SolidFrame(64, 48, AV_PIX_FMT_YUV420P, i, 50));
    std::vector<Delivered> out = Convert(converter, frames);
    ASSERT_EQ(out.size(), 4u);
    // Slot i starts at i * 90000 / 30 = i * 3000.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i].pts, i * 3000);
}

// One geometry setting: input size, format and sample aspect, effect settings, encoder size, and
// the main-path filter names expected in order.
struct GeometryCase {
    const char* name;
    int width;
    int height;
    AVPixelFormat format;
    AVRational aspect;
    MCVideoEffectParam effect;
    int outWidth;
    int outHeight;
    std::vector<std::string> filters;  // main path, without format converters
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds effect settings from the defaults plus one change, so a captureless lambda can configure
// a case inside a braced initialiser.
MCVideoEffectParam Effect(void (*change)(MCVideoEffectParam&)) {
    MCVideoEffectParam effect;
    change(effect);
    return effect;
}

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

// The picture always leaves in the encoder's size and pixel format, through
// the filters the settings call for, in their order.
TEST_P(Geometry, PictureLeavesInTheEncoderSize) {
    const GeometryCase& c = GetParam();
    ContextPtr decoder = DecoderContext(c.width, c.height, c.format, {25, 1}, {1, 25}, c.aspect);
    ContextPtr encoder = EncoderContext(c.outWidth, c.outHeight, AV_PIX_FMT_YUV420P, {25, 1});
    // Effects are passed at construction and take effect when InitConvert builds the graph.
    MCImageConvertBase converter(c.effect);
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0)
        << converter.error.message;
    // Format converters are left out of the comparison, so a pixel-format change alone yields an
    // empty list.
    EXPECT_EQ(videotest::MainFilters(converter.Filter()->Graph()), c.filters);
    std::vector<MCFramePtr> frames;
    frames.push_back(SolidFrame(c.width, c.height, c.format, 0, 120, c.aspect));
    std::vector<Delivered> out = Convert(converter, frames);
    ASSERT_FALSE(out.empty());
    for (const Delivered& d : out) {
        EXPECT_EQ(d.width, c.outWidth);
        EXPECT_EQ(d.height, c.outHeight);
        EXPECT_EQ(d.format, AV_PIX_FMT_YUV420P);
    }
}

// Examples: 1920x1080 into 1280x1080 scales to 1280x720 and pads. Sample aspect 16/15 on 720x576
// displays as 768x576, so even at the same size it is scaled and padded. Rotations add up: 90 + 90
// gives hflip and vflip, and 270 + 90 gives no filter. A 90-degree turn of the 16/15 picture gives
// 576x720 at 15/16, which displays as 540x720, the 3:4 shape of 576x768. The odd 641x361 crop
// reaches the 640x360 encoder through the crop filter alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(
        GeometryCase{
            "same_size_square_no_filter", 640, 360, AV_PIX_FMT_YUV420P, {1, 1}, {}, 640, 360, {}},
        GeometryCase{"other_pixel_format_only_converts",
                     640,
                     360,
                     AV_PIX_FMT_YUV422P,
                     {0, 1},
                     {},
                     640,
                     360,
                     {}},
        GeometryCase{"fit_keeps_aspect",
                     1920,
                     1080,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     {},
                     1280,
                     1080,
                     {"scale", "pad"}},
        GeometryCase{"odd_into_even",
                     1279,
                     719,
                     AV_PIX_FMT_YUV420P,
                     {0, 1},
                     {},
                     1278,
                     718,
                     {"scale", "pad"}},
        GeometryCase{"anamorphic_same_size_is_fitted",
                     720,
                     576,
                     AV_PIX_FMT_YUV420P,
                     {16, 15},
                     {},
                     720,
                     576,
                     {"scale", "pad"}},
        GeometryCase{"stretch_without_keep_aspect",
                     640,
                     360,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     Effect([](MCVideoEffectParam& e) { e.keepAspect = false; }),
                     320,
                     240,
                     {"scale"}},
        GeometryCase{"display_rotation_90",
                     320,
                     180,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     Effect([](MCVideoEffectParam& e) { e.extraRotation = 90; }),
                     180,
                     320,
                     {"transpose"}},
        GeometryCase{"rotations_add_up_to_180",
                     320,
                     180,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     Effect([](MCVideoEffectParam& e) {
                         e.extraRotation = 90;
                         e.rotation = 90;
                     }),
                     320,
                     180,
                     {"hflip", "vflip"}},
        GeometryCase{"rotations_add_up_to_a_full_turn",
                     320,
                     180,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     Effect([](MCVideoEffectParam& e) {
                         e.extraRotation = 270;
                         e.rotation = 90;
                     }),
                     320,
                     180,
                     {}},
        GeometryCase{"rotation_270",
                     320,
                     180,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     Effect([](MCVideoEffectParam& e) { e.rotation = 270; }),
                     180,
                     320,
                     {"transpose"}},
        GeometryCase{"rotation_30_fitted_back",
                     640,
                     360,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     Effect([](MCVideoEffectParam& e) { e.rotation = 30; }),
                     640,
                     360,
                     {"rotate", "scale", "pad"}},
        GeometryCase{"rotated_anamorphic_uses_the_turned_aspect",
                     720,
                     576,
                     AV_PIX_FMT_YUV420P,
                     {16, 15},
                     Effect([](MCVideoEffectParam& e) { e.extraRotation = 90; }),
                     576,
                     768,
                     {"transpose", "scale", "pad"}},
        GeometryCase{"crop",
                     1280,
                     720,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     Effect([](MCVideoEffectParam& e) {
                         e.cropX = 10;
                         e.cropY = 10;
                         e.cropWidth = 641;
                         e.cropHeight = 361;
                     }),
                     640,
                     360,
                     {"crop"}},
        GeometryCase{"picture_effects_in_order",
                     320,
                     240,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     Effect([](MCVideoEffectParam& e) {
                         e.redBalance = 0.2;
                         e.contrast = 1.2;
                         e.speed = 2;
                     }),
                     320,
                     240,
                     {"colorbalance", "eq", "setpts"}},
        GeometryCase{"user_chain_spliced",
                     320,
                     240,
                     AV_PIX_FMT_YUV420P,
                     {1, 1},
                     Effect([](MCVideoEffectParam& e) {
                         e.userChain.AddFilter({"a"}, "hflip", {}, {"b"});
                         e.userChain.Finish({"a"}, {"b"}, nullptr);
                     }),
                     320,
                     240,
                     {"hflip"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Geometry, AnamorphicFitGivesTheDisplayShape) {
    // 720x576 at 16/15 shows 4:3: into 720x576 it is 720x540 at y 18, black above and below.
    ContextPtr decoder = DecoderContext(720, 576, AV_PIX_FMT_YUV420P, {25, 1}, {1, 25}, {16, 15});
    ContextPtr encoder = EncoderContext(720, 576, AV_PIX_FMT_YUV420P, {25, 1});
    MCImageConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    MCFramePtr in = SolidFrame(720, 576, AV_PIX_FMT_YUV420P, 0, 200, {16, 15});
    ASSERT_EQ(converter.SendFrameConvert(in.get()), 0);
    ASSERT_EQ(converter.SendFrameConvert(nullptr), 0);
    MCFramePtr out(av_frame_alloc());
    ASSERT_EQ(converter.GetFrameConvert(out.get()), 0);
    // Rows 8 and 570 fall inside the 18-row black bands. Rows 30 and 545 fall inside the picture,
    // which spans rows 18 to 557.
    EXPECT_LT(Luma(out.get(), 360, 8), 30);    // padding
    EXPECT_GT(Luma(out.get(), 360, 30), 180);  // picture
    EXPECT_GT(Luma(out.get(), 360, 545), 180);
    EXPECT_LT(Luma(out.get(), 360, 570), 30);
}

TEST(Geometry, RotationTurnsClockwise) {
    // A bright top band ends up as a bright right band after 90 degrees.
    ContextPtr decoder = DecoderContext(64, 32, AV_PIX_FMT_YUV420P, {25, 1}, {1, 25}, {1, 1});
    ContextPtr encoder = EncoderContext(32, 64, AV_PIX_FMT_YUV420P, {25, 1});
    MCVideoEffectParam effect;
    effect.extraRotation = 90;
    MCImageConvertBase converter(effect);
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    MCFramePtr in = SolidFrame(64, 32, AV_PIX_FMT_YUV420P, 0, 30, {1, 1});
    // Brightens rows 0 to 7 of the luma plane, stepping by linesize because rows may be padded.
    for (int y = 0; y < 8; ++y) std::memset(in->data[0] + y * in->linesize[0], 230, 64);
    ASSERT_EQ(converter.SendFrameConvert(in.get()), 0);
    MCFramePtr out(av_frame_alloc());
    ASSERT_EQ(converter.GetFrameConvert(out.get()), 0);
    // The output is 32x64 after the turn, so x 30 lies in the band that was at the top and x 2 on
    // the far side.
    EXPECT_GT(Luma(out.get(), 30, 32), 200);
    EXPECT_LT(Luma(out.get(), 2, 32), 60);
}

struct FitCase {
    const char* name;
    int width;
    int height;
    int outWidth;
    int outHeight;
    AVRational aspect;
    // The rect is written as x, y, width, height, in the order these cases use.
    MCFitRect rect;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitRect : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitRect, KeepsTheDisplayAspect) {
    const FitCase& c = GetParam();
    EXPECT_EQ(ComputeFitRect(c.width, c.height, c.outWidth, c.outHeight, c.aspect), c.rect);
}

// Examples: 1920x1080 into 1280x1080 scales by 2/3 to 1280x720 at y (1080 - 720) / 2 = 180.
// 720x576 at 16/15 displays 768 wide, so into 720 wide its height becomes 576 x 720 / 768 = 540 at
// y 18. A 0 numerator or mixed signs count as square pixels, giving 720 wide at x 24, while two
// negatives count as 16/15. 1279x719 into 718 rows gives width 1277.2, which is expected as the
// even 1276 at x 1. 1000x1 into 4x4 keeps one row, at y 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitRect,
    ::testing::Values(
        FitCase{"odd_size", 1279, 719, 1278, 718, {0, 1}, {1, 0, 1276, 718}},
        FitCase{"wide_into_taller", 1920, 1080, 1280, 1080, {1, 1}, {0, 180, 1280, 720}},
        FitCase{"sar_16_15_into_768", 720, 576, 768, 576, {16, 15}, {0, 0, 768, 576}},
        FitCase{"sar_16_15_into_720", 720, 576, 720, 576, {16, 15}, {0, 18, 720, 540}},
        FitCase{"sar_unset_denominator", 720, 576, 768, 576, {0, 7}, {24, 0, 720, 576}},
        FitCase{"sar_both_negative", 720, 576, 768, 576, {-16, -15}, {0, 0, 768, 576}},
        FitCase{"sar_mixed_sign", 720, 576, 768, 576, {16, -15}, {24, 0, 720, 576}},
        FitCase{"tiny_picture", 1000, 1, 4, 4, {1, 1}, {0, 1, 4, 1}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Reconfigure, FormatChangesMidStreamKeepTheOutputAndEveryFrame) {
    ContextPtr decoder = DecoderContext(640, 360, AV_PIX_FMT_YUV420P, {25, 1}, {1, 25}, {1, 1});
    ContextPtr encoder = EncoderContext(640, 360, AV_PIX_FMT_YUV420P, {25, 1});
    MCImageConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    std::vector<MCFramePtr> frames;
    int64_t pts = 0;
    // Each added frame takes the next pts, so the output pts can be checked against the frame
    // index.
    auto add = [&](int w, int h, AVPixelFormat format, bool interlaced, int count) {
        for (int i = 0; i < count; ++i) {
            MCFramePtr f = SolidFrame(w, h, format, pts++, 100, {1, 1});
            f->interlaced_frame = interlaced;
            frames.push_back(std::move(f));
        }
    };
    add(640, 360, AV_PIX_FMT_YUV420P, false, 3);
    add(320, 240, AV_PIX_FMT_YUV420P, false, 3);
    add(320, 240, AV_PIX_FMT_YUV422P, false, 3);
    add(320, 240, AV_PIX_FMT_YUV422P, true, 3);  // yadif holds a picture across the change
    add(640, 360, AV_PIX_FMT_YUV420P, false, 3);
    std::vector<Delivered> out = Convert(converter, frames);
    // Every sent frame must come out across the size, format and interlace changes, including the
    // one yadif keeps back. Each must come out at the encoder's 640x360 in YUV420P with pts i.
    ASSERT_EQ(out.size(), frames.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].pts, static_cast<int64_t>(i));
        EXPECT_EQ(out[i].width, 640);
        EXPECT_EQ(out[i].height, 360);
        EXPECT_EQ(out[i].format, AV_PIX_FMT_YUV420P);
    }
    EXPECT_TRUE(converter.error.message.empty());
}

TEST(Reconfigure, InterlacedFramesGetTheDeinterlacerFirst) {
    ContextPtr decoder = DecoderContext(320, 240, AV_PIX_FMT_YUV420P, {25, 1}, {1, 25}, {1, 1});
    ContextPtr encoder = EncoderContext(240, 320, AV_PIX_FMT_YUV420P, {25, 1});
    MCVideoEffectParam effect;
    effect.rotation = 90;
    MCImageConvertBase converter(effect);
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    // Before any frame is seen, the graph has only the rotation.
    EXPECT_EQ(videotest::MainFilters(converter.Filter()->Graph()),
              (std::vector<std::string>{"transpose"}));
    std::vector<MCFramePtr> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(SolidFrame(320, 240, AV_PIX_FMT_YUV420P, i, 90, {1, 1}));
        frames.back()->interlaced_frame = 1;
    }
    // The deinterlacer keeps one picture back: only the drain gets it out.
    for (MCFramePtr& frame : frames) ASSERT_EQ(converter.SendFrameConvert(frame.get()), 0);
    // After the interlaced frames have been sent, yadif is expected at the front of the main path,
    // ahead of transpose.
    EXPECT_EQ(videotest::MainFilters(converter.Filter()->Graph()),
              (std::vector<std::string>{"yadif", "transpose"}));
    EXPECT_EQ(PullAll(converter, AVERROR(EAGAIN)).size(), 4u);
    ASSERT_EQ(converter.SendFrameConvert(nullptr), 0);
    EXPECT_EQ(PullAll(converter, AVERROR_EOF).size(), 1u);
}

TEST(ImageConvertEdges, FrameWithoutTimestampIsReleased) {
    ContextPtr decoder = DecoderContext(64, 48, AV_PIX_FMT_YUV420P, {25, 1}, {1, 25});
    ContextPtr encoder = EncoderContext(64, 48, AV_PIX_FMT_YUV420P, {25, 1});
    MCImageConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    // AV_NOPTS_VALUE: the frame has no timestamp.
    MCFramePtr frame = SolidFrame(64, 48, AV_PIX_FMT_YUV420P, AV_NOPTS_VALUE, 10);
    // A frame without a timestamp is not an error: the send returns EAGAIN, the buffers are
    // released and no message is recorded.
    EXPECT_EQ(converter.SendFrameConvert(frame.get()), AVERROR(EAGAIN));
    EXPECT_EQ(frame->buf[0], nullptr);
    EXPECT_TRUE(converter.error.message.empty());
}

TEST(ImageConvertEdges, BeforeConfigurationFramesAreRefused) {
    MCImageConvertBase converter;
    MCFramePtr frame = SolidFrame(64, 48, AV_PIX_FMT_YUV420P, 0, 10);
    // Without InitConvert, sends are refused with EINVAL and gets report EAGAIN, and nothing is
    // recorded as an error.
    EXPECT_EQ(converter.SendFrameConvert(frame.get()), AVERROR(EINVAL));
    MCFramePtr out(av_frame_alloc());
    EXPECT_EQ(converter.GetFrameConvert(out.get()), AVERROR(EAGAIN));
    EXPECT_TRUE(converter.error.message.empty());
}

TEST(ImageConvertEdges, DecoderWithoutPixelFormatAnnouncesFormatZero) {
    ContextPtr decoder = DecoderContext(64, 48, AV_PIX_FMT_NONE, {25, 1}, {1, 25});
    ContextPtr encoder = EncoderContext(64, 48, AV_PIX_FMT_YUV420P, {25, 1});
    MCImageConvertBase converter;
    ASSERT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), 0);
    const AVFilterContext* source = converter.Filter()->bufferSrc;
    ASSERT_NE(source, nullptr);
    // Format 0 is AV_PIX_FMT_YUV420P in libavutil's enum; the buffer source gets it when the
    // decoder names no format.
    EXPECT_EQ(source->outputs[0]->format, 0);
}

TEST(ImageConvertEdges, CentreOverlayWithoutImageSizeFailsCleanly) {
    ContextPtr decoder = DecoderContext(64, 48, AV_PIX_FMT_YUV420P, {25, 1}, {1, 25});
    ContextPtr encoder = EncoderContext(64, 48, AV_PIX_FMT_YUV420P, {25, 1});
    MCVideoEffectParam effect;
    effect.overlayEnabled = true;
    effect.overlayMode = 1;
    effect.overlayImage = "/nonexistent.png";
    MCImageConvertBase converter(effect);
    // The overlay image can't be read, so configuration fails with EINVAL and records where it
    // failed.
    EXPECT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), AVERROR(EINVAL));
    EXPECT_EQ(converter.error.where, "MCImageConvertBase::ConfigureFilter");
    MCFramePtr frame = SolidFrame(64, 48, AV_PIX_FMT_YUV420P, 0, 10);
    // After the failed set-up the converter stays unconfigured and keeps refusing frames.
    EXPECT_EQ(converter.SendFrameConvert(frame.get()), AVERROR(EINVAL));
}

TEST(ImageConvertEdges, UnparsableGraphIsRecordedAsUnknown) {
    ContextPtr decoder = DecoderContext(64, 48, AV_PIX_FMT_YUV420P, {25, 1}, {1, 25});
    ContextPtr encoder = EncoderContext(64, 48, AV_PIX_FMT_YUV420P, {25, 1});
    MCVideoEffectParam effect;
    effect.userChain.AddFilter({"a"}, "no_such_filter", {}, {"b"});
    effect.userChain.Finish({"a"}, {"b"}, nullptr);
    MCImageConvertBase converter(effect);
    // An unknown filter name in the user chain makes the graph fail to parse, and the failure is
    // reported as AVERROR_UNKNOWN in both the return value and error.code.
    EXPECT_EQ(converter.InitConvert(decoder.get(), encoder.get(), -1), AVERROR_UNKNOWN);
    EXPECT_EQ(converter.error.code, AVERROR_UNKNOWN);
    EXPECT_EQ(converter.error.where, "MCImageConvertBase::ConfigureFilter");
}

}  // namespace
