// The files the program and batch_run read from the user's folders, each
// replaced by something hostile at once (a FIFO, a link to /dev/zero, a
// folder, 64 MB of garbage): the program still reaches its window and runs a
// job, batch_run still finishes one, both with the defaults, within seconds.
// The updater's and the crash uploader's own files are tested beside them
// (tests/online/voup_test.cpp, crash_upload_test.cpp).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/hostile_file.h"
#include "tests/support/poll_until.h"
#include "tests/support/session_bus.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using fhtest::HostileKind;

// Every file of the user's folders that a start and a job read.
const char* const kUserFiles[] = {
    "config/user-dirs.dirs",
    "data/FHVideoCompressor/config.ini",
    "data/FHVideoCompressor/account.json",
    "data/FHVideoCompressor/service-config.json",
    "data/FHVideoCompressor/update-result",
    // Left-over crash reports go to the uploader at every start.
    "cache/dravesk/crash-8-1.txt",
};

class HostileUserFiles : public ::testing::TestWithParam<HostileKind> {
protected:
    void SetUp() override {
        const fs::path home = m_home.path();
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        fs::create_directories(Out());
        for (const char* file : kUserFiles) {
            ASSERT_TRUE(fhtest::MakeHostile(home / file, GetParam().kind)) << file;
        }
        m_source = (home / "clip.mp4").string();
        const std::string make =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25:duration=20 "
            "-c:v mpeg4 -q:v 5 '" +
            m_source + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }

    fs::path Out() const { return m_home.path() / "out"; }
    std::vector<std::string> Env() const {
        const std::string home = m_home.path().string();
        return {"HOME=" + home,
                "XDG_DATA_HOME=" + home + "/data",
                "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_CACHE_HOME=" + home + "/cache",
                "XDG_RUNTIME_DIR=" + home + "/run",
                "FH_SERVICE_BASE",
                "QT_QPA_PLATFORM=offscreen",
                "QTWEBENGINE_DISABLE_SANDBOX=1",
                m_bus.EnvEntry()};
    }

    fhtest::TempDir m_home;
    fhtest::SessionBus m_bus;
    std::string m_source;
};

TEST_P(HostileUserFiles, TheProgramReachesItsWindowAndRunsAJob) {
    const std::string log = m_home.File("program.log");
    fhtest::ChildProcess program({FH_JOB_DRIVER_PATH, m_source},
                                 {.env = Env(), .errorFile = log, .captureOutput = true});
    ASSERT_TRUE(program.Started());
    // The driver says "running" once the window is up and its job writes.
    const bool running = [&] {
        std::atomic<bool> seen{false};
        std::thread reader([&] { seen = program.WaitForLine("running"); });
        const bool inTime = fhtest::PollUntil([&] { return seen.load(); }, fhtest::Scaled(60s));
        if (!inTime) program.Signal(SIGKILL);
        reader.join();
        return inTime;
    }();
    std::ifstream text(log);
    const std::string errors((std::istreambuf_iterator<char>(text)), {});
    ASSERT_TRUE(running) << errors;
    // Still answering: the stop signal ends the job and the program.
    program.Signal(SIGTERM);
    const std::optional<int> status = program.WaitStatus(fhtest::Scaled(30s));
    ASSERT_TRUE(status.has_value()) << "the program did not end on SIGTERM\n" << errors;
    EXPECT_TRUE(WIFEXITED(*status)) << errors;
}

TEST_P(HostileUserFiles, BatchRunFinishesAJob) {
    const std::string log = m_home.File("batch.log");
    fhtest::ChildProcess batch({FH_BATCH_RUN_PATH, "--out", Out().string(), m_source},
                               {.env = Env(), .errorFile = log});
    ASSERT_TRUE(batch.Started());
    const std::optional<int> code = batch.WaitExit(fhtest::Scaled(60s));
    std::ifstream text(log);
    const std::string errors((std::istreambuf_iterator<char>(text)), {});
    ASSERT_EQ(code, 0) << errors;
    size_t results = 0;
    for (const auto& item : fs::recursive_directory_iterator(Out())) {
        results += item.path().extension() == ".mp4" ? 1 : 0;
    }
    EXPECT_EQ(results, 1u) << errors;
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileUserFiles, ::testing::ValuesIn(fhtest::kHostileKinds),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
