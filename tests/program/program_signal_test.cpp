// The real program in a process of its own, offscreen. SIGTERM and SIGINT
// during a running job stop it as the stop button does and end the program
// with 128 + the signal: no file under a real output name that does not
// play, no work file left, the source untouched. At start, work files a
// killed run left in the output folders go, while one that another live
// copy holds stays. A second signal during the shut-down changes nothing, a
// signal ignored at start stays ignored, and a share that stopped
// answering (a folder given at the start, or the stored output folder, on
// it, or asked by a press of "Compress All" or the output folder's button)
// holds neither the window, the single-instance lock nor the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "app/output/pending_output.h"
#include "app/settings/out_param_manager.h"
#include "platform/unique_fd.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_tree.h"
#include "tests/support/session_bus.h"
#include "tests/support/silent_share.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether FFmpeg reads video pictures from the file.
bool Plays(const fs::path& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return false;
    int64_t pictures = 0;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        AVPacket* packet = av_packet_alloc();
        while (video >= 0 && av_read_frame(input, packet) >= 0) {
            pictures += packet->stream_index == video ? 1 : 0;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&input);
    return pictures > 0;
}

// Names in `folder` and below that start with `prefix`.
std::vector<std::string> NamesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// A long source for a job that is still running when the signals come.
void MakeLongSource(const fs::path& source) {
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i "
        "testsrc2=size=640x360:rate=25:duration=60 -f lavfi -i "
        "sine=duration=60 -c:v mpeg4 -q:v 5 -c:a aac '" +
        source.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
}

// A home of the program's own: settings folders, a runtime folder (the
// single-instance lock), the output folder the settings name and a session
// bus.
class ProgramHome {
public:
    ProgramHome() {
        fs::create_directories(Out());
        fs::create_directories(m_dir.path() / "run");
        fs::permissions(m_dir.path() / "run", fs::perms::owner_all);
        const fs::path settings = m_dir.path() / "data" / "FHVideoCompressor";
        fs::create_directories(settings);
        // The veryslow mode keeps the job running long enough.
        std::ofstream(settings / "config.ini")
            << "[PUBLIC]\noutput=" << Out().string() << "\n[VIDEO]\ncmode=2\n";
    }

    fs::path Out() const { return m_dir.path() / "out"; }
    fs::path Dir() const { return m_dir.path(); }
    fs::path SettingsDir() const { return m_dir.path() / "data" / "FHVideoCompressor"; }
    std::vector<std::string> Env() const {
        const std::string home = m_dir.path().string();
        return {"QT_QPA_PLATFORM=offscreen",        "HOME=" + home,
                "XDG_DATA_HOME=" + home + "/data",  "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_RUNTIME_DIR=" + home + "/run", m_bus.EnvEntry()};
    }

private:
    fhtest::TempDir m_dir;
    fhtest::SessionBus m_bus;
};

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ProgramSignalTest, StopsTheRunningJobAndEndsWithoutHalfFiles) {
    const int signal = GetParam().signal;
    ProgramHome home;
    const fs::path source = home.Dir() / "long.mp4";
    ASSERT_NO_FATAL_FAILURE(MakeLongSource(source));
    const std::string before = ReadAll(source);

    fhtest::ChildProcess program({FH_JOB_DRIVER_PATH, source.string()},
                                 {.env = home.Env(), .captureOutput = true});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLine("running")) << "the job never wrote its work file";
    program.Signal(signal);

    const std::optional<int> status = program.WaitStatus(120s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 128 + signal);

    for (const fs::directory_entry& entry : fs::directory_iterator(home.Out())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(IsWorkFileName(name)) << "work file left: " << name;
        if (!IsWorkFileName(name)) {
            EXPECT_TRUE(Plays(entry.path())) << name << " does not play";
        }
    }
    EXPECT_EQ(ReadAll(source), before) << "the source changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest,
                         ::testing::Values(SignalCase{"sigterm", SIGTERM},
                                           SignalCase{"sigint", SIGINT}),
                         [](const ::testing::TestParamInfo<SignalCase>& tested) {
                             return std::string(tested.param.name);
                         });

