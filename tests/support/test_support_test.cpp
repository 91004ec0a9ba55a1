// The test support that end-to-end tests lean on to see what a program
// leaves behind: were it blind, their "nothing is left" checks would pass
// whatever the program did.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_tree.h"
#include "tests/support/session_bus.h"
#include "tests/support/silent_share.h"
#include "tests/support/test_media.h"

namespace {

using namespace std::chrono_literals;

std::string CommandOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The single process below `root` (or what is left behind) named `name`.
pid_t OneNamed(const std::vector<pid_t>& pids, const std::string& name) {
    pid_t found = 0;
    for (const pid_t pid : pids) {
        if (CommandOf(pid) == name) found = found ? -1 : pid;
    }
    return found;
}

TEST(ProcessTree, FindsGrandchildrenAndWhatAnEndedChildLeftBehind) {
    const fhtest::ChildSubreaper subreaper;
    ASSERT_TRUE(subreaper.Active());

    // A running child's own child counts; a kept process and its tree do
    // not count as left behind.
    fhtest::ChildProcess keeper({"/bin/sh", "-c", "sleep 60 & wait"}, {});
    ASSERT_TRUE(keeper.Started());
    pid_t grandchild = 0;
    ASSERT_TRUE(fhtest::PollUntil(
        [&] { return (grandchild = OneNamed(fhtest::Descendants(keeper.Pid()), "sleep")) > 0; },
        10s));
    EXPECT_EQ(fhtest::LeftBehind({keeper.Pid()}), std::vector<pid_t>{});

    // A child that ends before what it started: the orphan stays in this
    // process's tree, until it ends too.
    fhtest::ChildProcess quitter({"/bin/sh", "-c", "sleep 60 & exit 0"}, {});
    ASSERT_EQ(quitter.WaitExit(10s), 0);
    pid_t orphan = 0;
    ASSERT_TRUE(fhtest::PollUntil(
        [&] { return (orphan = OneNamed(fhtest::LeftBehind({keeper.Pid()}), "sleep")) > 0; }, 10s));
    EXPECT_NE(orphan, grandchild);
    ASSERT_EQ(kill(orphan, SIGKILL), 0);
    // Ended but not yet reaped: no longer running.
    EXPECT_TRUE(fhtest::PollUntil([&] { return fhtest::LeftBehind({keeper.Pid()}).empty(); }, 10s));
    EXPECT_EQ(waitpid(orphan, nullptr, 0), orphan);
    kill(grandchild, SIGKILL);
}

// A client reaches the private bus through the entry the tests hand the
// program, and the bus ends with the object.
TEST(SessionBus, AnswersItsClientsAndEndsWithTheObject) {
    const fhtest::ChildSubreaper subreaper;
    pid_t daemon = 0;
    {
        const fhtest::SessionBus bus;
        ASSERT_EQ(bus.Problem(), "");
        daemon = bus.Pid();
        fhtest::ChildProcess client(
            {"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"},
            {.env = {bus.EnvEntry(), "DISPLAY"}, .errorFile = "/dev/null", .captureOutput = true});
        EXPECT_EQ(client.WaitExit(10s), 0);
        EXPECT_EQ(fhtest::LeftBehind({daemon}), std::vector<pid_t>{});
    }
    EXPECT_NE(kill(daemon, 0), 0) << "the bus outlived its object";
    EXPECT_EQ(fhtest::LeftBehind({}), std::vector<pid_t>{});
}

// The silent share holds the processes under test only: another process
// (a desktop's trash service probing the new mount) gets its answer at
// once and counts for nothing, or a test would take its probe for the
// program being held. A process this test started is held until the share
// goes.
TEST(SilentShare, HoldsOnlyTheProcessesUnderTest) {
    const fhtest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "share");
    const std::string probe = dir.File("share/probe");
    int outsiderSays[2] = {-1, -1};
    ASSERT_EQ(pipe(outsiderSays), 0);
    const platform::UniqueFd said(outsiderSays[0]);
    platform::UniqueFd saying(outsiderSays[1]);
    pid_t child = -1;
    {
        fhtest::SilentShare share(dir.path() / "share");
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();

        // The outsider: a grandchild whose parent has ended, so that it
        // belongs to no process of this test any more.
        const pid_t middle = fork();
        ASSERT_GE(middle, 0);
        if (middle == 0) {
            const pid_t parent = getpid();
            if (fork() == 0) {
                while (getppid() == parent) usleep(1000);
                struct stat info {};
                const int error = stat(probe.c_str(), &info) == 0 ? 0 : errno;
                _exit(write(saying.Get(), &error, sizeof error) == sizeof error ? 0 : 1);
            }
            _exit(0);
        }
        ASSERT_EQ(waitpid(middle, nullptr, 0), middle);
        saying = platform::UniqueFd();
        pollfd ready{said.Get(), POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 60000), 1) << "the outsider is held";
        int error = 0;
        ASSERT_EQ(read(said.Get(), &error, sizeof error), static_cast<ssize_t>(sizeof error));
        EXPECT_EQ(error, EIO);
        EXPECT_FALSE(share.WaitForHeldRequest(0ms)) << "the outsider's request counted";

        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct stat info {};
            _exit(stat(probe.c_str(), &info) == 0 ? 0 : 1);
        }
        EXPECT_TRUE(share.WaitForHeldRequest(60s)) << "the child was not held";
        EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the child was answered";
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the share went: its stat fails";
}

