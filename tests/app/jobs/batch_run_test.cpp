// The headless batch driver as a user runs it: a separate process, stopped
// by signals and killed outright.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/intake/folder_walk.h"
#include "app/output/pending_output.h"
#include "engine/e2e_support.h"
#include "job_test_support.h"
#include "platform/unique_fd.h"
#include "support/child_process.h"
#include "support/deep_tree.h"
#include "support/poll_until.h"
#include "support/program_log.h"
#include "support/silent_share.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using jobtest::RunBatchRun;
using jobtest::SpawnBatchRun;
using jobtest::WaitStatus;

std::string BatchRunPath() {
    const char* path = std::getenv("FH_BATCH_RUN");
    return path != nullptr ? path : "";
}

// True when the file opens as media and gives at least one packet.
bool Plays(const fs::path& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        raw, [](AVFormatContext* context) { avformat_close_input(&context); });
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    const bool read = av_read_frame(input.get(), packet) >= 0;
    av_packet_free(&packet);
    return read;
}

// Waits until a job of the child has written into a work file in `dir`:
// another process's files give no event to wait on.
bool WaitForWork(const fs::path& dir) {
    return fhtest::PollUntil(
        [&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(dir, error)) {
                if (IsWorkFileName(entry.path().filename().string()) &&
                    entry.file_size(error) > 4096) {
                    return true;
                }
            }
            return false;
        },
        60s);
}

TEST(BatchRunOptionsTest, ValuesOutsideTheProgramsLimitsAreRefused) {
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    const fs::path log = dir.path() / "log.txt";
    const std::string input = fhtest::MediaPath("animated.gif");
    const std::vector<std::vector<std::string>> refused = {
        {"--level", "5"},
        {"--level", "101"},
        {"--level", "0"},
        {"--pixscale", "0"},
        {"--pixscale", "101"},
        {"--cmode", "3"},
        {"--jobs", "0"},
        {"--jobs", "4"},
        {"--hw", "2"},
        {"--subdir", "-1"},
        {"--keep-format", "7"},
        {"--level", "3x"},
        {"--level", "99999999999"},
    };
    for (std::vector<std::string> arguments : refused) {
        const std::string option = arguments[0] + " " + arguments[1];
        arguments.insert(arguments.end(), {"--out", dir.File("out"), input});
        EXPECT_EQ(RunBatchRun(arguments, log), 2) << option;
        EXPECT_NE(jobtest::ReadFile(log.string() + ".err").find(arguments[0]), std::string::npos)
            << option;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

TEST(BatchRunOptionsTest, AFreshProfileGetsTheProgramsValidatedSettings) {
    fhtest::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    const fs::path cwd = home.path() / "cwd";
    fs::create_directories(cwd);
    const fs::path log = home.path() / "log.txt";
    ASSERT_EQ(RunBatchRun({"--session", "gif", fhtest::MediaPath("animated.gif")}, log, cwd), 0)
        << jobtest::ReadFile(log.string()) << jobtest::ReadFile(log.string() + ".err");

    // Written where the program would write it, at the source's size.
    EXPECT_TRUE(fs::is_empty(cwd));
    const std::string printed = jobtest::ReadFile(log.string());
    const size_t at = printed.find(" out=");
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string output = printed.substr(at + 5, printed.find(" error=", at) - at - 5);
    EXPECT_EQ(output.rfind(home.path().string(), 0), 0u) << output;
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(avformat_open_input(&raw, output.c_str(), nullptr, nullptr), 0) << output;
    avformat_find_stream_info(raw, nullptr);
    EXPECT_EQ(raw->streams[0]->codecpar->width, 160);
    EXPECT_EQ(raw->streams[0]->codecpar->height, 120);
    avformat_close_input(&raw);
    bool configMade = false;
    for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
        configMade = configMade || entry.path().filename() == "config.ini";
    }
    EXPECT_TRUE(configMade);
}

TEST(BatchRunOptionsTest, OneLinePerRowWhateverTheNames) {
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), in / "line\nend\ttab.mp4");
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), in / "--dashes.mp4");
    const std::string damaged = (in / "damaged.mkv").string();
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=10:"
        "duration=1 -c:v libx264 -preset ultrafast '" +
        damaged + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    jobtest::WipeClusters(damaged);
    const fs::path log = dir.path() / "log.txt";
    EXPECT_EQ(RunBatchRun({"--out", dir.File("out"), "--subdir", "0", "--",
                           (in / "line\nend\ttab.mp4").string(), damaged, "--dashes.mp4"},
                          log, in),
              1);

    const std::string printed = jobtest::ReadFile(log.string());
    std::vector<std::string> lines;
    for (size_t start = 0, end = 0; start < printed.size(); start = end + 1) {
        end = printed.find('\n', start);
        lines.push_back(printed.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 4u) << printed;
    EXPECT_NE(lines[0].find("src=" + in.string() + "/line\\nend\\ttab.mp4 out=" + dir.File("out") +
                            "/line\\nend\\ttab.mp4 error="),
              std::string::npos)
        << lines[0];
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "line\nend\ttab.mp4"));
    EXPECT_NE(lines[1].find("state=12 "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find("progress=100"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" out= error="), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("/--dashes.mp4 out="), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "finished=3 succeeded=2 failed=1 cancelled=0");

    ASSERT_EQ(RunBatchRun({"--help"}, log), 0);
    EXPECT_EQ(jobtest::ReadFile(log.string()).rfind("usage: batch_run", 0), 0u);
}