// A second stop signal during the shut-down (a session's logout sends
// SIGTERM and SIGHUP together, a closing terminal SIGHUP after a wrapper's
// SIGTERM) changes nothing: the program ends as after the first one, with
// 128 + its number, its settings written whole and no work file left.
TEST(ProgramSignalPairTest, ASecondSignalDuringTheShutDownChangesNothing) {
    const fhtest::TempDir sources;
    const fs::path source = sources.path() / "long.mp4";
    MakeLongSource(source);
    struct Pair {
        const char* name;
        int first;
        int second;
        std::chrono::milliseconds apart;
    };
    for (const Pair& pair :
         {Pair{"TERM then HUP", SIGTERM, SIGHUP, 20ms},
          Pair{"HUP then TERM", SIGHUP, SIGTERM, 60ms}, Pair{"INT then HUP", SIGINT, SIGHUP, 150ms},
          Pair{"TERM then TERM", SIGTERM, SIGTERM, 0ms},
          Pair{"TERM then HUP later", SIGTERM, SIGHUP, 200ms}}) {
        SCOPED_TRACE(pair.name);
        ProgramHome home;
        // An out-of-range page, put right in memory at the start: written
        // back only by the settings' save at the end.
        std::ofstream(home.SettingsDir() / "config.ini")
            << "[PUBLIC]\noutput=" << home.Out().string() << "\nsessiontype=7\n[VIDEO]\ncmode=2\n";
        fhtest::ChildProcess program({FH_JOB_DRIVER_PATH, source.string()},
                                     {.env = home.Env(), .captureOutput = true});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitForLine("running")) << "the job never wrote its work file";
        program.Signal(pair.first);
        std::this_thread::sleep_for(pair.apart);
        program.Signal(pair.second);

        const std::optional<int> status = program.WaitStatus(120s);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 128 + pair.first);
        EXPECT_EQ(NamesStartingWith(home.Out(), ".fvc-part."), std::vector<std::string>{});
        EXPECT_EQ(NamesStartingWith(home.SettingsDir(), ".config.ini."),
                  std::vector<std::string>{});
        const std::string settings = ReadAll(home.SettingsDir() / "config.ini");
        EXPECT_NE(settings.find("sessiontype=" + std::to_string(kSessionVideo) + "\n"),
                  std::string::npos)
            << settings;
        EXPECT_NE(settings.find("cmode=2\n"), std::string::npos) << settings;
    }
}

// A stop signal ignored at start (nohup, a script's background job) stays
// ignored: the ignored ones pass the program by, and the one after them
// that is not ignored is the one that ends it.
TEST(ProgramSignalPairTest, SignalsIgnoredAtStartStayIgnored) {
    const fhtest::TempDir sources;
    const fs::path source = sources.path() / "long.mp4";
    MakeLongSource(source);
    struct Case {
        const char* ignored;  // for the shell's trap
        std::vector<int> sent;
        int ending;
    };
    for (const Case& c : {Case{"HUP INT", {SIGHUP, SIGINT}, SIGTERM},
                          Case{"TERM HUP", {SIGTERM, SIGHUP}, SIGINT}}) {
        SCOPED_TRACE(c.ignored);
        ProgramHome home;
        fhtest::ChildProcess program(
            {"/bin/sh", "-c", std::string("trap '' ") + c.ignored + "; exec \"$0\" \"$1\"",
             FH_JOB_DRIVER_PATH, source.string()},
            {.env = home.Env(), .captureOutput = true});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitForLine("running")) << "the job never wrote its work file";
        for (const int signal : c.sent) program.Signal(signal);
        // Time for a signal taken over to end the loop before the next comes.
        std::this_thread::sleep_for(200ms);
        program.Signal(c.ending);

        const std::optional<int> status = program.WaitStatus(120s);
        ASSERT_TRUE(status.has_value()) << "the program did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 128 + c.ending);
        EXPECT_EQ(NamesStartingWith(home.Out(), ".fvc-part."), std::vector<std::string>{});
    }
}

// A share that stopped answering, met at the start in either way: a folder
// given on the command line (its walk is held there) or the stored output
// folder (its check is held there). The window appears all the same; told
// to end, it writes its settings, gives up the single-instance lock and
// socket at once, and its main thread ends within the same deadline while
// the share is still held, so a new start gets a window of its own. The
// process goes as soon as the share lets its held thread go.
TEST(ProgramShareTest, AShareThatStoppedAnsweringHoldsNeitherTheWindowTheLockNorTheEnd) {
    struct ShareCase {
        const char* name;
        bool outputOnShare;  // else a folder on it is given at the start
    };
    for (const ShareCase& c : {ShareCase{"a folder given at the start", false},
                               ShareCase{"the stored output folder", true}}) {
        SCOPED_TRACE(c.name);
        ProgramHome home;
        const fs::path mountPoint = home.Dir() / "share";
        fs::create_directories(mountPoint);
        const fs::path output = c.outputOnShare ? mountPoint / "out" : home.Out();
        std::ofstream(home.SettingsDir() / "config.ini")
            << "[PUBLIC]\noutput=" << output.string() << "\nsessiontype=7\n";
        std::optional<fhtest::ChildProcess> program;
        std::optional<fhtest::ChildProcess> next;
        // Made after the programs, so it goes first and lets them go.
        fhtest::SilentShare share(mountPoint);
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
        const fs::path state = home.Dir() / "state";
        const fs::path errors = home.Dir() / "errors";
        std::vector<std::string> args{FH_STATE_DRIVER_PATH, state.string()};
        if (!c.outputOnShare) args.push_back(mountPoint.string());
        program.emplace(
            args, fhtest::ChildProcess::Options{.env = home.Env(), .errorFile = errors.string()});
        ASSERT_TRUE(program->Started());
        ASSERT_TRUE(fhtest::PollUntil([&] { return fs::exists(state); }, 30s))
            << "the main window did not appear";
        ASSERT_TRUE(share.WaitForHeldRequest(60s)) << "the program never reached the share";
        program->Signal(SIGTERM);

        const fs::path lock = home.Dir() / "run" / "FHVideoCompressor.lock";
        const fs::path socket = home.Dir() / "run" / "FHVideoCompressor.sock";
        EXPECT_TRUE(fhtest::PollUntil(
            [&] { return !fhtest::LockHeld(lock) && !fs::exists(socket); }, fhtest::Scaled(1s)))
            << "the single-instance lock or socket is still held";
        const std::string settings = ReadAll(home.SettingsDir() / "config.ini");
        EXPECT_NE(settings.find("sessiontype=" + std::to_string(kSessionVideo) + "\n"),
                  std::string::npos)
            << "the lock went before the settings were written: " << settings;
        EXPECT_NE(settings.find("output=" + output.string() + "\n"), std::string::npos)
            << "an output folder that never answered was replaced: " << settings;
        EXPECT_TRUE(fhtest::PollUntil([&] { return fhtest::MainThreadEnded(program->Pid()); },
                                      fhtest::Scaled(2s)))
            << "the old copy waits for the share";

        // A new start is the first copy now: it holds the lock itself and
        // waits for its own window's end.
        next.emplace(std::vector<std::string>{FH_PROGRAM_PATH},
                     fhtest::ChildProcess::Options{.env = home.Env()});
        ASSERT_TRUE(next->Started());
        EXPECT_TRUE(
            fhtest::PollUntil([&] { return fhtest::LockHeld(lock) && fs::exists(socket); }, 60s));
        EXPECT_FALSE(next->WaitStatus(0ms).has_value()) << "the new start ended";
        next->Signal(SIGTERM);

        share.Release();
        EXPECT_EQ(next->WaitExit(60s), 128 + SIGTERM);
        const std::optional<int> status = program->WaitStatus(60s);
        ASSERT_TRUE(status.has_value()) << "the program did not end once the share answered";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM) << ReadAll(errors);
    }
}

// The stored output folder on a share that stopped answering after the
// start: "Compress All" or the output folder's button asks it off the
// window's thread, so the press returns at once, and told to end, the
// window writes its settings and gives up the lock and socket as at any
// other time; its main thread ends while the share still holds the
// question.
TEST(ProgramShareTest, APressThatAsksASilentShareHoldsNeitherTheWindowNorTheEnd) {
    const fhtest::TempDir sources;
    const fs::path source = sources.path() / "clip.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:"
                           "duration=2 -c:v mpeg4 '" +
                           source.string() + "'")
                              .c_str()),
              0);
    for (const char* button : {"btn_video_start", "btn_video_outputdir"}) {
        SCOPED_TRACE(button);
        ProgramHome home;
        const fs::path mountPoint = home.Dir() / "share";
        fs::create_directories(mountPoint);
        const fs::path output = mountPoint / "out";
        std::ofstream(home.SettingsDir() / "config.ini")
            << "[PUBLIC]\noutput=" << output.string() << "\nsessiontype=7\n";
        std::optional<fhtest::ChildProcess> program;
        // Made after the program, so it goes first and lets it go.
        fhtest::SilentShare share(mountPoint);
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
        const fs::path said = home.Dir() / "said";
        program.emplace(
            std::vector<std::string>{FH_JOB_DRIVER_PATH, source.string(), "--press", button},
            fhtest::ChildProcess::Options{.env = home.Env(), .outputFile = said.string()});
        ASSERT_TRUE(program->Started());
        EXPECT_TRUE(fhtest::PollUntil(
            [&] { return ReadAll(said).find("pressed") != std::string::npos; }, 60s))
            << "the press did not return: " << ReadAll(said);
        ASSERT_TRUE(share.WaitForHeldRequest(60s)) << "the program never reached the share";
        program->Signal(SIGTERM);

        const fs::path lock = home.Dir() / "run" / "FHVideoCompressor.lock";
        const fs::path socket = home.Dir() / "run" / "FHVideoCompressor.sock";
        EXPECT_TRUE(fhtest::PollUntil(
            [&] { return !fhtest::LockHeld(lock) && !fs::exists(socket); }, fhtest::Scaled(1s)))
            << "the single-instance lock or socket is still held";
        const std::string settings = ReadAll(home.SettingsDir() / "config.ini");
        EXPECT_NE(settings.find("sessiontype=" + std::to_string(kSessionVideo) + "\n"),
                  std::string::npos)
            << "the settings were not written: " << settings;
        EXPECT_NE(settings.find("output=" + output.string() + "\n"), std::string::npos) << settings;
        EXPECT_TRUE(fhtest::PollUntil([&] { return fhtest::MainThreadEnded(program->Pid()); },
                                      fhtest::Scaled(10s)))
            << "the window's thread waits for the share";

        share.Release();
        const std::optional<int> status = program->WaitStatus(60s);
        ASSERT_TRUE(status.has_value()) << "the program did not end once the share answered";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGTERM);
    }
}

TEST(ProgramStartTest, RemovesLeftoverWorkFilesButNotThoseOfALiveCopy) {
    ProgramHome home;
    const fs::path product = home.Out() / "Fernhollow Video Compressor";
    fs::create_directories(product);
    const std::vector<fs::path> stale{home.Out() / ".fvc-part.killed.mp4",
                                      product / ".fvc-part.killed.mp4"};
    // Nothing changed them for minutes: a killed run's.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
    for (const fs::path& path : stale) {
        std::ofstream(path) << "half a file";
        fs::last_write_time(path, old);
    }
    const fs::path finished = home.Out() / "finished.mp4";
    std::ofstream(finished) << "an output";
    // Another copy's job holds its work file locked while it writes.
    const fs::path held = home.Out() / ".fvc-part.busy.mp4";
    std::ofstream(held) << "being written";
    fs::last_write_time(held, old);
    const platform::UniqueFd lock(open(held.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(lock.Get(), LOCK_EX | LOCK_NB), 0);

    fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = home.Env()});
    ASSERT_TRUE(program.Started());
    EXPECT_TRUE(
        fhtest::PollUntil([&] { return !fs::exists(stale[0]) && !fs::exists(stale[1]); }, 60s))
        << "leftover work files are still there";
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(finished));
}

// A FIFO where the updater leaves its result would hold a blocking read for
// ever; the start passes it over and removes it.
TEST(ProgramStartTest, AFifoInPlaceOfTheUpdateResultDoesNotHoldTheStart) {
    ProgramHome home;
    const fs::path fifo = home.Dir() / "data" / "FHVideoCompressor" / "update-result";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fhtest::ChildProcess program({FH_PROGRAM_PATH}, {.env = home.Env()});
    ASSERT_TRUE(program.Started());
    EXPECT_TRUE(fhtest::PollUntil([&] { return !fs::exists(fs::symlink_status(fifo)); }, 60s))
        << "the start still waits on the FIFO";
}

}  // namespace