// With a folder behind it, the share answers as that folder until the Nth
// request: a child reads a file through it whole; stopped from the first
// request on, a child's read waits until the share answers again.
TEST(SilentShare, AnswersAsItsFolderUntilItStops) {
    const fhtest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "share");
    std::filesystem::create_directories(dir.path() / "real" / "sub");
    std::ofstream(dir.path() / "real" / "sub" / "file") << "contents";
    const std::string path = dir.File("share/sub/file");
    const auto readsWhole = [&path] {
        const pid_t child = fork();
        if (child == 0) {
            std::ifstream in(path);
            std::string text;
            std::getline(in, text);
            _exit(text == "contents" ? 0 : 1);
        }
        return child;
    };
    for (const int holdFrom : {1000, 1}) {
        SCOPED_TRACE(holdFrom);
        fhtest::SilentShare share(dir.path() / "share", fhtest::SilentShare::Answer::None,
                                  {dir.path() / "real", holdFrom});
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
        const pid_t child = readsWhole();
        ASSERT_GT(child, 0);
        if (holdFrom == 1) {
            EXPECT_TRUE(share.WaitForHeldRequest(60s));
            EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "the stopped share answered";
            share.Resume();
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_GT(share.Requests(), 0);
    }
}

}  // namespace

// The tests' time limits stretch with the machine's load: a busy machine
// must not fail them, an idle one must not wait longer, and a reading that
// cannot be understood leaves the limits as they are.
TEST(BusyFactor, GrowsWithTheRunnableTasksPerCore) {
    const struct {
        const char* loadavg;
        const char* stat;
        unsigned cores;
        double factor;
    } cases[] = {
        {"0.52 0.40 0.33 1/402 9001\n", "cpu 1 2 3\nprocs_running 1\n", 8, 1.0},
        {"24.00 20.00 10.00 30/402 9001\n", "procs_running 2\n", 8, 3.0},
        {"2.00 2.00 2.00 3/402 9001\n", "procs_running 16\n", 4, 4.0},
        {"400.0 1 1 1/1 1\n", "procs_running 1\n", 2, 10.0},
        {"", "", 8, 1.0},
        {"nan 1 1 1/1 1\n", "procs_running x\n", 8, 1.0},
        {"12.0 1 1 1/1 1\n", "", 0, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loadavg);
        EXPECT_DOUBLE_EQ(fhtest::BusyFactorOf(c.loadavg, c.stat, c.cores), c.factor);
    }
}