// The sources a run's report names, in its order.
std::vector<std::string> ReportedSources(const std::string& report) {
    std::vector<std::string> sources;
    for (size_t at = report.find("src="); at != std::string::npos;
         at = report.find("src=", at + 1)) {
        const size_t end = report.find(" out=", at);
        sources.push_back(report.substr(at + 4, end - at - 4));
    }
    return sources;
}

// Wherever the outputs go (into the walked folder itself, a folder inside
// it, next to the sources), each run takes the same sources, never the
// outputs of the runs before.
TEST(BatchRunWalkTest, RepeatedRunsNeverTakeTheirOwnOutputs) {
    jobtest::UseTemporaryDataHome();
    struct Case {
        const char* label;
        std::vector<std::string> outputOptions;  // "D" stands for the walked folder
    };
    const Case cases[] = {
        {"the walked folder itself", {"--out", "D", "--subdir", "0"}},
        {"a folder inside", {"--out", "D/converted", "--subdir", "0"}},
        {"a sub-folder holding a source", {"--out", "D/s", "--subdir", "0"}},
        {"the product folder inside", {"--out", "D", "--subdir", "1"}},
        {"next to the sources", {"--next-to-source", "--subdir", "0"}},
        {"product folders next to the sources", {"--next-to-source", "--subdir", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fhtest::TempDir dir;
        const fs::path walked = dir.path() / "D";
        fs::create_directories(walked / "s");
        fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), walked / "a.mp4");
        fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), walked / "s" / "b.mp4");
        std::vector<std::string> arguments;
        for (const std::string& option : c.outputOptions) {
            arguments.push_back(option.rfind("D", 0) == 0 ? (dir.path() / option).string()
                                                          : option);
        }
        arguments.push_back(walked.string());
        const std::vector<std::string> expected = {dir.File("D/a.mp4"), dir.File("D/s/b.mp4")};
        const fs::path log = dir.path() / "log.txt";
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            EXPECT_EQ(RunBatchRun(arguments, log), 0) << jobtest::ReadFile(log.string() + ".err");
            EXPECT_EQ(ReportedSources(jobtest::ReadFile(log.string())), expected);
        }
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(walked)) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        EXPECT_EQ(files, 2u + 6u) << "two sources and three runs of their outputs";
    }
}

// The outputs of a run stay outputs when their disk comes back under another
// device with its files numbered afresh (a copy on another file system that
// keeps the times stands in for it), and whatever takes the record's place
// never switches the record off.
TEST(BatchRunWalkTest, OutputsStayKnownOnADiskThatCameBackAndPastAFolderInTheRecordsPlace) {
    jobtest::UseTemporaryDataHome();
    const fs::path recordPath =
        fs::path(std::getenv("XDG_DATA_HOME")) / "FHVideoCompressor" / "outputs.list";
    const fhtest::TempDir otherDisk("/dev/shm");
    fhtest::TempDir dir;
    const fs::path walked = dir.path() / "D";
    fs::create_directories(walked / "s");
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), walked / "a.mp4");
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), walked / "s" / "b.mp4");
    const fs::path log = dir.path() / "log.txt";
    const auto run = [&log](const fs::path& folder) {
        EXPECT_EQ(RunBatchRun({"--out", folder.string(), "--subdir", "0", folder.string()}, log), 0)
            << jobtest::ReadFile(log.string() + ".err");
        return ReportedSources(jobtest::ReadFile(log.string()));
    };
    EXPECT_EQ(run(walked), (std::vector<std::string>{dir.File("D/a.mp4"), dir.File("D/s/b.mp4")}));

    const fs::path cameBack = otherDisk.path() / "D";
    ASSERT_EQ(std::system(("cp -a '" + walked.string() + "' '" + cameBack.string() + "'").c_str()),
              0);
    ASSERT_NE(fs::status(cameBack).type(), fs::file_type::not_found);
    const std::vector<std::string> sources = {(cameBack / "a.mp4").string(),
                                              (cameBack / "s/b.mp4").string()};
    EXPECT_EQ(run(cameBack), sources);

    const fs::path fresh = dir.path() / "E";
    fs::create_directories(fresh / "s");
    fs::copy_file(walked / "a.mp4", fresh / "a.mp4");
    fs::copy_file(walked / "s" / "b.mp4", fresh / "s" / "b.mp4");
    fs::remove_all(recordPath);
    fs::create_directory(recordPath);
    for (int again = 1; again <= 3; ++again) {
        SCOPED_TRACE(again);
        EXPECT_EQ(run(fresh),
                  (std::vector<std::string>{dir.File("E/a.mp4"), dir.File("E/s/b.mp4")}));
    }
}

