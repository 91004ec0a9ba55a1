// Splitting: one output file per range, read back with FFmpeg.

#include "engine/pipeline/segment_hook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "e2e_support.h"
#include "engine/task_runner.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

// One second in microseconds, the same scale that SourceDuration produces from FFmpeg's seconds.
constexpr int64_t kSecond = 1000000;
// This is also the tolerance for start and end times, since a cut can land up to a picture away
// from the exact time.
constexpr double kFrame = 1.0 / 30;  // the source's picture period
const char* const kSource = "row_160x120_30fps.mp4";

// Runs at static initialisation, before any test, so FFmpeg logs only errors during the runs.
const bool kQuietFfmpeg = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

struct Report {
    int64_t done = 0;
    int64_t total = 0;
};

// Keeps every write-side report along with the last path reported. The onReport hook lets a test
// act in the middle of a run.
class Listener final : public IProgressHandler {
public:
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return false; }
    bool OnProgress(const std::wstring& path, int64_t done, int64_t total) override {
        lastPath = path;
        reports.push_back({done, total});
        // Called after the push, so the reference it gets stays valid until the next report
        // arrives.
        if (onReport) onReport(reports.back());
        return false;
    }
    void OnMergeStep(int, int) override {}

    std::function<void(const Report&)> onReport;
    std::vector<Report> reports;
    std::wstring lastPath;
};

MCConvertParam SegmentParam(std::vector<std::pair<int64_t, int64_t>> ranges) {
    MCConvertParam param;
    param.useHwEncoder = false;
    param.cutRanges = std::move(ranges);
    return param;
}

// Converts FFmpeg's duration in seconds to rounded microseconds, so 2.5 s gives 2500000.
int64_t SourceDuration(const std::string& src) {
    return std::llround(e2e::ReadMedia(src).duration * 1e6);
}

// Builds the default name through the same function the runner uses, with no user data and "mp4",
// so the result must match the file the runner wrote for that range.
std::string NameOf(const std::string& src, const fs::path& dir, int64_t start, int64_t end) {
    std::string name;
    MakeSegmentFileName(name, nullptr, src, dir.string(), start, end, "mp4");
    return name;
}

size_t FilesIn(const fs::path& dir) {
    size_t count = 0;
    // Only regular files are counted, so subfolders do not affect the count.
    for (const auto& entry : fs::directory_iterator(dir)) count += entry.is_regular_file() ? 1 : 0;
    return count;
}

struct SegmentCase {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> ranges;
};

std::ostream& operator<<(std::ostream& out, const SegmentCase& c) {
    return out << c.name;
}

class SegmentRunTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentRunTest, WritesOneFileCoveringEachRange) {
    const SegmentCase& c = GetParam();
    fhtest::TempDir dir;
    const std::string src = fhtest::MediaPath(kSource);
    MCTaskRunner runner;
    Listener listener;
    runner.SetListener(&listener);
    ASSERT_EQ(
        runner.Segment(src, dir.path().string(), nullptr, nullptr, nullptr, SegmentParam(c.ranges)),
        0)
        << runner.GetLastError().message;

    const int64_t duration = SourceDuration(src);
    int64_t total = 0;
    // The pair is taken by value, so replacing an open end does not change the case's ranges.
    for (auto [start, end] : c.ranges) {
        // An open end is the source's duration, in the name too.
        if (end == INT64_MAX) end = duration;
        // This is the sum of the range lengths, the total the progress is expected to be reported
        // against. With a 2.5 s source, the open-ended halves give 1000000 + 1500000.
        total += end - start;
        const std::string path = NameOf(src, dir.path(), start, end);
        SCOPED_TRACE(path);
        const e2e::MediaFacts facts = e2e::ReadMedia(path);
        ASSERT_TRUE(facts.opened);
        const e2e::StreamFacts& video = facts.First(AVMEDIA_TYPE_VIDEO);
        const e2e::StreamFacts& audio = facts.First(AVMEDIA_TYPE_AUDIO);
        EXPECT_TRUE(video.TimestampsStrictlyIncrease());
        // Every segment is rebased to start near zero, within one picture.
        EXPECT_NEAR(video.StartSeconds(), 0.0, kFrame);
        const double length = static_cast<double>(end - start) / kSecond;
        // The length may miss the range by one picture plus 2 ms of rounding; audio gets a looser
        // 50 ms below.
        EXPECT_NEAR(video.EndSeconds() - video.StartSeconds(), length, kFrame + 0.002);
        EXPECT_NEAR(audio.EndSeconds() - audio.StartSeconds(), length, 0.05);
    }
    EXPECT_EQ(FilesIn(dir.path()), c.ranges.size());

