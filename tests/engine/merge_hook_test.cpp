// Merging: inputs joined one after the other with gaps, read back with FFmpeg.

#include "engine/pipeline/merge_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "e2e_support.h"
#include "engine/task_runner.h"
#include "support/test_media.h"

namespace {

constexpr int64_t kSecond = 1000000;
constexpr double kVideoFrame = 1.0 / 25;        // the clips' picture period
constexpr double kAudioFrame = 1024.0 / 44100;  // one AAC frame

const bool kQuietFfmpeg = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

class MergeListener final : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return false; }
    bool OnProgress(const std::wstring& path, int64_t done, int64_t total) override {
        lastPath = path;
        lastDone = done;
        lastTotal = total;
        return false;
    }
    void OnMergeStep(int inputIndex, int) override {
        ++steps;
        highestInput = std::max(highestInput, inputIndex);
    }

    std::wstring lastPath;
    int64_t lastDone = 0;
    int64_t lastTotal = 0;
    int steps = 0;
    int highestInput = -1;
};

MCConvertParam MergeParam() {
    MCConvertParam param;
    param.useHwEncoder = false;
    return param;
}

// Packets in presentation order follow each other without a hole: each
// starts at most `slack` seconds after the one before it ended.
double LargestHole(const e2e::StreamFacts& stream) {
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const e2e::PacketFacts& packet : stream.packets) {
        spans.emplace_back(packet.pts, packet.pts + packet.duration);
    }
    std::sort(spans.begin(), spans.end());
    double hole = 0;
    for (size_t i = 1; i < spans.size(); ++i) {
        const double gap =
            static_cast<double>(spans[i].first - spans[i - 1].second) * av_q2d(stream.timeBase);
        hole = std::max(hole, gap);
    }
    return hole;
}

struct MergeCase {
    const char* name;
    std::vector<std::string> inputs;
    std::vector<int64_t> gaps;
    std::vector<std::pair<int64_t, int64_t>> ranges;  // the first one's end limits the length
    double videoEnd;                                  // seconds
    double audioEnd;
    int highestInput;  // the last input the run got to
};

std::ostream& operator<<(std::ostream& out, const MergeCase& c) {
    return out << c.name;
}

class MergeRunTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeRunTest, JoinsInputsOnOneContinuousTimeline) {
    const MergeCase& c = GetParam();
    fhtest::TempDir dir;
    const std::string dst = dir.File("joined.mp4");
    std::vector<std::string> inputs;
    for (const std::string& name : c.inputs) inputs.push_back(fhtest::MediaPath(name));
    MCConvertParam param = MergeParam();
    param.mergeGaps = c.gaps;
    param.cutRanges = c.ranges;

    MCTaskRunner runner;
    MergeListener listener;
    runner.SetListener(&listener);
    ASSERT_EQ(runner.Merge(inputs, dst, param), 0) << runner.GetLastError().message;