// A folder with a link into the kernel's files takes its own clip only; a
// walk past the window's question tells its count and goes on.
TEST(BatchRunWalkTest, StaysOnTheUsersFilesAndTellsTheCountOfALargeWalk) {
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    const fs::path walked = dir.path() / "D";
    fs::create_directories(walked / "many");
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), walked / "a.mp4");
    fs::create_directory_symlink("/proc", walked / "system");
    for (size_t i = 0; i < kWalkQuestionFiles; ++i) {
        // A named number: GCC 12 at -O3 warns falsely (-Wrestrict) on a
        // literal + a temporary string.
        const std::string number = std::to_string(i);
        std::ofstream(walked / "many" / ("f" + number + ".txt"));
    }
    const fs::path log = dir.path() / "log.txt";
    EXPECT_EQ(RunBatchRun({"--analyse-only", walked.string()}, log), 1);
    EXPECT_EQ(jobtest::ReadFile(log.string()).rfind("analysed=1 skipped=10000 ", 0), 0u)
        << jobtest::ReadFile(log.string());
    const std::string errors = jobtest::ReadFile(log.string() + ".err");
    EXPECT_NE(errors.find("batch_run: 10001 files found in the folders (more than 10000)\n"),
              std::string::npos);
    EXPECT_EQ(errors.find("/proc"), std::string::npos);
}

// A clip in a folder deeper than the longest path the system takes is
// skipped by name, with the system's words for it, and counts against the
// run.
TEST(BatchRunWalkTest, AClipPastTheLongestPathIsSkippedByName) {
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    const fs::path walked = dir.path() / "D";
    fs::create_directories(walked);
    const fhtest::DeepTree deep(walked);
    const fs::path log = dir.path() / "log.txt";
    EXPECT_EQ(RunBatchRun({"--analyse-only", walked.string()}, log), 1);
    EXPECT_EQ(jobtest::ReadFile(log.string()).rfind("analysed=0 skipped=1 ", 0), 0u)
        << jobtest::ReadFile(log.string());
    const std::string errors = jobtest::ReadFile(log.string() + ".err");
    EXPECT_NE(errors.find("skipped (File name too long): " + deep.FirstTooLong() + "\n"),
              std::string::npos)
        << errors;
}

