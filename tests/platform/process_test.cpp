/*
 * Tests the HANDLE-based process calls on POSIX: SpawnProcess with argv0, an address-space limit
 * and end-with-parent, GetProcessEnd telling an exit status from a signal, GetExitCodeProcess and
 * TerminateProcess. ChildRun runs a child to its end and keeps its standard output; RunningChild
 * keeps one alive once it has printed "ready". The parent-death test starts the program named by
 * FH_SPAWN_PARENT_HELPER through fhtest::ChildProcess, kills it and watches the grandchild through
 * a pidfd.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "platform/unique_fd.h"
#include "support/child_process.h"
#include "support/test_media.h"

namespace {

using platform::HANDLE;
using platform::ProcessEnd;

// Runs a request whose standard output comes back through a pipe; the child
// has ended and is collected when this returns.
class ChildRun {
public:
    // The parent's write end is closed right after spawning; while the parent held it, the read
    // loop would never see end of file. Output is read to the end before waiting, so a child
    // cannot stall on a full pipe while we wait for it.
    explicit ChildRun(platform::SpawnRequest request) {
        HANDLE readEnd = nullptr;
        HANDLE writeEnd = nullptr;
        if (!platform::CreatePipe(&readEnd, &writeEnd)) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        request.stdInput = platform::INVALID_HANDLE_VALUE;
        request.stdOutput = writeEnd;
        // SpawnProcess returns 0 on success and an errno value otherwise, for example ENOENT for a
        // missing program.
        spawnError = platform::SpawnProcess(request, &process);
        platform::CloseHandle(writeEnd);
        char buffer[512];
        size_t got = 0;
        // Stops when ReadFile fails or reports 0 bytes, which happens once every holder of the
        // write end, the child included, has closed it.
        while (spawnError == 0 && platform::ReadFile(readEnd, buffer, sizeof buffer, &got) &&
               got > 0) {
            output.append(buffer, got);
        }
        platform::CloseHandle(readEnd);
        if (spawnError == 0) {
            // Waits at most 30 seconds, so GetProcessEnd in the tests sees a child that has
            // already ended.
            EXPECT_EQ(platform::WaitForSingleObject(process, 30000), platform::WAIT_OBJECT_0);
        }
    }
    // The handle is closed only after a successful spawn; on failure SpawnProcess leaves
    // INVALID_HANDLE_VALUE in it.
    ~ChildRun() {
        if (spawnError == 0) {
            platform::CloseHandle(process);
        }
    }
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    // Starts at -1 so that an early return on pipe failure counts as a failed spawn and the
    // destructor closes nothing.
    int spawnError = -1;
    HANDLE process = nullptr;
    std::string output;
};

// Runs `script` under /bin/sh -c; with argv0 unset the child's argv[0] is the program exactly as
// given.
platform::SpawnRequest Shell(const std::string& script) {
    platform::SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", script};
    return request;
}

// Owns a running child that has said "ready"; ends it if a test leaves early.
class RunningChild {
public:
    // Nothing is read here; the test calls Line to wait for "ready" before acting on the child.
    explicit RunningChild(const std::string& script) {
        HANDLE writeEnd = nullptr;
        if (!platform::CreatePipe(&m_output, &writeEnd)) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        platform::SpawnRequest request = Shell(script);
        request.stdOutput = writeEnd;
        EXPECT_EQ(platform::SpawnProcess(request, &process), 0);
        // Closing our copy of the write end lets Line see end of file if the child exits without
        // printing.
        platform::CloseHandle(writeEnd);
    }
    ~RunningChild() {
        // Ends the child even when a failed ASSERT leaves the test early.
        platform::TerminateProcess(process, 1, 0);
        platform::CloseHandle(process);
        platform::CloseHandle(m_output);
    }
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // The first line of the child's output.
    std::string Line() {
        std::string line;
        char buffer[64];
        size_t got = 0;
        while (line.find('\n') == std::string::npos &&
               platform::ReadFile(m_output, buffer, sizeof buffer, &got) && got > 0) {
            line.append(buffer, got);
        }
        return line;
    }

    HANDLE process = nullptr;

private:
    HANDLE m_output = nullptr;
};

TEST(ProcessEnd, TellsASignalFromAnExitStatus) {
    struct Case {
        const char* script;
        ProcessEnd::How how;
        int value;
        platform::DWORD exitCode;  // what GetExitCodeProcess keeps reporting
    };
    // A signalled child's exit code is 128 plus the signal, as a shell reports it, so "exit 139"
    // and a SIGSEGV (11) both give 139 and only GetProcessEnd tells them apart. "ulimit -c 0"
    // keeps the crash from writing a core file.
    const Case cases[] = {
        {"exit 0", ProcessEnd::How::Exited, 0, 0},
        {"exit 3", ProcessEnd::How::Exited, 3, 3},
        {"exit 139", ProcessEnd::How::Exited, 139, 139},
        {"exit 255", ProcessEnd::How::Exited, 255, 255},
        {"ulimit -c 0; kill -SEGV $$", ProcessEnd::How::Signalled, SIGSEGV, 128 + SIGSEGV},
        {"kill -KILL $$", ProcessEnd::How::Signalled, SIGKILL, 128 + SIGKILL},
        {"kill -TERM $$", ProcessEnd::How::Signalled, SIGTERM, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // ChildRun has already collected the child, so the end read here is final.
        ChildRun run(Shell(c.script));
        ASSERT_EQ(run.spawnError, 0);
        ProcessEnd end;
        ASSERT_TRUE(platform::GetProcessEnd(run.process, &end));
        EXPECT_EQ(end.how, c.how);
        EXPECT_EQ(end.value, c.value);
        platform::DWORD code = 0;
        ASSERT_TRUE(platform::GetExitCodeProcess(run.process, &code));
        EXPECT_EQ(code, c.exitCode);
    }
}

// TerminateProcess sets the exit code it is given; the end still says which
// signal it took.
TEST(ProcessEnd, TerminatedChildShowsTheSignalThatEndedIt) {
    struct Case {
        const char* script;
        int signal;
    };
    const Case cases[] = {
        {"echo ready; exec sleep 30", SIGTERM},
        {"trap '' TERM; echo ready; exec sleep 30", SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunningChild child(c.script);
        // Waiting for "ready" ensures the trap is set and sleep has replaced the shell before any
        // signal is sent.
        ASSERT_EQ(child.Line(), "ready\n");
        // Starts from Unknown and -1, so the checks below prove GetProcessEnd overwrote both
        // fields with Running and 0.
        ProcessEnd end{ProcessEnd::How::Unknown, -1};
        ASSERT_TRUE(platform::GetProcessEnd(child.process, &end));
        EXPECT_EQ(end.how, ProcessEnd::How::Running);
        EXPECT_EQ(end.value, 0);
        // The second case ignores SIGTERM, and its expected SIGKILL shows TerminateProcess goes on
        // to kill it; either way the exit code reads 7, not 128 plus the signal.
        ASSERT_TRUE(platform::TerminateProcess(child.process, 7, 200));
        ASSERT_TRUE(platform::GetProcessEnd(child.process, &end));
        EXPECT_EQ(end.how, ProcessEnd::How::Signalled);
        EXPECT_EQ(end.value, c.signal);
        platform::DWORD code = 0;
        ASSERT_TRUE(platform::GetExitCodeProcess(child.process, &code));
        EXPECT_EQ(code, 7u);
    }
}

// A null handle, the invalid handle, a pipe handle and a null result pointer each make
// GetProcessEnd return false.
TEST(ProcessEnd, RefusesWhatIsNotAProcess) {
    ProcessEnd end;
    EXPECT_FALSE(platform::GetProcessEnd(nullptr, &end));
    EXPECT_FALSE(platform::GetProcessEnd(platform::INVALID_HANDLE_VALUE, &end));
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
    EXPECT_FALSE(platform::GetProcessEnd(readEnd, &end));
    platform::CloseHandle(readEnd);
    platform::CloseHandle(writeEnd);

    ChildRun run(Shell("exit 0"));
    ASSERT_EQ(run.spawnError, 0);
    EXPECT_FALSE(platform::GetProcessEnd(run.process, nullptr));
}

// The child reads its own argument vector back from the kernel.
TEST(SpawnArgv0, ReachesTheChildAsGiven) {
    struct Case {
        const char* program;
        std::optional<std::string> argv0;
        std::string expected;
    };
    // "sh" has no slash and is looked up in PATH; argv0 replaces only argv[0], and an empty argv0
    // stays an empty argument rather than falling back to the program name.
    const Case cases[] = {
        {"/bin/sh", std::nullopt, "/bin/sh"},
        {"sh", std::nullopt, "sh"},  // looked up in PATH
        {"/bin/sh", "gifsicle", "gifsicle"},
        {"sh", "gifsicle", "gifsicle"},
        {"/bin/sh", "name with blanks ✓", "name with blanks ✓"},
        {"/bin/sh", "", ""},
    };
    // $$ is the shell's own pid, and tr turns the NULs that separate cmdline's arguments into
    // newlines, so with argv0 "gifsicle" the output is "gifsicle\n-c\n" followed by the script and
    // a newline.
    const std::string script = "tr '\\0' '\\n' < /proc/$$/cmdline";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << " as " << c.argv0.value_or("(unset)"));
        platform::SpawnRequest request = Shell(script);
        request.program = c.program;
        request.argv0 = c.argv0;
        ChildRun run(request);
        ASSERT_EQ(run.spawnError, 0);
        EXPECT_EQ(run.output, c.expected + "\n-c\n" + script + "\n");
        ProcessEnd end;
        ASSERT_TRUE(platform::GetProcessEnd(run.process, &end));
        EXPECT_EQ(end.how, ProcessEnd::How::Exited);
        EXPECT_EQ(end.value, 0);
    }
}

// The limit holds in the child from its start and lowers only the soft
// limit; without one the child has ours.
TEST(SpawnAddressSpaceLimit, ReachesTheChild) {
    rlimit ours{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &ours), 0);
    // ulimit -v prints kilobytes or "unlimited", so limits are rendered the same way; 1 GiB,
    // 1073741824 bytes, becomes 1048576.
    const auto kilobytes = [](rlim_t value) {
        return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(value / 1024);
    };
    const uint64_t oneGiB = uint64_t{1} << 30;
    struct Case {
        uint64_t limit;
        std::string soft;
    };
    // A limit of 0 leaves the child with our soft limit; 1 GiB lowers it to the smaller of ours
    // and 1 GiB. The hard limit expected in both cases is ours.
    const Case cases[] = {
        {0, kilobytes(ours.rlim_cur)},
        {oneGiB, kilobytes(std::min<rlim_t>(ours.rlim_cur, oneGiB))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        platform::SpawnRequest request = Shell("ulimit -S -v; ulimit -H -v");
        request.addressSpaceLimit = c.limit;
        ChildRun run(request);
        ASSERT_EQ(run.spawnError, 0);
        EXPECT_EQ(run.output, c.soft + "\n" + kilobytes(ours.rlim_max) + "\n");
    }
}

// argv0 naming a real program does not make SpawnProcess run it: the missing program gives ENOENT
// and leaves the handle invalid.
TEST(SpawnArgv0, DoesNotChangeWhichProgramRuns) {
    platform::SpawnRequest request = Shell("exit 0");
    request.program = "/no/such/program";
    request.argv0 = "/bin/sh";
    HANDLE process = nullptr;
    EXPECT_EQ(platform::SpawnProcess(request, &process), ENOENT);
    EXPECT_EQ(process, platform::INVALID_HANDLE_VALUE);
}

}  // namespace

namespace {

// True once the process has ended, within `limitMs`; waits on a pidfd, which
// also works for a process that is not our child.
bool EndsWithin(int pidfd, int limitMs) {
    pollfd entry{pidfd, POLLIN, 0};
    // A pidfd turns readable when its process ends; poll returns 1 for the ready entry, 0 on
    // timeout, and a limit of 0 only looks.
    return ::poll(&entry, 1, limitMs) == 1 && (entry.revents & POLLIN) != 0;
}

// The helper is killed with SIGKILL and so runs no cleanup of its own; whether its sleeper ends
// depends only on the endWithParent setting the helper chose from the mode.
TEST(SpawnParentDeath, ChildrenEndWithAKilledParentUnlessMeantToOutliveIt) {
    const struct {
        const char* mode;
        bool ends;
    } cases[] = {{"ends", true}, {"outlives", false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.mode);
        fhtest::TempDir dir;
        const std::string pidFile = dir.File("sleeper.pid");
        fhtest::ChildProcess::Options options;
        options.captureOutput = true;
        // The helper prints "ready" after writing the pid file, so waiting for the line ensures
        // the read below sees the whole pid.
        fhtest::ChildProcess parent({FH_SPAWN_PARENT_HELPER, pidFile, entry.mode}, options);
        ASSERT_TRUE(parent.Started());
        ASSERT_TRUE(parent.WaitForLine("ready"));
        pid_t sleeper = 0;
        std::ifstream(pidFile) >> sleeper;
        ASSERT_GT(sleeper, 0);
        // The pidfd keeps referring to the sleeper after it is reparented at the helper's death,
        // and a later reuse of its pid cannot be mistaken for it.
        const platform::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, sleeper, 0)));
        ASSERT_TRUE(pidfd.Valid());
        // A zero-length look confirms the sleeper is still running before the helper is killed.
        ASSERT_FALSE(EndsWithin(pidfd.Get(), 0));

        parent.Signal(SIGKILL);
        // The killed helper is collected within 10 seconds before the sleeper is checked.
        ASSERT_TRUE(parent.WaitStatus(std::chrono::seconds(10)).has_value());
        if (entry.ends) {
            EXPECT_TRUE(EndsWithin(pidfd.Get(), 10000));
        } else {
            // The kernel sends the parent-death signal before the parent can
            // be collected, so a short look suffices.
            EXPECT_FALSE(EndsWithin(pidfd.Get(), 300));
            ::kill(sleeper, SIGKILL);
            // The outliving sleeper was killed by hand so it does not linger for its 300 seconds,
            // and its ending confirms the pidfd was tracking it.
            EXPECT_TRUE(EndsWithin(pidfd.Get(), 10000));
        }
    }
}

}  // namespace
