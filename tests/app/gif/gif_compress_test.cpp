/*
 * Tests the GIF compression path end to end against the real gifsicle and small shell scripts set
 * with SetGifsiclePath. TryGifCompress runs the optimiser for one source into an output reserved
 * as an empty file, and reports progress through an IProgressHandler whose answer can ask for a
 * stop. Outputs are compared byte for byte with what gifsicle writes when run directly with the
 * arguments BuildGifsicleArgs gives. Progress must never go back and must end at (1, 1) only on
 * success, and the process tests check that no child process is left. Further tests cover
 * GifsicleMain's refusals, address-space limit and error report, and the progress helpers.
 */
#include "app/gif/gif_compress.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "app/gif/gifsicle_runner.h"
#include "gif_bytes.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Utf8ToWide;
using platform::WideToUtf8;

// Records every progress report and its path under a lock, because in the side-by-side test
// several runs call one handler each from their own threads. `answer` receives the 1-based number
// of the report.
class RecordingHandler : public IProgressHandler {
public:
    // Called with the number of the report (from 1); true asks for a stop.
    std::function<bool(int)> answer;

    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return false; }
    // Returns what `answer` says, or false when it is unset; true asks the run to stop.
    bool OnProgress(const std::wstring& path, int64_t done, int64_t total) override {
        std::lock_guard lock(mutex);
        reports.emplace_back(done, total);
        paths.push_back(path);
        return answer ? answer(static_cast<int>(reports.size())) : false;
    }
    void OnMergeStep(int, int) override {}

    std::mutex mutex;
    std::vector<std::pair<int64_t, int64_t>> reports;
    std::vector<std::wstring> paths;
};