// A small disk (about 20 MiB free) with a clip of 0.8 s and one of 2 s,
// outputs next to their sources: both are written there. Each asks for twice
// its own estimate and a few MiB; the clip under a second is estimated by its
// part second, not taken for one without an estimate, which asks for 1 GiB.
TEST(BatchRunSmallDiskTest, ShortClipsAreWrittenNextToTheirSourcesOnASmallDisk) {
    ASSERT_FALSE(BatchRunPath().empty());
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    const e2e::TmpfsMount disk(dir.File("stick"), "size=21m", false);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs CAP_SYS_ADMIN";
    const fs::path stick = disk.path();
    for (const char* seconds : {"0.8", "2"}) {
        const std::string command =
            std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=") +
            seconds + " -f lavfi -i sine=duration=" + seconds +
            " -c:v libx264 -preset ultrafast -c:a aac '" + (stick / seconds).string() + ".mp4'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    struct statvfs space {};
    ASSERT_EQ(::statvfs(stick.c_str(), &space), 0);
    const uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    ASSERT_GT(free, uint64_t{20} << 20);
    ASSERT_LT(free, uint64_t{24} << 20);

    const fs::path log = dir.path() / "log.txt";
    EXPECT_EQ(RunBatchRun({"--next-to-source", "--subdir", "0", "--", (stick / "0.8.mp4").string(),
                           (stick / "2.mp4").string()},
                          log),
              0)
        << jobtest::ReadFile(log.string()) << jobtest::ReadFile(log.string() + ".err");
    const std::string printed = jobtest::ReadFile(log.string());
    EXPECT_NE(printed.find("finished=2 succeeded=2 failed=0"), std::string::npos) << printed;
    for (const char* output : {"0.8(1).mp4", "2(1).mp4"}) {
        EXPECT_TRUE(Plays(stick / output)) << output << "\n" << printed;
    }
}

// The data folder's "cache" at the end of a run: a link in its place (the
// cache moved to another disk) stays with everything it names; the
// program's own folder loses the work copies a killed run left there.
TEST(BatchRunWorkFolderTest, TheEndOfARunRemovesOnlyTheProgramsOwnFiles) {
    struct Case {
        const char* what;
        const char* linkTarget;  // under the user's home; null: a real folder
    };
    for (const Case& c : {Case{"a link to a folder of the user's", "Videos"},
                          Case{"a link to a user's file", "Videos/holiday.mp4"},
                          Case{"the program's own folder", nullptr}}) {
        SCOPED_TRACE(c.what);
        fhtest::TempDir home;
        const fhtest::ScopedEnv homeEnv("HOME", home.path().string());
        const fhtest::ScopedEnv dataEnv("XDG_DATA_HOME", home.File("data"));
        const fhtest::ScopedEnv configEnv("XDG_CONFIG_HOME", home.File("config"));
        const fs::path videos = home.path() / "Videos";
        fs::create_directories(videos);
        jobtest::WriteFile((videos / "holiday.mp4").string(), "clip");
        jobtest::WriteFile((videos / "notes.txt").string(), "notes");
        const fs::path cache = home.path() / "data/FHVideoCompressor/cache";
        fs::create_directories(cache.parent_path());
        if (c.linkTarget != nullptr) {
            fs::create_symlink(home.path() / c.linkTarget, cache);
        } else {
            fs::create_directory(cache);
            jobtest::WriteFile((cache / "temp.analy").string(), "work copy");
            jobtest::WriteFile((cache / "temp(1).analy").string(), "work copy");
        }

        const fs::path log = home.path() / "log.txt";
        ASSERT_EQ(RunBatchRun({"--session", "gif", "--out", home.File("out"),
                               fhtest::MediaPath("animated.gif")},
                              log),
                  0)
            << jobtest::ReadFile(log.string() + ".err");

        EXPECT_EQ(jobtest::ReadFile((videos / "holiday.mp4").string()), "clip");
        EXPECT_EQ(jobtest::ReadFile((videos / "notes.txt").string()), "notes");
        if (c.linkTarget != nullptr) {
            EXPECT_EQ(fs::read_symlink(cache), home.path() / c.linkTarget);
            EXPECT_NE(fhtest::ProgramLogText(home.File("data"))
                          .find("DeleteFolderFiles: " + cache.string() + " left as it is"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(cache)));
            EXPECT_TRUE(fs::is_empty(cache));
        }
    }
}

class BatchRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        jobtest::UseTemporaryDataHome();
        av_log_set_level(AV_LOG_QUIET);
    }

    void SetUp() override {
        ASSERT_FALSE(BatchRunPath().empty());
        fs::create_directories(in_);
        // Long enough that a signal always finds the jobs running.
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=30:duration=40 "
            "-f lavfi -i sine=duration=40 -c:v libx264 -preset ultrafast -c:a aac '" +
            (in_ / "a.mp4").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::copy_file(in_ / "a.mp4", in_ / "b.mp4");
        source_ = jobtest::ReadFile((in_ / "a.mp4").string());
    }

    fhtest::TempDir dir_;
    fs::path in_ = dir_.path() / "in";
    std::string source_;
};

