// The real program on an X server of its own, told to stop by SIGTERM,
// SIGINT or SIGHUP (its terminal closed) in each of its states: it ends as
// a normal close does, within 2 s, with 128 + the signal, with its settings
// written and no work file left behind. A path no
// file system takes, given on the command line, is refused in the report
// at once rather than holding the window. Losing its display (the server
// ended, its client killed through the server) stops it the same way, with
// exit code 1 and no crash.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/output/pending_output.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/program_log.h"
#include "tests/support/test_media.h"
#include "tests/support/x_desktop.h"
#include "tests/support/x_server.h"
#include "tests/support/x_windows.h"

// Xlib's macros last.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kMainTitle[] = "Fernhollow Video Compressor";
constexpr char kReportTitle[] = "Tips";

enum class State { idle, report, hugePathReport, batch };

// The program in a home of its own on an X server of its own.
class ProgramOnItsServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh)";
        m_server = std::make_unique<fhtest::XServer>();
        ASSERT_FALSE(m_server->Name().empty()) << "Xvfb did not start";
        display = XOpenDisplay(m_server->Name().c_str());
        ASSERT_NE(display, nullptr);
        XSetErrorHandler(fhtest::IgnoreXErrors);
        const std::string home = m_home.path().string();
        fs::create_directories(Out());
        fs::create_directories(home + "/run");
        fs::permissions(home + "/run", fs::perms::owner_all);
        fs::create_directories(Settings().parent_path());
        // The veryslow mode keeps a job running long enough; the program
        // writes the rest of its settings when it ends.
        std::ofstream(Settings()) << "[PUBLIC]\noutput=" << Out().string()
                                  << "\n[VIDEO]\ncmode=2\n";
        env = m_server->ClientEnv();
        env.insert(env.end(),
                   {"QT_QPA_PLATFORM=xcb", "HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                    "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
                    "XDG_RUNTIME_DIR=" + home + "/run", "FH_SERVICE_BASE=http://127.0.0.1:9/"});
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    fs::path Out() const { return m_home.path() / "out"; }
    fs::path DataDir() const { return m_home.path() / "data" / "FHVideoCompressor"; }
    fs::path Settings() const { return DataDir() / "config.ini"; }
    fs::path Home() const { return m_home.path(); }
    std::string File(const std::string& name) const { return m_home.File(name); }
    fhtest::XServer& Server() { return *m_server; }

    bool WaitForWindow(const std::string& title, std::chrono::seconds limit) {
        return fhtest::PollUntil([&] { return fhtest::FindWindow(display, title) != 0; }, limit);
    }

    // The job driver with a 60 s source: its job runs far longer than a test.
    std::vector<std::string> JobDriverArgs() {
        const std::string source = File("long.mp4");
        const std::string make =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=60 "
            "-c:v mpeg4 -q:v 5 '" +
            source + "'";
        EXPECT_EQ(std::system(make.c_str()), 0);
        return {FH_JOB_DRIVER_PATH, source};
    }

    Display* display = nullptr;
    std::vector<std::string> env;

private:
    fhtest::TempDir m_home;
    std::unique_ptr<fhtest::XServer> m_server;
};

struct StopCase {
    const char* name;
    State state;
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramStop : public ProgramOnItsServer, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ProgramStop, EndsWithinTwoSecondsAsACloseDoes) {
    const StopCase& c = GetParam();
    std::vector<std::string> args{FH_PROGRAM_PATH};
    switch (c.state) {
        case State::idle:
            break;
        case State::report:
            std::ofstream(File("notes.txt")) << "not a video";
            args.push_back(File("notes.txt"));
            break;
        case State::hugePathReport:
            // 100 000 bytes: longer than any name or path a file system takes.
            args.push_back(File(std::string(99000, 'a') + ".mp4"));
            break;
        case State::batch:
            args = JobDriverArgs();
            ASSERT_FALSE(HasFailure());
            break;
    }
    fhtest::ChildProcess program(args, {.env = env, .captureOutput = c.state == State::batch});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForWindow(kMainTitle, 60s)) << "the main window did not appear";
    switch (c.state) {
        case State::idle:
            break;
        case State::report:
        case State::hugePathReport:
            ASSERT_TRUE(WaitForWindow(kReportTitle, 15s)) << "no report of the refused file";
            EXPECT_NE(fhtest::FindWindow(display, kMainTitle), 0u);
            break;
        case State::batch:
            ASSERT_TRUE(program.WaitForLine("running")) << "the job never wrote its work file";
            break;
    }
    program.Signal(c.signal);
    // Two seconds in the shipped build; a sanitized one stretches it.
    const std::optional<int> status = program.WaitStatus(fhtest::Scaled(2s));
    ASSERT_TRUE(status.has_value()) << "still running 2 s after the signal";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 128 + c.signal);
    std::ifstream written(Settings());
    const std::string settings((std::istreambuf_iterator<char>(written)), {});
    EXPECT_NE(settings.find("sessiontype="), std::string::npos) << settings;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Out())) {
        EXPECT_FALSE(IsWorkFileName(entry.path().filename().string()))
            << "work file left: " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(States, ProgramStop,
                         ::testing::Values(StopCase{"idle_sigterm", State::idle, SIGTERM},
                                           StopCase{"idle_sigint", State::idle, SIGINT},
                                           StopCase{"idle_sighup", State::idle, SIGHUP},
                                           StopCase{"report_open_sigterm", State::report, SIGTERM},
                                           StopCase{"report_open_sigint", State::report, SIGINT},
                                           StopCase{"huge_path_report_sigterm",
                                                    State::hugePathReport, SIGTERM},
                                           StopCase{"batch_running_sigterm", State::batch, SIGTERM},
                                           StopCase{"batch_running_sigint", State::batch, SIGINT},
                                           StopCase{"batch_running_sighup", State::batch, SIGHUP}),
                         [](const ::testing::TestParamInfo<StopCase>& tested) {
                             return std::string(tested.param.name);
                         });

// A stop while one of the window's modal runs is open, idle or over a
// running job: whatever runs it (Qt's picker, a kit dialog, a question, a
// menu), the program ends within 1 s with 128 + the signal, its settings
// written and no work file left.
struct ModalStopCase {
    const char* name;
    const char* modal;  // program_job_driver --open
    bool withJob;
    int signal;
};

void PrintTo(const ModalStopCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramModalStop : public ProgramOnItsServer,
                         public ::testing::WithParamInterface<ModalStopCase> {};

TEST_P(ProgramModalStop, EndsWithinASecondWhateverModalRunIsOpen) {
    const ModalStopCase& c = GetParam();
    std::vector<std::string> args{FH_JOB_DRIVER_PATH, "--open", c.modal};
    if (c.withJob) {
        const std::vector<std::string> job = JobDriverArgs();
        ASSERT_FALSE(HasFailure());
        args.push_back(job.back());
    }
    fhtest::ChildProcess program(args, {.env = env, .captureOutput = true});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(WaitForWindow(kMainTitle, 60s)) << "the main window did not appear";
    ASSERT_TRUE(program.WaitForLine("open")) << "the modal run did not open";
    program.Signal(c.signal);
    const std::optional<int> status = program.WaitStatus(fhtest::Scaled(1s));
    ASSERT_TRUE(status.has_value()) << "still running 1 s after the signal";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 128 + c.signal);
    std::ifstream written(Settings());
    const std::string settings((std::istreambuf_iterator<char>(written)), {});
    EXPECT_NE(settings.find("sessiontype="), std::string::npos) << settings;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Out())) {
        EXPECT_FALSE(IsWorkFileName(entry.path().filename().string()))
            << "work file left: " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgramModalStop,
    ::testing::Values(ModalStopCase{"picker_sigterm", "picker", false, SIGTERM},
                      ModalStopCase{"picker_sighup", "picker", false, SIGHUP},
                      ModalStopCase{"picker_over_a_job_sigterm", "picker", true, SIGTERM},
                      ModalStopCase{"kit_dialog_sigterm", "dialog", false, SIGTERM},
                      ModalStopCase{"question_sigterm", "question", false, SIGTERM},
                      ModalStopCase{"question_over_a_job_sigint", "question", true, SIGINT},
                      ModalStopCase{"menu_sigterm", "menu", false, SIGTERM}),
    [](const ::testing::TestParamInfo<ModalStopCase>& tested) {
        return std::string(tested.param.name);
    });

// How the display goes: the server ended (a display manager at logout),
// then the logout's SIGTERM and SIGHUP; or the window's client killed
// through the server (a window manager's kill, xkill); or, for a start held
// at one of its moments, a SIGTERM taken and then the server ended.
enum class Loss { serverEnded, serverEndedThenSignals, clientKilled, signalThenServerEnded };

// When: with the main window up, or at a moment of the start where
// program_loss_driver holds it until the server has gone: Qt's screen set-up
// inside the QApplication (before anything is written), the window shown
// but not mapped yet (also with a request written on the closed socket
// then), its first paint, the web engine's start, and the GL driver's
// set-up (none now: the driver holds at the engine's start instead).
enum class Moment { windowUp, screenSetUp, beforeMap, writeAfterMap, firstPaint, engine, gl };

// The driver's name of each moment; null for windowUp.
const char* DriverMoment(Moment moment) {
    switch (moment) {
        case Moment::windowUp:
            return nullptr;
        case Moment::screenSetUp:
            return "screen";
        case Moment::beforeMap:
            return "map";
        case Moment::writeAfterMap:
            return "pipe";
        case Moment::firstPaint:
            return "paint";
        case Moment::engine:
            return "engine";
        case Moment::gl:
            return "gl";
    }
    return nullptr;
}

struct LossCase {
    const char* name;
    State state;  // idle or batch
    Loss loss;
    bool windowManager;
    Moment moment = Moment::windowUp;
};

void PrintTo(const LossCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramDisplayLost : public ProgramOnItsServer,
                           public ::testing::WithParamInterface<LossCase> {
protected:
    // Names in `folder` and below that start with `prefix`.
    static std::vector<std::string> NamesStartingWith(const fs::path& folder,
                                                      const std::string& prefix) {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        return names;
    }
    static std::vector<std::string> FilesBelow(const fs::path& folder) {
        std::vector<std::string> files;
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file()) files.push_back(it->path().string());
        }
        return files;
    }
    static std::vector<std::string> SocketsIn(const fs::path& folder) {
        std::vector<std::string> sockets;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_socket()) sockets.push_back(it->path().filename().string());
        }
        return sockets;
    }
    static std::string ReadAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The display going away ends the program as a stop signal does: the job
// stopped at once with nothing left under a real name or as a work file,
// the settings written whole, the work folders emptied, the lock's socket
// gone, and an exit with 1 rather than a crash.
TEST_P(ProgramDisplayLost, EndsWithinTwoSecondsAsAStopDoes) {
    const LossCase& c = GetParam();
    // The web engine starts after the first paint as in a user's run (its
    // sandbox cannot run as root in CI: switched off for these runs alone).
    env.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
    std::unique_ptr<fhtest::XDesktop> desktop;
    if (c.windowManager) {
        const std::string missing = fhtest::XDesktop::Missing(fhtest::XDesktop::Compositor::none);
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps.sh)";
        desktop = std::make_unique<fhtest::XDesktop>(display, Server().Name(),
                                                     fhtest::XDesktop::Compositor::none);
        ASSERT_EQ(desktop->Problem(), "");
    }
    // An out-of-range page, put right in memory at the start: written back
    // only by the settings' save at the end.
    std::ofstream(Settings()) << "[PUBLIC]\noutput=" << Out().string()
                              << "\nsessiontype=7\n[VIDEO]\ncmode=2\n";
    for (const char* folder : {"temp", "cache"}) {
        fs::create_directories(DataDir() / folder);
        std::ofstream(DataDir() / folder / "left.tmp") << "work of this run";
    }
    const char* moment = DriverMoment(c.moment);
    std::vector<std::string> args{FH_PROGRAM_PATH};
    if (c.state == State::batch) args = JobDriverArgs();
    if (moment != nullptr) args = {FH_LOSS_DRIVER_PATH, moment};
    if (moment != nullptr && c.loss == Loss::signalThenServerEnded) args.push_back("signal");
    ASSERT_FALSE(HasFailure());
    const std::string errors = File("errors.txt");
    fhtest::ChildProcess program(args,
                                 {.env = env,
                                  .errorFile = errors,
                                  .captureOutput = c.state == State::batch || moment != nullptr});
    ASSERT_TRUE(program.Started());
    if (c.moment == Moment::gl) {
        // No GL driver is set up in the program's process: the engine's
        // start comes without one.
        const std::string seen = program.WaitForOneOf({"gl", "engine"});
        ASSERT_FALSE(seen.empty()) << "the start never came to the GL set-up nor the engine";
        EXPECT_EQ(seen, "engine") << "a GL driver was set up in the program's process";
    } else if (moment != nullptr) {
        ASSERT_TRUE(program.WaitForLine(moment)) << "the start never came to " << moment;
    } else {
        ASSERT_TRUE(WaitForWindow(kMainTitle, 60s)) << "the main window did not appear";
    }
    if (c.state == State::batch) {
        ASSERT_TRUE(program.WaitForLine("running")) << "the job never wrote its work file";
    }
    if (c.loss == Loss::signalThenServerEnded) program.Signal(SIGTERM);

    if (c.loss == Loss::clientKilled) {
        const Window main = fhtest::FindWindow(display, kMainTitle);
        ASSERT_NE(main, 0u);
        XKillClient(display, main);
        XSync(display, False);
    } else {
        // This connection would break too.
        XCloseDisplay(display);
        display = nullptr;
        Server().Stop();
    }
    if (c.loss == Loss::serverEndedThenSignals) {
        std::this_thread::sleep_for(200ms);
        program.Signal(SIGTERM);
        program.Signal(SIGHUP);
    }
    const std::optional<int> status = program.WaitStatus(fhtest::Scaled(2s));
    ASSERT_TRUE(status.has_value()) << "still running 2 s after the display went";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n"
                                    << ReadAll(errors);
    // 1, the code of a start without a display; a stop signal taken before
    // keeps its own. After the server ended, which of them comes first is
    // not fixed: the logout's SIGHUP and SIGTERM may come before the
    // program has met the break.
    std::vector<int> codes{1};
    if (c.loss == Loss::signalThenServerEnded) codes = {128 + SIGTERM};
    if (c.loss == Loss::serverEndedThenSignals) codes = {1, 128 + SIGHUP, 128 + SIGTERM};
    EXPECT_THAT(codes, ::testing::Contains(WEXITSTATUS(*status))) << ReadAll(errors);

    EXPECT_EQ(NamesStartingWith(Home() / "cache" / "dravesk", "crash-"),
              std::vector<std::string>{});
    const std::string settings = ReadAll(Settings());
    if (c.moment == Moment::screenSetUp) {
        // Nothing was read nor written yet: the settings stay as they were.
        EXPECT_NE(settings.find("sessiontype=7\n"), std::string::npos) << settings;
    } else {
        EXPECT_NE(settings.find("sessiontype=1\n"), std::string::npos) << settings;
        EXPECT_NE(settings.find("cmode=2\n"), std::string::npos) << settings;
        EXPECT_EQ(FilesBelow(DataDir() / "temp"), std::vector<std::string>{});
        EXPECT_EQ(FilesBelow(DataDir() / "cache"), std::vector<std::string>{});
    }
    EXPECT_EQ(NamesStartingWith(DataDir(), ".config.ini."), std::vector<std::string>{});
    // The stopped job leaves neither a work file nor an output.
    EXPECT_EQ(FilesBelow(Out()), std::vector<std::string>{});
    // Neither the single-instance socket nor the start-up pipe's.
    EXPECT_EQ(SocketsIn(Home() / "run"), std::vector<std::string>{});
    if (c.moment == Moment::firstPaint) {
        // The work queued behind the first paint came after the break:
        // neither the GL set-up nor the engine's start was tried on it.
        const std::string log = fhtest::ProgramLogText((Home() / "data").string());
        for (const char* tried : {"OpenGL", "web engine started", "web engine unavailable"}) {
            EXPECT_EQ(log.find(tried), std::string::npos) << log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Losses, ProgramDisplayLost,
    ::testing::Values(LossCase{"idle_server_ended", State::idle, Loss::serverEnded, false},
                      LossCase{"idle_server_ended_under_a_window_manager", State::idle,
                               Loss::serverEnded, true},
                      LossCase{"idle_server_ended_then_signals", State::idle,
                               Loss::serverEndedThenSignals, false},
                      LossCase{"idle_client_killed", State::idle, Loss::clientKilled, false},
                      LossCase{"idle_client_killed_under_a_window_manager", State::idle,
                               Loss::clientKilled, true},
                      LossCase{"job_server_ended", State::batch, Loss::serverEnded, false},
                      LossCase{"job_server_ended_then_signals_under_a_window_manager", State::batch,
                               Loss::serverEndedThenSignals, true},
                      LossCase{"job_client_killed", State::batch, Loss::clientKilled, false},
                      LossCase{"server_ended_before_the_window_is_mapped", State::idle,
                               Loss::serverEnded, false, Moment::beforeMap},
                      LossCase{"server_ended_at_the_first_paint", State::idle, Loss::serverEnded,
                               false, Moment::firstPaint},
                      LossCase{"signal_then_server_ended_before_the_window_is_mapped", State::idle,
                               Loss::signalThenServerEnded, false, Moment::beforeMap},
                      LossCase{"server_ended_at_the_screen_set_up", State::idle, Loss::serverEnded,
                               false, Moment::screenSetUp},
                      LossCase{"server_ended_before_a_write_after_the_window_is_made", State::idle,
                               Loss::serverEnded, false, Moment::writeAfterMap},
                      LossCase{"server_ended_at_the_engines_start", State::idle, Loss::serverEnded,
                               false, Moment::engine},
                      LossCase{"server_ended_at_the_gl_set_up", State::idle, Loss::serverEnded,
                               false, Moment::gl}),
    [](const ::testing::TestParamInfo<LossCase>& tested) {
        return std::string(tested.param.name);
    });

}  // namespace