// True when the process has no child left, running or unreaped.
bool NoChildLeft() {
    // waitpid(-1, WNOHANG) fails with ECHILD only when no child exists. A finished child not yet
    // reaped makes it return that child's pid, and reaps it, so such a child also makes the check
    // fail.
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

class GifCompressTest : public ::testing::Test {
protected:
    // Makes the 64x48, 12 fps, one-second animation most tests use, and saves the optimiser path
    // that TearDown puts back.
    void SetUp() override {
        ASSERT_TRUE(giftest::MakeAnimatedGif(dir.File("anim.gif"), 64, 48, 12, 1.0));
        defaultPath = GetGifsiclePath();
    }
    // The optimiser path is global, so a test that points it at a script must not leave it set for
    // the next test.
    void TearDown() override { SetGifsiclePath(defaultPath); }

    // A bigger animation (100 frames, 320x240) on which gifsicle runs long
    // enough to be stopped and to report more than once.
    std::string BigGif() {
        const std::string path = dir.File("big.gif");
        EXPECT_TRUE(giftest::MakeAnimatedGif(path, 320, 240, 25, 4.0));
        return path;
    }

    GifSource Source(const std::string& path, int width = 64, int height = 48,
                     uint64_t frames = 12) {
        return {Utf8ToWide(path), width, height, frames};
    }

    static CompressParam Settings(int pixscale, int level) {
        CompressParam settings;
        settings.pixscale = pixscale;
        settings.compresslevel = level;
        settings.format = L"gif";
        return settings;
    }

    // The output gifsicle writes when run directly with the same arguments.
    std::string DirectOutput(const GifSource& source, const CompressParam& settings) {
        // Each call gets a new direct-N.gif file, so the outputs of earlier calls in the same test
        // are kept.
        const std::string out = dir.File("direct-" + std::to_string(direct++) + ".gif");
        const auto args = BuildGifsicleArgs(source, settings,
                                            ReadGifColourTableBits(WideToUtf8(source.sourcePath)),
                                            Utf8ToWide(out));
        // Returns whatever gifsicle wrote even when the exit check fails, so a failed direct run
        // shows up as a mismatch as well.
        EXPECT_EQ(giftest::RunProgram(defaultPath, args), 0);
        return giftest::ReadFile(out);
    }

    // Reserves the output as the job does: an empty file.
    std::string Reserve(const std::string& name) {
        const std::string path = dir.File(name);
        giftest::WriteFile(path, "");
        return path;
    }

    fhtest::TempDir dir;
    std::string defaultPath;
    int direct = 0;
};

// Every report but the last must be below 100 % and must not drop; the last must be exactly (1,
// 1). For example (3, 10), (5, 10), (1, 1) passes, while (5, 10), (3, 10), (1, 1) fails.
void ExpectMonotoneEndingAtOne(const RecordingHandler& handler) {
    ASSERT_FALSE(handler.reports.empty());
    EXPECT_EQ(handler.reports.back(), std::make_pair(int64_t{1}, int64_t{1}));
    double last = 0;
    for (size_t i = 0; i + 1 < handler.reports.size(); ++i) {
        const auto [done, total] = handler.reports[i];
        ASSERT_GT(total, 0);
        EXPECT_LT(done, total) << "100 % before the end, report " << i;
        const double share = static_cast<double>(done) / static_cast<double>(total);
        EXPECT_GE(share, last) << "progress went back at report " << i;
        last = share;
    }
}

TEST_F(GifCompressTest, OutputIsWhatGifsicleWritesItself) {
    struct Case {
        int pixscale;
        int level;
    };
    // Covers scales from 10 % to full size and levels from 0 to 85; level 0 and full size both
    // appear.
    for (const Case c : {Case{50, 85}, Case{100, 0}, Case{30, 65}, Case{10, 25}}) {
        SCOPED_TRACE(testing::Message() << "pixscale " << c.pixscale << " level " << c.level);
        const GifSource source = Source(dir.File("anim.gif"));
        const std::string out = Reserve("out.gif");
        RecordingHandler handler;
        // -5 is set beforehand so a result the call never writes would show.
        int result = -5;
        ASSERT_TRUE(TryGifCompress(&handler, source, Utf8ToWide(out), Settings(c.pixscale, c.level),
                                   &result));
        EXPECT_EQ(result, 0);
        const std::string bytes = giftest::ReadFile(out);
        EXPECT_EQ(bytes, DirectOutput(source, Settings(c.pixscale, c.level)));
        ExpectMonotoneEndingAtOne(handler);
        for (const std::wstring& path : handler.paths) {
            EXPECT_EQ(path, source.sourcePath);
        }
    }
}

TEST_F(GifCompressTest, HalfSizeGivesHalfTheScreen) {
    const std::string out = Reserve("out.gif");
    int result = -5;
    ASSERT_TRUE(TryGifCompress(nullptr, Source(dir.File("anim.gif")), Utf8ToWide(out),
                               Settings(50, 85), &result));
    ASSERT_EQ(result, 0);
    const std::string bytes = giftest::ReadFile(out);
    ASSERT_GE(bytes.size(), 13u);
    EXPECT_EQ(bytes.substr(0, 3), "GIF");
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // For 64x48 at 50 %, the logical screen width and height words at bytes 6–9, low byte first,
    // must read 32 and 24.
    EXPECT_EQ(byte(6) | byte(7) << 8, 32);  // logical screen
    EXPECT_EQ(byte(8) | byte(9) << 8, 24);
}

TEST_F(GifCompressTest, LongerRunReportsSeveralTimesWithoutGoingBack) {
    const std::string big = BigGif();
    const GifSource source = Source(big, 320, 240, 100);
    const std::string out = Reserve("out.gif");
    RecordingHandler handler;
    int result = -5;
    ASSERT_TRUE(TryGifCompress(&handler, source, Utf8ToWide(out), Settings(50, 65), &result));
    EXPECT_EQ(result, 0);
    ExpectMonotoneEndingAtOne(handler);
    // The 320x240, 100-frame source runs long enough to give at least two reports.
    EXPECT_GE(handler.reports.size(), 2u);
    EXPECT_EQ(giftest::ReadFile(out), DirectOutput(source, Settings(50, 65)));
}

TEST_F(GifCompressTest, NonAsciiNamesAreReadAndWritten) {
    const std::filesystem::path folder = dir.path() / "目录 ✓";
    std::filesystem::create_directory(folder);
    const std::string input = (folder / "-动画 ✓.gif").string();
    std::filesystem::copy_file(dir.File("anim.gif"), input);
    const std::string out = (folder / "输出 ✓ 😀.gif").string();
    giftest::WriteFile(out, "");
    const GifSource source = Source(input);
    int result = -5;
    ASSERT_TRUE(TryGifCompress(nullptr, source, Utf8ToWide(out), Settings(50, 85), &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(giftest::ReadFile(out), DirectOutput(source, Settings(50, 85)));
}

// The first run stops at its first report: the result is 1, no child is left, the reserved output
// stays empty, and the final (1, 1) never comes. A second run into the same output must then give
// the full direct output.
TEST_F(GifCompressTest, StopOnFirstReportEndsTheRunAndANewRunStartsFresh) {
    const std::string big = BigGif();
    const GifSource source = Source(big, 320, 240, 100);
    const std::string out = Reserve("out.gif");
    RecordingHandler stopper;
    stopper.answer = [](int) { return true; };
    int result = -5;
    ASSERT_TRUE(TryGifCompress(&stopper, source, Utf8ToWide(out), Settings(50, 85), &result));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(NoChildLeft());
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
    ASSERT_EQ(stopper.reports.size(), 1u);  // no (1, 1) after a stop

    RecordingHandler handler;
    ASSERT_TRUE(TryGifCompress(&handler, source, Utf8ToWide(out), Settings(50, 85), &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(giftest::ReadFile(out), DirectOutput(source, Settings(50, 85)));
}

// An optimiser that ignores SIGTERM: the stop has to fall back to SIGKILL.
TEST_F(GifCompressTest, StopKillsAnOptimiserThatIgnoresTerm) {
    const std::string fake = dir.File("stubborn gifsicle");
    giftest::WriteFile(fake, "#!/bin/sh\ntrap '' TERM\nexec sleep 30\n");
    ::chmod(fake.c_str(), 0755);
    SetGifsiclePath(fake);
    const std::string out = Reserve("out.gif");
    RecordingHandler handler;
    Clock::time_point stopAsked;
    // The stop is asked only at the second report, so it comes while the script is already
    // running.
    handler.answer = [&](int report) {
        if (report < 2) {
            return false;
        }
        stopAsked = Clock::now();
        return true;
    };
    int result = -5;
    ASSERT_TRUE(TryGifCompress(&handler, Source(dir.File("anim.gif")), Utf8ToWide(out),
                               Settings(50, 85), &result));
    // Measured from the stop answer to the return of TryGifCompress.
    const auto stopTook = Clock::now() - stopAsked;
    EXPECT_EQ(result, 1);
    // The optimiser sleeps 30 s and ignores SIGTERM: ending well before that means SIGKILL.
    EXPECT_LT(stopTook, std::chrono::seconds(10));
    EXPECT_TRUE(NoChildLeft());
}

// Every case must give result 1 with TryGifCompress still returning true, must never report (1,
// 1), and must leave no child.
TEST_F(GifCompressTest, FailuresGiveOneAndNeverReachTheEnd) {
    giftest::WriteFile(dir.File("text.gif"), "this is not a GIF at all\n");
    giftest::WriteFile(dir.File("empty.gif"), "");
    const std::string notExecutable = dir.File("plain-file");
    giftest::WriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
    struct Case {
        const char* name;
        std::string input;
        std::string program;  // empty: the real one
        bool reservedOutput;
    };
    const Case cases[] = {
        {"not a GIF", dir.File("text.gif"), "", true},
        {"empty file", dir.File("empty.gif"), "", true},
        {"missing input", dir.File("missing.gif"), "", true},
        {"relative input", "anim.gif", "", true},
        {"no output reserved", dir.File("anim.gif"), "", false},
        {"missing optimiser", dir.File("anim.gif"), dir.File("no/gifsicle"), true},
        {"optimiser not executable", dir.File("anim.gif"), notExecutable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty program in a case means the default optimiser saved in SetUp.
        SetGifsiclePath(c.program.empty() ? defaultPath : c.program);
        // Without a reserved output, the path given is empty.
        const std::wstring out = c.reservedOutput ? Utf8ToWide(Reserve("out.gif")) : L"";
        RecordingHandler handler;
        int result = -5;
        ASSERT_TRUE(TryGifCompress(&handler, Source(c.input), out, Settings(50, 85), &result));
        EXPECT_EQ(result, 1);
        for (const auto& report : handler.reports) {
            EXPECT_NE(report, std::make_pair(int64_t{1}, int64_t{1}));
        }
        EXPECT_TRUE(NoChildLeft());
    }
}

// Runs go side by side: each one holds at its first report until every run
// has reported, which only happens when all of them are in progress at once.
// A stop of one of them leaves the others alone.
TEST_F(GifCompressTest, RunsGoSideBySideAndStopOnlyTheirOwn) {
    constexpr int kRuns = 3;
    constexpr int kStopped = 1;
    std::mutex mutex;
    std::condition_variable changed;
    int reported = 0;
    bool waitedInVain = false;
    RecordingHandler handlers[kRuns];
    for (int i = 0; i < kRuns; ++i) {
        // At its first report each run counts itself and waits up to 60 s until all three have
        // counted, which only happens when all runs are in progress at once. Every report of run 1
        // then asks for a stop, and the other runs never do.
        handlers[i].answer = [&, i](int report) {
            if (report == 1) {
                std::unique_lock lock(mutex);
                ++reported;
                changed.notify_all();
                const auto allReported = [&] { return reported == kRuns; };
                // wait_for with a predicate returns false only when the time runs out with the
                // predicate still false.
                if (!changed.wait_for(lock, std::chrono::seconds(60), allReported)) {
                    waitedInVain = true;
                }
            }
            return i == kStopped;
        };
    }
    const GifSource source = Source(dir.File("anim.gif"));
    std::string outputs[kRuns];
    int results[kRuns] = {-5, -5, -5};
    bool ran[kRuns] = {};
    std::vector<std::thread> workers;
    for (int i = 0; i < kRuns; ++i) {
        outputs[i] = Reserve("out-" + std::to_string(i) + ".gif");
        // Each thread writes only its own slots of `ran` and `results`, and join orders those
        // writes before the checks.
        workers.emplace_back([&, i] {
            ran[i] = TryGifCompress(&handlers[i], source, Utf8ToWide(outputs[i]), Settings(50, 85),
                                    &results[i]);
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_FALSE(waitedInVain) << "a run waited for the others to start: runs did not overlap";
    const std::string expected = DirectOutput(source, Settings(50, 85));
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ran[i]);
        if (i == kStopped) {
            EXPECT_EQ(results[i], 1);
        } else {
            EXPECT_EQ(results[i], 0);
            EXPECT_EQ(giftest::ReadFile(outputs[i]), expected);
            ExpectMonotoneEndingAtOne(handlers[i]);
        }
    }
    EXPECT_TRUE(NoChildLeft());
}

TEST(GifsicleMain, RefusesUnusableCommandLines) {
    // The refusals are: no arguments, kGifsicleMaxArgs + 1 arguments, an argument with an embedded
    // NUL, and an unknown option.
    EXPECT_EQ(GifsicleMain(nullptr, nullptr, {}), 1);
    std::vector<std::string> tooMany(kGifsicleMaxArgs + 1, "--no-warnings");
    tooMany[0] = "gifsicle";
    EXPECT_EQ(GifsicleMain(nullptr, nullptr, tooMany), 1);
    // The explicit length of 4 keeps the NUL inside the string, which a C string argument cannot
    // carry.
    EXPECT_EQ(GifsicleMain(nullptr, nullptr, {"gifsicle", std::string("/a\0b", 4)}), 1);
    EXPECT_EQ(GifsicleMain(nullptr, nullptr, {"gifsicle", "--no-such-option"}), 1);
}

// The optimiser runs within its address-space limit: a huge allocation
// fails in the child instead of taking the desktop's memory.
TEST_F(GifCompressTest, OptimiserRunsWithinItsAddressSpace) {
    const std::string fake = dir.File("limit-telling gifsicle");
    // The script prints its soft address-space limit, which sh gives in KiB, and the test reads
    // that number back from `out`.
    giftest::WriteFile(fake, "#!/bin/sh\nulimit -S -v\n");
    ::chmod(fake.c_str(), 0755);
    SetGifsiclePath(fake);
    const std::string out = Reserve("limit.txt");
    ASSERT_EQ(GifsicleMain(nullptr, nullptr, {"gifsicle"}, 0, out), 0);
    rlimit ours{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &ours), 0);
    // The child's limit is the smaller of this process's limit and kGifsicleAddressSpace; it is
    // held in bytes, so it is divided by 1024 to match the script's figure.
    const uint64_t expected = std::min<uint64_t>(ours.rlim_cur, kGifsicleAddressSpace);
    EXPECT_EQ(giftest::ReadFile(out), std::to_string(expected / 1024) + "\n");
}

TEST(GifProgressThunk, PassesTheTextAndTheStopAnswer) {
    // A null context and a context without a handler both answer 0, meaning go on.
    EXPECT_EQ(GifProgressThunk(nullptr, 1, 2), 0);
    GifProgressCtx empty;
    EXPECT_EQ(GifProgressThunk(&empty, 1, 2), 0);
    RecordingHandler handler;
    handler.answer = [](int report) { return report == 2; };
    GifProgressCtx ctx{&handler, L"/in/视频.gif"};
    // The answer asks for a stop at the second report only, so the first call gives 0 and the
    // second gives 1, and both reports and the path get through.
    EXPECT_EQ(GifProgressThunk(&ctx, 3, 1000), 0);
    EXPECT_EQ(GifProgressThunk(&ctx, 4, 1000), 1);
    ASSERT_EQ(handler.reports.size(), 2u);
    EXPECT_EQ(handler.reports[1], std::make_pair(int64_t{4}, int64_t{1000}));
    EXPECT_EQ(handler.paths[1], L"/in/视频.gif");
}

TEST(GifProgressEstimate, RisesAndStaysBelowTheEnd) {
    // For each expected length, including zero, the estimate is sampled every 0.05 s up to 200 s.
    // It must never fall, must stay below kGifEstimateCeiling, and must end above 90 % of it.
    for (const double expected : {0.0, 0.3, 5.0}) {
        uint64_t last = 0;
        for (double t = 0; t < 200; t += 0.05) {
            const uint64_t value = GifProgressEstimate(t, expected);
            EXPECT_GE(value, last);
            EXPECT_LT(value, kGifEstimateCeiling);
            last = value;
        }
        EXPECT_GT(last, kGifEstimateCeiling * 9 / 10);
    }
}

}  // namespace

// gifsicle never checks its own writes: the entry writes the output and
// names the failure; gifsicle's complaint about its input is kept apart.
TEST_F(GifCompressTest, WriteAndReadErrorsAreReportedApart) {
    const std::string whole = giftest::ReadFile(dir.File("anim.gif"));
    // The first half of a valid animation gives a source that ends in the middle of its data.
    giftest::WriteFile(dir.File("cut.gif"), whole.substr(0, whole.size() / 2));
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        int result;
        int writeError;
        bool readError;
    };
    // /dev/full fails every write with ENOSPC and a missing folder fails the open with ENOENT; the
    // cut source sets readError without any write error.
    const Case cases[] = {
        {"whole", dir.File("anim.gif"), dir.File("whole.gif"), 0, 0, false},
        {"disk full", dir.File("anim.gif"), "/dev/full", 1, ENOSPC, false},
        {"folder gone", dir.File("anim.gif"), dir.File("gone/out.gif"), 1, ENOENT, false},
        {"cut source", dir.File("cut.gif"), dir.File("out.gif"), 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "-o -" sends gifsicle's output to standard output, and GifsicleMain writes it to the
        // path given after the 0.
        const std::vector<std::string> args = {"gifsicle", c.input, "-O3", "-o", "-"};
        EXPECT_EQ(GifsicleMain(nullptr, nullptr, args, 0, c.output), c.result);
        const GifsicleReport report = TakeGifsicleReport();
        EXPECT_EQ(report.writeError, c.writeError);
        EXPECT_EQ(report.readError, c.readError);
        EXPECT_EQ(report.message.empty(), c.result == 0) << report.message;
        // Taking the report a second time gives an empty message.
        EXPECT_TRUE(TakeGifsicleReport().message.empty()) << "a report is taken once";
        EXPECT_TRUE(NoChildLeft());
    }
    // The relayed file is exactly what gifsicle writes itself.
    const std::vector<std::string> direct = {"gifsicle", dir.File("anim.gif"), "-O3", "-o",
                                             dir.File("direct.gif")};
    ASSERT_EQ(giftest::RunProgram(defaultPath, direct), 0);
    // The relayed whole.gif must match, byte for byte, the file gifsicle writes itself.
    EXPECT_EQ(giftest::ReadFile(dir.File("whole.gif")), giftest::ReadFile(dir.File("direct.gif")));
}