TEST_F(BatchRunTest, NoHalfFileUnderARealNameAfterAStopOrAKill) {
    struct Case {
        int signal;
        bool stopsCleanly;
        const char* cmode;
    };
    // At the slowest mode the stopped encoders are still closing when the
    // driver exits.
    for (const Case& c :
         {Case{SIGTERM, true, "0"}, Case{SIGINT, true, "0"}, Case{SIGHUP, true, "0"},
          Case{SIGTERM, true, "2"}, Case{SIGKILL, false, "0"}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " cmode " + c.cmode);
        const fs::path out = dir_.path() / ("out" + std::to_string(c.signal) + "-" + c.cmode);
        fs::create_directories(out);
        const fs::path log = dir_.path() / "log.txt";
        const pid_t pid = SpawnBatchRun({"--out", out.string(), "--subdir", "0", "--jobs", "2",
                                         "--cmode", c.cmode, in_.string()},
                                        log);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForWork(out));
        ASSERT_EQ(kill(pid, c.signal), 0);
        const int status = WaitStatus(pid);

        if (c.stopsCleanly) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            const std::string printed = jobtest::ReadFile(log.string());
            EXPECT_NE(printed.find("cancelled=2"), std::string::npos)
                << printed << jobtest::ReadFile(log.string() + ".err");
            EXPECT_TRUE(fs::is_empty(out));
        }
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(IsWorkFileName(name) || Plays(entry.path())) << name;
        }
    }

    // The next run in the folder of the killed one takes the real name and
    // clears what the killed run left, once nothing changed it for minutes
    // (until then it may be a live job's of another computer).
    const fs::path killed = dir_.path() / ("out" + std::to_string(SIGKILL) + "-0");
    for (const auto& entry : fs::directory_iterator(killed)) {
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - 11min);
    }
    const fs::path shortIn = dir_.path() / "short";
    fs::create_directories(shortIn);
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), shortIn / "a.mp4");
    const pid_t pid = SpawnBatchRun({"--out", killed.string(), "--subdir", "0", shortIn.string()},
                                    dir_.path() / "log.txt");
    ASSERT_GT(pid, 0);
    const int status = WaitStatus(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(killed)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"a.mp4"});
    EXPECT_TRUE(Plays(killed / "a.mp4"));

    EXPECT_EQ(jobtest::ReadFile((in_ / "a.mp4").string()), source_);
    EXPECT_EQ(jobtest::ReadFile((in_ / "b.mp4").string()), source_);
}

// Whether `signal` waits in the process's queue: sent and not yet taken (a
// signal the process ignores never waits; one it blocks waits for its watch).
bool Pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("ShdPnd:", 0) == 0) {
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1U) != 0;
        }
    }
    return false;
}

// The reader of the report going while the jobs run (`batch_run ... | head
// -1`, `2>&1 | head -1`, a socket's peer gone) stops the run as a signal
// does: it ends with 1, every job stopped, no work file and no output left.
// A pipe without its reader tells it by POLLERR, a socket by POLLHUP.
TEST_F(BatchRunTest, AReportReaderThatGoesStopsTheRunAndLeavesNothingBehind) {
    const std::string log = "'" + (dir_.path() / "log.txt").string() + "'";
    struct Case {
        const char* what;
        std::string redirect;  // after the shell's exec line
        bool socket;           // standard output a socket, else the captured pipe
    };
    const Case cases[] = {
        {"standard output and error, one pipe", " 2>&1", false},
        {"standard output, a pipe", " 2>" + log, false},
        {"standard error, a pipe", " 2>&1 >" + log, false},
        {"standard output, a socket", " 2>" + log, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir_.path() / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        // The child's end stays open in it alone.
        int sockets[2] = {-1, -1};
        if (c.socket) {
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
            ASSERT_EQ(::fcntl(sockets[0], F_SETFD, FD_CLOEXEC), 0);
        }
        const platform::UniqueFd reader(sockets[0]);
        platform::UniqueFd childEnd(sockets[1]);
        const std::string socket =
            c.socket ? " >&" + std::to_string(sockets[1]) + " " + std::to_string(sockets[1]) + ">&-"
                     : "";
        fhtest::ChildProcess run(
            {"/bin/sh", "-c", "exec \"$0\" \"$@\"" + c.redirect + socket, BatchRunPath(),
             "--report-jobs", "--out", out.string(), "--subdir", "0", "--jobs", "2", in_.string()},
            {.captureOutput = !c.socket});
        ASSERT_TRUE(run.Started());
        childEnd.Reset();
        ASSERT_TRUE(WaitForWork(out));
        if (c.socket) {
            // Read nothing more of it: the child's first report lines stay unread.
            ::shutdown(reader.Get(), SHUT_RDWR);
        } else {
            run.CloseOutput();
        }

        const std::optional<int> status = run.WaitStatus(fhtest::Scaled(60s));
        ASSERT_TRUE(status.has_value()) << "still running after its reader went";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_TRUE(fs::is_empty(out));
        EXPECT_EQ(jobtest::ReadFile((in_ / "a.mp4").string()), source_);
    }
}

// A report that cannot be written (standard output on a full disk) is no
// success, though every job was.
TEST(BatchRunReportTest, AReportThatCannotBeWrittenEndsWithOne) {
    ASSERT_FALSE(BatchRunPath().empty());
    jobtest::UseTemporaryDataHome();
    const fhtest::TempDir dir;
    const fs::path in = dir.path() / "in";
    const fs::path out = dir.path() / "out";
    fs::create_directories(in);
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), in / "a.mp4");
    const fs::path errors = dir.path() / "errors.txt";
    fhtest::ChildProcess run({BatchRunPath(), "--out", out.string(), "--subdir", "0", in.string()},
                             {.errorFile = errors.string(), .outputFile = "/dev/full"});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.WaitExit(fhtest::Scaled(120s)), 1) << jobtest::ReadFile(errors.string());
    EXPECT_TRUE(Plays(out / "a.mp4")) << "the batch itself did not succeed";
}

