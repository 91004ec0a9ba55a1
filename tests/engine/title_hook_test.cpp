// Title pages: one picture of a title input in front of the main input, read
// back with FFmpeg and compared with plain conversions of both inputs.

#include "engine/pipeline/title_hook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "e2e_support.h"
#include "engine/task_runner.h"
#include "support/test_media.h"

namespace {

constexpr int64_t kSecond = 1000000;
constexpr double kOffset = 1.0;  // the title's length, seconds
constexpr double kFrame = 1.0 / 25;
constexpr double kAudioFrame = 1024.0 / 44100;
// Mean luma difference of one picture encoded twice, and the least between
// two different pictures of these inputs.
constexpr double kSame = 3;
constexpr double kDifferent = 8;

const bool kQuietFfmpeg = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

// Both passes and the references are fitted into the same frame, and
// re-encoded (a copied reference would keep its display matrix instead).
MCConvertParam SizedParam() {
    MCConvertParam param;
    param.useHwEncoder = false;
    param.allowStreamCopy = false;
    param.width = 160;
    param.height = 120;
    return param;
}

// The input converted on its own: how it looks in that frame.
std::string Reference(const fhtest::TempDir& dir, const std::string& input, const char* name) {
    const std::string path = dir.File(name);
    MCTaskRunner runner;
    EXPECT_EQ(runner.Convert(input, path, SizedParam()), 0) << runner.GetLastError().message;
    return path;
}

struct TitleCase {
    const char* name;
    const char* title;  // fixture; null: the main input itself
    const char* main;
    double titleStart;  // seconds
    double titleShown;  // where the title picture comes from, seconds of the title input
};

std::ostream& operator<<(std::ostream& out, const TitleCase& c) {
    return out << c.name;
}

class TitlePageRunTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitlePageRunTest, TitlePicturePrecedesTheShiftedMainInput) {
    const TitleCase& c = GetParam();
    fhtest::TempDir dir;
    const std::string main = fhtest::MediaPath(c.main);
    const std::string title = c.title != nullptr ? fhtest::MediaPath(c.title) : main;
    const std::string dst = dir.File("titled.mp4");

    MCConvertParam param = SizedParam();
    param.titlePath = title;
    param.titleStart = static_cast<int64_t>(c.titleStart * kSecond);
    param.titleOffset = static_cast<int64_t>(kOffset * kSecond);
    param.titleFlag = true;  // fitted like the main pictures
    MCTaskRunner runner;
    ASSERT_EQ(runner.TitlePage(main, dst, param), 0) << runner.GetLastError().message;

    const std::string titleRef = Reference(dir, title, "title_ref.mp4");
    const std::string mainRef = Reference(dir, main, "main_ref.mp4");
    const e2e::Picture titlePicture = e2e::PictureAt(titleRef, c.titleShown);
    const e2e::Picture mainStart = e2e::PictureAt(mainRef, 0);
    ASSERT_FALSE(titlePicture.luma.empty());
    ASSERT_GT(e2e::MeanDifference(titlePicture, mainStart), kDifferent);

    // The first picture is the title, turned as its own input is displayed;
    // it stays until the main input begins.
    EXPECT_LT(e2e::MeanDifference(e2e::PictureAt(dst, 0), titlePicture), kSame);
    EXPECT_LT(e2e::MeanDifference(e2e::PictureAt(dst, kOffset - 2 * kFrame), titlePicture), kSame);
    // Then the main input, turned as the main input is displayed, later by
    // the title's length.
    EXPECT_LT(e2e::MeanDifference(e2e::PictureAt(dst, kOffset), mainStart), kSame);
    EXPECT_LT(e2e::MeanDifference(e2e::PictureAt(dst, kOffset + 0.4), e2e::PictureAt(mainRef, 0.4)),
              kSame);

    const e2e::MediaFacts out = e2e::ReadMedia(dst);
    const e2e::MediaFacts source = e2e::ReadMedia(main);
    const e2e::StreamFacts& video = out.First(AVMEDIA_TYPE_VIDEO);
    EXPECT_TRUE(video.TimestampsStrictlyIncrease());
    EXPECT_NEAR(video.StartSeconds(), 0.0, 0.001);
    EXPECT_NEAR(video.EndSeconds(), kOffset + source.First(AVMEDIA_TYPE_VIDEO).EndSeconds(),
                kFrame + 0.002);
    ASSERT_EQ(out.Count(AVMEDIA_TYPE_AUDIO), source.Count(AVMEDIA_TYPE_AUDIO));
    if (source.Count(AVMEDIA_TYPE_AUDIO) > 0) {
        // Silence under the title, then the main input's sound.
        const e2e::StreamFacts& audio = out.First(AVMEDIA_TYPE_AUDIO);
        EXPECT_TRUE(audio.TimestampsStrictlyIncrease());
        EXPECT_NEAR(audio.StartSeconds(), 0.0, kAudioFrame);
        EXPECT_NEAR(audio.EndSeconds(), kOffset + source.duration, 2 * kAudioFrame);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TitlePageRunTest,
    ::testing::Values(
        TitleCase{"SeparateTitle", "bars_160x120_1s.mp4", "clip_160x120_1s.mp4", 0.5, 0.5},
        // Each pass turns its own input by its own display matrix.
        TitleCase{"TurnedTitle", "rotated_90_160x120.mp4", "clip_160x120_1s.mp4", 0.5, 0.5},
        TitleCase{"TurnedMain", "bars_160x120_1s.mp4", "rotated_90_160x120.mp4", 0.5, 0.5},
        // The same turn read twice is applied once per pass, not added up.
        TitleCase{"TitleFromTurnedSource", nullptr, "rotated_90_160x120.mp4", 0.5, 0.5},
        // The title input ends before the position: its last picture is used.
        TitleCase{"TitleEndsBeforeItsStart", "clip_160x120_1s.mp4", "bars_160x120_1s.mp4", 5.0,
                  1.0 - kFrame}),
    [](const ::testing::TestParamInfo<TitleCase>& param) { return std::string(param.param.name); });

}  // namespace