    const e2e::MediaFacts facts = e2e::ReadMedia(dst);
    ASSERT_TRUE(facts.opened);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 1);
    const e2e::StreamFacts& video = facts.First(AVMEDIA_TYPE_VIDEO);
    const e2e::StreamFacts& audio = facts.First(AVMEDIA_TYPE_AUDIO);
    EXPECT_TRUE(video.TimestampsStrictlyIncrease());
    EXPECT_TRUE(audio.TimestampsStrictlyIncrease());

    EXPECT_NEAR(video.StartSeconds(), 0.0, 0.001);
    EXPECT_NEAR(video.EndSeconds(), c.videoEnd, kVideoFrame + 0.005);
    EXPECT_NEAR(audio.StartSeconds(), 0.0, kAudioFrame);
    // Sound ends with its last frame filled up, never early: a gap left out
    // would put every later input's sound ahead of its pictures.
    EXPECT_GE(audio.EndSeconds(), c.audioEnd - 0.005);
    EXPECT_LE(audio.EndSeconds(), c.audioEnd + 2 * kAudioFrame);
    // Gaps show the last picture and sound silence: nothing is missing.
    EXPECT_LE(LargestHole(video), 0.001);
    EXPECT_LE(LargestHole(audio), 0.001);

    EXPECT_EQ(listener.highestInput, c.highestInput);
    EXPECT_EQ(listener.lastPath, std::filesystem::path(inputs.back()).wstring());
    EXPECT_EQ(listener.lastDone, 100);
    EXPECT_EQ(listener.lastTotal, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MergeRunTest,
    ::testing::Values(
        // 3 x 1 s with the default gap of 0.1 s after each input but the last.
        MergeCase{"DefaultGaps",
                  {"clip_160x120_1s.mp4", "clip_160x120_1s.mp4", "clip_160x120_1s.mp4"},
                  {},
                  {},
                  3.2,
                  3.2,
                  2},
        // Gaps shorter than the sound converter fills by itself.
        MergeCase{"ShortGaps",
                  {"clip_160x120_1s.mp4", "clip_160x120_1s.mp4", "clip_160x120_1s.mp4"},
                  {kSecond / 20, kSecond / 20},
                  {},
                  3.1,
                  3.1,
                  2},
        // A 2 s gap after the first input; the list has no entry for the second.
        MergeCase{"GapListThenDefault",
                  {"clip_160x120_1s.mp4", "clip_160x120_1s.mp4", "clip_160x120_1s.mp4"},
                  {2 * kSecond},
                  {},
                  5.1,
                  5.1,
                  2},
        // 2 s of a larger picture without sound in the middle: fitted, and
        // its time filled with silence.
        MergeCase{"InputWithoutSound",
                  {"clip_160x120_1s.mp4", "no_audio.mp4", "clip_160x120_1s.mp4"},
                  {},
                  {},
                  4.2,
                  4.2,
                  2},
        // Sound only at the end: every picture of the inputs before it is
        // still written.
        MergeCase{"LastInputWithoutPictures",
                  {"clip_160x120_1s.mp4", "clip_160x120_1s.mp4", "row_audio_only.m4a"},
                  {},
                  {},
                  2.1,
                  3.2,
                  2},
        // Writing stops at 1.5 s of output, inside the second input.
        MergeCase{"LengthLimit",
                  {"clip_160x120_1s.mp4", "clip_160x120_1s.mp4", "clip_160x120_1s.mp4"},
                  {},
                  {{0, 3 * kSecond / 2}},
                  1.5 + kVideoFrame,
                  1.5 - kAudioFrame,
                  1}),
    [](const ::testing::TestParamInfo<MergeCase>& param) { return std::string(param.param.name); });

TEST(MergeCoverTest, KeepsOnePictureFromTheFirstInputThatHasOne) {
    fhtest::TempDir dir;
    const std::string dst = dir.File("joined.mp3");
    const std::vector<std::string> inputs = {fhtest::MediaPath("row_audio_only.m4a"),
                                             fhtest::MediaPath("cover_red.mp3"),
                                             fhtest::MediaPath("cover_blue.mp3")};
    MCTaskRunner runner;
    // The output takes its streams, cover included, from the second input.
    ASSERT_EQ(runner.Merge(inputs, dst, MergeParam(), 1), 0) << runner.GetLastError().message;

    const e2e::MediaFacts facts = e2e::ReadMedia(dst);
    ASSERT_TRUE(facts.opened);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO).packets.size(), 1u);
    const e2e::Picture cover = e2e::PictureAt(dst, -1e9);
    ASSERT_FALSE(cover.luma.empty());
    const double luma = [&cover] {
        double sum = 0;
        for (uint8_t value : cover.luma) sum += value;
        return sum / static_cast<double>(cover.luma.size());
    }();
    // Red has a luma of about 81, blue about 41.
    EXPECT_NEAR(luma, 81, 8);

    const double expected = e2e::ReadMedia(inputs[0]).duration + 0.1 +
                            e2e::ReadMedia(inputs[1]).duration + 0.1 +
                            e2e::ReadMedia(inputs[2]).duration;
    const e2e::StreamFacts& audio = facts.First(AVMEDIA_TYPE_AUDIO);
    EXPECT_TRUE(audio.TimestampsStrictlyIncrease());
    EXPECT_NEAR(audio.EndSeconds() - audio.StartSeconds(), expected, 0.06);
}

TEST(MergeLogTest, LogFileTakesTheFailureAndNothingElse) {
    fhtest::TempDir dir;
    const std::string dst = dir.File("joined.mp4");
    const std::string log = dir.File("merge.log");
    const std::vector<std::string> inputs = {fhtest::MediaPath("clip_160x120_1s.mp4"),
                                             dir.File("missing.mp4")};
    MCTaskRunner runner;
    const int result = runner.Merge(inputs, dst, MergeParam(), 0, log.c_str());
    ASSERT_LT(result, 0);
    EXPECT_FALSE(std::filesystem::exists(dst));
    const MCError error = runner.GetLastError();
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, error.message + error.where);
}

}  // namespace