// A user without a home folder (HOME names one that does not exist) who
// names an output folder inside it: nothing is made there, not the home,
// and the run says why it wrote nothing.
TEST(BatchRunOptionsTest, AnOutputFolderInAHomeThatDoesNotExistIsNotMade) {
    ASSERT_FALSE(BatchRunPath().empty());
    const fhtest::TempDir dir;
    const fs::path missing = dir.path() / "nonexistent";
    const fs::path in = dir.path() / "in";
    fs::create_directories(in);
    fs::copy_file(fhtest::MediaPath("row_160x120_30fps.mp4"), in / "a.mp4");
    const fs::path log = dir.path() / "log.txt";
    const fs::path errors = dir.path() / "errors.txt";
    fhtest::ChildProcess run(
        {BatchRunPath(), "--out", (missing / "Videos" / "out").string(), "--subdir", "0",
         in.string()},
        {.env = {"HOME=" + missing.string(), "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"},
         .errorFile = errors.string(),
         .outputFile = log.string()});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.WaitExit(fhtest::Scaled(120s)), 1);
    EXPECT_FALSE(fs::exists(missing));
    const std::string said = jobtest::ReadFile(log.string()) + jobtest::ReadFile(errors.string());
    EXPECT_NE(said.find("cannot be created"), std::string::npos) << said;
}

// A signal that is not a stop signal, one ignored at start (SIGUSR1 from a
// wrapper that ignores it) or one ignored by default (the terminal resized),
// leaves the stop watch on: SIGTERM after it still stops the run.
TEST_F(BatchRunTest, AnotherSignalLeavesTheStopWatchOn) {
    struct Case {
        const char* what;
        const char* ignoredAtStart;  // for the shell's trap; empty: nothing
        int signal;
    };
    for (const Case& c :
         {Case{"SIGUSR1 ignored at start", "USR1", SIGUSR1}, Case{"SIGWINCH", "", SIGWINCH}}) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir_.path() / ("out-" + std::to_string(c.signal));
        fs::create_directories(out);
        const fs::path log = dir_.path() / "log.txt";
        const fs::path errors = dir_.path() / "log.txt.err";
        const std::string trap =
            *c.ignoredAtStart != '\0' ? std::string("trap '' ") + c.ignoredAtStart + "; " : "";
        const std::string script = trap + "exec \"$0\" \"$@\"";
        fhtest::ChildProcess run({"/bin/sh", "-c", script, BatchRunPath(), "--out", out.string(),
                                  "--subdir", "0", "--jobs", "2", in_.string()},
                                 {.errorFile = errors.string(), .outputFile = log.string()});
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(WaitForWork(out));
        run.Signal(c.signal);
        ASSERT_TRUE(
            fhtest::PollUntil([&] { return !Pending(run.Pid(), c.signal); }, fhtest::Scaled(10s)));
        run.Signal(SIGTERM);

        const std::optional<int> status = run.WaitStatus(fhtest::Scaled(30s));
        ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        EXPECT_NE(jobtest::ReadFile(log.string()).find("cancelled=2"), std::string::npos)
            << jobtest::ReadFile(log.string()) << jobtest::ReadFile(errors.string());
        EXPECT_TRUE(fs::is_empty(out));
    }
}

// Whether the process has a file under `folder` open: its analysis has begun.
bool OpensFileUnder(pid_t pid, const fs::path& folder) {
    const std::string prefix = folder.string() + "/";
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (!error && target.string().rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// The outputs in place in `out`, work files not counted.
int Outputs(const fs::path& out) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(out, error)) {
        count += IsWorkFileName(entry.path().filename().string()) ? 0 : 1;
    }
    return count;
}

