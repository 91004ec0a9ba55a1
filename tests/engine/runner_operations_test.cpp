// Merge, split and title page as a caller meets them: a stop in the middle
// and bad arguments leave no file under an output name and touch no input.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "engine/task_runner.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

// One second as one million ticks, the unit that cutRanges and the title times take here, so
// kSecond / 2 is 500000.
constexpr int64_t kSecond = 1000000;
// A sentinel no expected result can equal: the error codes compared against are negative and
// success is 0, so 1 only switches the check to "any negative result".
constexpr int kAnyFailure = 1;  // expected result: any negative code
const char* const kClip = "clip_160x120_1s.mp4";

// Runs during static initialisation, before any test, to cut FFmpeg's log down to errors; the bool
// exists only to carry that side effect.
const bool kQuietFfmpeg = [] {
    av_log_set_level(AV_LOG_ERROR);
    return true;
}();

// Every operation in this file starts from these parameters, so every run uses the software
// encoder.
MCConvertParam Param() {
    MCConvertParam param;
    param.useHwEncoder = false;
    return param;
}

std::string Clip() {
    return fhtest::MediaPath(kClip);
}

// Reads the file whole, as raw bytes; a file that cannot be opened gives an empty string rather
// than an error, because the iterators meet at once.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of the clip inside the test's folder, for cases that aim an output
// at an input.
std::string ClipCopy(const fhtest::TempDir& dir) {
    // The name matters: several failure cases aim an output or a title at dir.File("input.mp4"),
    // and the failure test expects this name to be the only file left in the folder afterwards.
    // overwrite_existing lets the copy replace an existing file.
    const std::string path = dir.File("input.mp4");
    fs::copy_file(Clip(), path, fs::copy_options::overwrite_existing);
    return path;
}

std::vector<std::string> Files(const fs::path& dir) {
    std::vector<std::string> names;
    // Only bare file names are kept, in the order the directory yields them. Comparing the result
    // to a list is therefore safe only when at most one name is expected.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

using Operation = std::function<int(MCTaskRunner&, const fhtest::TempDir&)>;

// Three copies of the same clip are joined into a file inside the test's folder, which the stop
// test then expects to find empty.
int MergeThree(MCTaskRunner& runner, const fhtest::TempDir& dir) {
    return runner.Merge({Clip(), Clip(), Clip()}, dir.File("joined.mp4"), Param());
}

int SplitInTwo(MCTaskRunner& runner, const fhtest::TempDir& dir) {
    MCConvertParam param = Param();
    // The one-second clip is cut into two halves, [0, 500000) and [500000, 1000000).
    param.cutRanges = {{0, kSecond / 2}, {kSecond / 2, kSecond}};
    // The output is the folder itself. The three nulls leave the extension, the user data and the
    // naming callback unset; the naming test in the segment tests fills these with "mkv", a
    // counter and a function.
    return runner.Segment(Clip(), dir.path().string(), nullptr, nullptr, nullptr, param);
}

MCConvertParam TitleParam(const std::string& title) {
    MCConvertParam param = Param();
    param.titlePath = title;
    // The title starts half a second in and runs for a second.
    param.titleStart = kSecond / 2;
    param.titleOffset = kSecond;
    return param;
}

int PutTitle(MCTaskRunner& runner, const fhtest::TempDir& dir) {
    return runner.TitlePage(Clip(), dir.File("titled.mp4"),
                            TitleParam(fhtest::MediaPath("bars_160x120_1s.mp4")));
}

// ---- a stop in the middle ---------------------------------------------------

class StoppingListener final : public IProgressHandler {
public:
    explicit StoppingListener(MCTaskRunner& runner) : runner_(runner) {}
    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return false; }
    // Returns false even when stopping, so the stop reaches the runner only through Stop(). The
    // first report with some bytes done triggers it, which guarantees the run is stopped after it
    // has begun writing.
    bool OnProgress(const std::wstring&, int64_t done, int64_t) override {
        // Once something has been written.
        if (done > 0) runner_.Stop();
        return false;
    }
    void OnMergeStep(int, int) override {}

private:
    MCTaskRunner& runner_;
};

struct StopCase {
    const char* name;
    Operation run;
};

std::ostream& operator<<(std::ostream& out, const StopCase& c) {
    return out << c.name;
}

class RunnerStopTest : public ::testing::TestWithParam<StopCase> {};

// The stop has to surface in three places: the return value, the last error, and a folder left
// empty, with no partial output and no leftover files.
TEST_P(RunnerStopTest, StoppedRunLeavesNoOutput) {
    fhtest::TempDir dir;
    MCTaskRunner runner;
    StoppingListener listener(runner);
    runner.SetListener(&listener);
    EXPECT_EQ(GetParam().run(runner, dir), AVERROR_EXIT);
    EXPECT_EQ(runner.GetLastError().code, AVERROR_EXIT);
    EXPECT_TRUE(Files(dir.path()).empty());
}

// Each case is named after its StopCase, giving test names like
// Operations/RunnerStopTest.StoppedRunLeavesNoOutput/Merge.
INSTANTIATE_TEST_SUITE_P(Operations, RunnerStopTest,
                         ::testing::Values(StopCase{"Merge", MergeThree},
                                           StopCase{"Segment", SplitInTwo},
                                           StopCase{"TitlePage", PutTitle}),
                         [](const ::testing::TestParamInfo<StopCase>& param) {
                             return std::string(param.param.name);
                         });

