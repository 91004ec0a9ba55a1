// The test support that end-to-end tests lean on to see what a program
// leaves behind: were it blind, their "nothing is left" checks would pass
// whatever the program did.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_tree.h"
#include "tests/support/session_bus.h"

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

}  // namespace