    // One progress over every file: never backwards, against the sum of the
    // ranges, ending at 100 of 100.
    ASSERT_FALSE(listener.reports.empty());
    double ratio = 0;
    bool againstTotal = false;
    for (const Report& report : listener.reports) {
        // Ratios are compared rather than raw counts, because the reports mix two scales: the
        // summed ranges, and the closing 100 of 100.
        const double now = static_cast<double>(report.done) / static_cast<double>(report.total);
        EXPECT_GE(now, ratio);
        ratio = now;
        // At least one report has to use the sum of all ranges, not a single file's length.
        againstTotal = againstTotal || report.total == total;
    }
    EXPECT_TRUE(againstTotal);
    EXPECT_EQ(listener.reports.back().done, 100);
    EXPECT_EQ(listener.reports.back().total, 100);
    // Progress is reported under the source's path, not under each segment file.
    EXPECT_EQ(listener.lastPath, fs::path(src).wstring());
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SegmentRunTest,
    ::testing::Values(SegmentCase{"HalvesWithOpenEnd", {{0, kSecond}, {kSecond, INT64_MAX}}},
                      SegmentCase{"RangeInsideTheInput", {{kSecond / 2, 3 * kSecond / 2}}},
                      SegmentCase{"OutOfOrder", {{kSecond, 2 * kSecond}, {0, kSecond}}}),
    [](const ::testing::TestParamInfo<SegmentCase>& param) {
        return std::string(param.param.name);
    });

TEST(SegmentOpenEndTest, UnknownDurationRunsToTheEndOfTheInput) {
    // Neither FFmpeg nor the file tells the length: the range stays open,
    // sums with it stay at the limit, and the name says so.
    fhtest::TempDir dir;
    const std::string src = fhtest::MediaPath("unknown_duration.mkv");
    MCTaskRunner runner;
    ASSERT_EQ(runner.Segment(src, dir.path().string(), nullptr, nullptr, nullptr,
                             SegmentParam({{0, INT64_MAX}})),
              0)
        << runner.GetLastError().message;
    const std::string path = NameOf(src, dir.path(), 0, INT64_MAX);
    const e2e::MediaFacts facts = e2e::ReadMedia(path);
    ASSERT_TRUE(facts.opened) << path;
    const e2e::StreamFacts& video = facts.First(AVMEDIA_TYPE_VIDEO);
    // About two seconds of video are expected, within one picture at 25 per second plus 2 ms.
    EXPECT_NEAR(video.EndSeconds() - video.StartSeconds(), 2.0, 1.0 / 25 + 0.002);
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(SegmentStopTest, KeepsFinishedSegmentsAndRemovesTheOneInProgress) {
    fhtest::TempDir dir;
    const std::string src = fhtest::MediaPath(kSource);
    MCTaskRunner runner;
    Listener listener;
    // Positions past the first range belong to the second file.
    listener.onReport = [&runner](const Report& report) {
        // Stops as soon as progress passes the first range's end, while the second file is being
        // written.
        if (report.done > kSecond) runner.Stop();
    };
    runner.SetListener(&listener);
    const int result = runner.Segment(src, dir.path().string(), nullptr, nullptr, nullptr,
                                      SegmentParam({{0, kSecond}, {kSecond, 2 * kSecond}}));
    EXPECT_EQ(result, AVERROR_EXIT);

    const e2e::MediaFacts first = e2e::ReadMedia(NameOf(src, dir.path(), 0, kSecond));
    ASSERT_TRUE(first.opened);
    // The first file has to be complete, ending near one second.
    EXPECT_NEAR(first.First(AVMEDIA_TYPE_VIDEO).EndSeconds(), 1.0, kFrame + 0.002);
    EXPECT_FALSE(fs::exists(NameOf(src, dir.path(), kSecond, 2 * kSecond)));
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// Ignores the source and the range, so every segment gets dst/segment.ext. It counts its calls
// through userData, which must point to an int.
void SameNameEveryTime(std::string& out, void* userData, const std::string&, const std::string& dst,
                       int64_t, int64_t, const std::string& ext) {
    ++*static_cast<int*>(userData);
    out = dst + "/segment." + ext;
}

TEST(SegmentNameClashTest, SecondSegmentNeverOverwritesTheFirst) {
    fhtest::TempDir dir;
    const std::string src = fhtest::MediaPath(kSource);
    int calls = 0;
    MCTaskRunner runner;
    const int result = runner.Segment(src, dir.path().string(), "mkv", &calls, SameNameEveryTime,
                                      SegmentParam({{0, kSecond / 2}, {kSecond / 2, kSecond}}));
    // The runner has to refuse the clashing second name with EINVAL, after asking for it, instead
    // of writing over the finished first file.
    EXPECT_EQ(result, AVERROR(EINVAL));
    EXPECT_GE(calls, 2);
    // The first segment, finished, is still the file of that name.
    const e2e::MediaFacts facts = e2e::ReadMedia(dir.File("segment.mkv"));
    ASSERT_TRUE(facts.opened);
    const e2e::StreamFacts& video = facts.First(AVMEDIA_TYPE_VIDEO);
    EXPECT_NEAR(video.EndSeconds() - video.StartSeconds(), 0.5, kFrame + 0.002);
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}

}  // namespace