// `folder` with `count` clips "c0.mp4", "c1.mp4", ...: links to one short
// clip, so thousands cost one file.
fs::path MakeLinkedClips(const fs::path& folder, size_t count) {
    fs::create_directories(folder);
    const fs::path first = folder / "c0.mp4";
    fs::copy_file(fhtest::MediaPath("bars_160x120_1s.mp4"), first);
    for (size_t i = 1; i < count; ++i) {
        // A named number: "c" + to_string(i) makes GCC 12 warn falsely at -O3.
        const std::string number = std::to_string(i);
        fs::create_hard_link(first, folder / ("c" + number + ".mp4"));
    }
    return folder;
}

// What --analyse-only prints at its end.
struct AnalysisCounts {
    size_t analysed = 0;
    size_t skipped = 0;
    size_t left = 0;
};

std::optional<AnalysisCounts> ReadAnalysisCounts(const std::string& printed) {
    AnalysisCounts counts;
    if (std::sscanf(printed.c_str(), "analysed=%zu skipped=%zu left=%zu", &counts.analysed,
                    &counts.skipped, &counts.left) != 3) {
        return std::nullopt;
    }
    return counts;
}

// A stop during the walk (a folder holding a link to the whole disk), during
// the analysis of thousands of files or with thousands of rows queued behind
// a running job: the run ends at once, starts nothing after the stop, and no
// job succeeds after it.
TEST(BatchRunStopTest, AStopAtAnyMomentEndsTheRunAndStartsNothingAfterIt) {
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    constexpr int kClips = 3000;
    const fs::path clips = MakeLinkedClips(dir.path() / "clips", kClips);
    const fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    fs::create_directory_symlink("/", disk / "root");

    enum class Moment { walk, analysis, queue };
    struct Case {
        const char* what;
        Moment moment;
        int signal;
    };
    for (const Case& c :
         {Case{"walk", Moment::walk, SIGINT}, Case{"analysis", Moment::analysis, SIGTERM},
          Case{"queue", Moment::queue, SIGTERM}}) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir.path() / ("out-" + std::string(c.what));
        const fs::path log = dir.path() / "log.txt";
        const fs::path errors = dir.path() / "log.txt.err";
        // Each job end that --report-jobs reports walks the whole heap.
        fhtest::ChildProcess run(
            {BatchRunPath(), "--out", out.string(), "--subdir", "0", "--jobs", "1", "--report-jobs",
             (c.moment == Moment::walk ? disk : clips).string()},
            {.errorFile = errors.string(), .outputFile = log.string()});
        ASSERT_TRUE(run.Started());
        int before = 0;
        switch (c.moment) {
            case Moment::walk:
                // Made just before the walk begins.
                ASSERT_TRUE(
                    fhtest::PollUntil([&] { return fs::exists(out); }, fhtest::Scaled(60s)));
                break;
            case Moment::analysis:
                ASSERT_TRUE(fhtest::PollUntil([&] { return OpensFileUnder(run.Pid(), clips); },
                                              fhtest::Scaled(60s)));
                break;
            case Moment::queue:
                ASSERT_TRUE(
                    fhtest::PollUntil([&] { return Outputs(out) > 0; }, fhtest::Scaled(180s)));
                before = Outputs(out);
                break;
        }
        run.Signal(c.signal);
        const std::optional<int> status = run.WaitStatus(fhtest::Scaled(10s));
        ASSERT_TRUE(status.has_value()) << "still running 10 s after the signal";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);

        if (c.moment == Moment::queue) {
            // The one job running at the signal may have been past its last
            // look at the stop.
            EXPECT_LE(Outputs(out), before + 1);
            // The ends of the rows the stop cancelled are not measured: each
            // would walk the heap.
            const std::string report = jobtest::ReadFile(errors.string());
            int measured = 0;
            for (size_t at = report.find("jobs_ended="); at != std::string::npos;
                 at = report.find("jobs_ended=", at + 1)) {
                ++measured;
            }
            EXPECT_LE(measured, Outputs(out) + 1);
        } else {
            EXPECT_NE(jobtest::ReadFile(log.string())
                          .find("finished=0 succeeded=0 failed=0 cancelled=0\n"),
                      std::string::npos)
                << jobtest::ReadFile(errors.string());
            EXPECT_EQ(Outputs(out), 0);
        }
        for (const auto& entry : fs::directory_iterator(out)) {
            EXPECT_FALSE(IsWorkFileName(entry.path().filename().string())) << entry.path();
        }
    }
}

// A stop during the analysis (--analyse-only) is no success, and the last
// line accounts for every file found: analysed, skipped or left.
TEST(BatchRunStopTest, AStoppedAnalysisAccountsForEveryFileAndIsNoSuccess) {
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    constexpr size_t kClips = 3000;
    const fs::path clips = MakeLinkedClips(dir.path() / "clips", kClips);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path log = dir.path() / "log.txt";
        const fs::path errors = dir.path() / "log.txt.err";
        fhtest::ChildProcess run({BatchRunPath(), "--analyse-only", clips.string()},
                                 {.errorFile = errors.string(), .outputFile = log.string()});
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(fhtest::PollUntil([&] { return OpensFileUnder(run.Pid(), clips); },
                                      fhtest::Scaled(60s)));
        run.Signal(signal);
        const std::optional<int> status = run.WaitStatus(fhtest::Scaled(60s));
        ASSERT_TRUE(status.has_value()) << "still running after the signal";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        const std::string printed = jobtest::ReadFile(log.string());
        const std::optional<AnalysisCounts> counts = ReadAnalysisCounts(printed);
        ASSERT_TRUE(counts) << printed << jobtest::ReadFile(errors.string());
        EXPECT_EQ(counts->analysed + counts->skipped + counts->left, kClips) << printed;
        EXPECT_GT(counts->left, 0u) << printed;
    }
}

// A stop while the walk is still going (held by a share that stopped
// answering, after a folder of clips and before another) counts every file
// the walk had found as left, analyses none of them and walks no further.
TEST(BatchRunStopTest, AStopDuringTheWalkCountsTheFilesItFoundAsLeft) {
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    constexpr size_t kClips = 200;
    const fs::path tree = dir.path() / "tree";
    // Walked in a file manager's order: the clips, the share, the rest.
    MakeLinkedClips(tree / "clips", kClips);
    const fs::path mountPoint = tree / "share";
    fs::create_directories(mountPoint);
    MakeLinkedClips(tree / "unwalked", 3);
    const fs::path log = dir.path() / "log.txt";
    const fs::path errors = dir.path() / "log.txt.err";
    std::optional<fhtest::ChildProcess> run;
    // Made after the run, so it goes first and lets the walk go.
    fhtest::SilentShare share(mountPoint);
    if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
    run.emplace(
        std::vector<std::string>{BatchRunPath(), "--analyse-only", tree.string()},
        fhtest::ChildProcess::Options{.errorFile = errors.string(), .outputFile = log.string()});
    ASSERT_TRUE(run->Started());
    ASSERT_TRUE(share.WaitForHeldRequest(fhtest::Scaled(60s)))
        << "the walk never reached the share";
    run->Signal(SIGTERM);
    // Taken by the stop watch before the walk goes on.
    ASSERT_TRUE(
        fhtest::PollUntil([&] { return !Pending(run->Pid(), SIGTERM); }, fhtest::Scaled(10s)));
    share.Release();

    const std::optional<int> status = run->WaitStatus(fhtest::Scaled(60s));
    ASSERT_TRUE(status.has_value()) << "still running once the share let the walk go";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string printed = jobtest::ReadFile(log.string());
    const std::optional<AnalysisCounts> counts = ReadAnalysisCounts(printed);
    ASSERT_TRUE(counts) << printed << jobtest::ReadFile(errors.string());
    EXPECT_EQ(counts->analysed, 0u) << printed;
    EXPECT_EQ(counts->left, kClips) << printed;
}

// A stop signal ignored at start (nohup, a script's background job) stays
// ignored: the batch runs to its end.
TEST(BatchRunStopTest, SignalsIgnoredAtStartStayIgnored) {
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    const fs::path in = dir.path() / "in";
    const fs::path out = dir.path() / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=30:duration=8 "
        "-c:v libx264 -preset ultrafast '" +
        (in / "a.mp4").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const fs::path log = dir.path() / "log.txt";
    const fs::path errors = dir.path() / "log.txt.err";
    fhtest::ChildProcess run({"/bin/sh", "-c", "trap '' HUP INT TERM; exec \"$0\" \"$@\"",
                              BatchRunPath(), "--out", out.string(), "--subdir", "0", in.string()},
                             {.errorFile = errors.string(), .outputFile = log.string()});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(WaitForWork(out));
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) run.Signal(signal);
    const std::optional<int> status = run.WaitStatus(fhtest::Scaled(120s));
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0)
        << jobtest::ReadFile(log.string()) << jobtest::ReadFile(errors.string());
    EXPECT_TRUE(Plays(out / "a.mp4"));
}

}  // namespace