// ---- bad arguments and unreadable inputs ------------------------------------

struct FailureCase {
    const char* name;
    Operation run;
    // This is an exact code, or kAnyFailure.
    int expected;  // a code, or kAnyFailure
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

class RunnerFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RunnerFailureTest, FailsClearlyAndWritesNothing) {
    const FailureCase& c = GetParam();
    fhtest::TempDir dir;
    // The input copy is made before the operation runs, so every case has a real file that a wrong
    // output path could clobber. Its bytes are kept to compare afterwards.
    const std::string input = ClipCopy(dir);
    const std::string before = Contents(input);

    MCTaskRunner runner;
    const int result = c.run(runner, dir);
    // For kAnyFailure only the sign is checked; every other case must match its code exactly,
    // including the 0 that MergeNothing expects.
    if (c.expected == kAnyFailure) {
        EXPECT_LT(result, 0);
    } else {
        EXPECT_EQ(result, c.expected);
    }
    const MCError error = runner.GetLastError();
    // The last error must mirror the result even on success, where both are 0.
    EXPECT_EQ(error.code, result);
    // Only a failing run has to explain itself with a message and a place.
    if (result != 0) {
        EXPECT_FALSE(error.message.empty());
        EXPECT_FALSE(error.where.empty());
    }
    // Only the input copy may remain, which rules out both a partial output and a temporary file
    // left behind.
    EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"input.mp4"});
    EXPECT_EQ(Contents(input), before);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RunnerFailureTest,
    ::testing::Values(FailureCase{"MergeWithMissingInput",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      // The second input does not exist, so the merge must fail
                                      // before writing anything.
                                      return runner.Merge({Clip(), dir.File("missing.mp4")},
                                                          dir.File("joined.mp4"), Param());
                                  },
                                  kAnyFailure},
                      FailureCase{"MergeOntoItsOwnInput",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      // The output path is also the second input. The run must
                                      // refuse with EINVAL and leave input.mp4 byte for byte as it
                                      // was.
                                      return runner.Merge({Clip(), dir.File("input.mp4")},
                                                          dir.File("input.mp4"), Param());
                                  },
                                  AVERROR(EINVAL)},
                      FailureCase{"MergeShapedByNoInput",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      // The extra argument 1, given with a single input, is
                                      // expected to be refused with EINVAL.
                                      return runner.Merge({Clip()}, dir.File("joined.mp4"), Param(),
                                                          1);
                                  },
                                  AVERROR(EINVAL)},
                      // Nothing to join is nothing to do.
                      FailureCase{"MergeNothing",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      // An empty input list returns 0 and writes nothing, so the
                                      // message and the place of the error are not checked.
                                      return runner.Merge({}, dir.File("joined.mp4"), Param());
                                  },
                                  0},
                      FailureCase{"SegmentWithoutRanges",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      // Param() sets no cutRanges, so there is nothing to split.
                                      return runner.Segment(Clip(), dir.path().string(), nullptr,
                                                            nullptr, nullptr, Param());
                                  },
                                  AVERROR(EINVAL)},
                      FailureCase{"SegmentSameRangeTwice",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      MCConvertParam param = Param();
                                      // The same half-second range appears twice, which would
                                      // produce two outputs covering the same span.
                                      param.cutRanges = {{0, kSecond / 2}, {0, kSecond / 2}};
                                      return runner.Segment(Clip(), dir.path().string(), nullptr,
                                                            nullptr, nullptr, param);
                                  },
                                  AVERROR(EINVAL)},
                      FailureCase{"SegmentEndingBeforeItsStart",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      MCConvertParam param = Param();
                                      // This range starts at 1000000 and ends at 0.
                                      param.cutRanges = {{kSecond, 0}};
                                      return runner.Segment(Clip(), dir.path().string(), nullptr,
                                                            nullptr, nullptr, param);
                                  },
                                  AVERROR(EINVAL)},
                      FailureCase{"TitleFromMissingFile",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      // The title image does not exist, so only a negative result
                                      // is required, not a specific code.
                                      return runner.TitlePage(Clip(), dir.File("titled.mp4"),
                                                              TitleParam(dir.File("missing.png")));
                                  },
                                  kAnyFailure},
                      FailureCase{"TitleWithoutTitle",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      // An empty title path must be refused before any file is
                                      // opened.
                                      return runner.TitlePage(Clip(), dir.File("titled.mp4"),
                                                              TitleParam(""));
                                  },
                                  AVERROR(EINVAL)},
                      FailureCase{"TitleWrittenOverItsTitle",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      // The output is the title file itself, so the title would be
                                      // overwritten while it is being read.
                                      return runner.TitlePage(Clip(), dir.File("input.mp4"),
                                                              TitleParam(dir.File("input.mp4")));
                                  },
                                  AVERROR(EINVAL)},
                      FailureCase{"TitleOfNegativeLength",
                                  [](MCTaskRunner& runner, const fhtest::TempDir& dir) {
                                      // The title here is a real file, input.mp4, so the only
                                      // fault in this case is the length of -1000000.
                                      MCConvertParam param = TitleParam(dir.File("input.mp4"));
                                      param.titleOffset = -kSecond;
                                      return runner.TitlePage(Clip(), dir.File("titled.mp4"),
                                                              param);
                                  },
                                  AVERROR(EINVAL)}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace
