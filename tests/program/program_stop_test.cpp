// The real program on an X server of its own, told to stop by SIGTERM,
// SIGINT or SIGHUP (its terminal closed) in each of its states: it ends as
// a normal close does, within 2 s, with 128 + the signal, with its settings
// written and no work file left behind. A path no
// file system takes, given on the command line, is refused in the report
// at once rather than holding the window.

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
#include <vector>

#include "app/output/pending_output.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/test_media.h"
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

struct StopCase {
    const char* name;
    State state;
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramStop : public ::testing::TestWithParam<StopCase> {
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
    fs::path Settings() const {
        return m_home.path() / "data" / "FHVideoCompressor" / "config.ini";
    }
    std::string File(const std::string& name) const { return m_home.File(name); }

    bool WaitForWindow(const std::string& title, std::chrono::seconds limit) {
        return fhtest::PollUntil([&] { return fhtest::FindWindow(display, title) != 0; }, limit);
    }

    Display* display = nullptr;
    std::vector<std::string> env;

private:
    fhtest::TempDir m_home;
    std::unique_ptr<fhtest::XServer> m_server;
};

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
        case State::batch: {
            const std::string source = File("long.mp4");
            const std::string make =
                "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=60 "
                "-c:v mpeg4 -q:v 5 '" +
                source + "'";
            ASSERT_EQ(std::system(make.c_str()), 0);
            args = {FH_JOB_DRIVER_PATH, source};
            break;
        }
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

}  // namespace
