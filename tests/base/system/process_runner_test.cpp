/*
 * Tests CProcessRunner and the handle helpers by running the child program in its modes. Output is
 * collected through pipes whose read end the test keeps. Each test closes its own write end once
 * the child has started, so reading ends when the child does. Further tests cover arguments, exit
 * codes, start failures, stopping children that ignore SIGTERM and the destructor's bounded wait.
 * Named pipes are checked in a private runtime folder: who may write, the single first instance
 * and names that would leave the folder.
 */
#include "base/system/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/named_pipe.h"
#include "platform/process.h"
#include "platform/utf.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"

namespace {

using namespace ShareCode;
using platform::INVALID_HANDLE_VALUE;

const std::wstring kChild = platform::Utf8ToWide(FH_PROCESS_CHILD);

// Everything the read end gives until the writers have gone.
std::string ReadAll(HANDLE readEnd) {
    std::string out;
    char buffer[512];
    size_t got = 0;
    // Stops when ReadFile fails or gives zero bytes, which only happens once every write end is
    // closed; a write end still open in this process would make this loop block for good.
    while (platform::ReadFile(readEnd, buffer, sizeof buffer, &got) && got > 0) {
        out.append(buffer, got);
    }
    return out;
}

std::string ReadLine(HANDLE readEnd) {
    std::string line;
    char c = 0;
    size_t got = 0;
    // One byte at a time, so nothing past the newline is taken from the pipe and a later ReadLine
    // still gets the next line.
    while (platform::ReadFile(readEnd, &c, 1, &got) && got == 1 && c != '\n') {
        line.push_back(c);
    }
    return line;
}

// A pipe whose read end the test keeps; the runner's child gets the write end.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    Pipe() { EXPECT_TRUE(platform::CreatePipe(&read, &write)); }
    ~Pipe() {
        platform::CloseHandle(read);
        platform::CloseHandle(write);
    }
    // After the child has its copy: the read end then ends with the child.
    void CloseWrite() {
        platform::CloseHandle(write);
        write = nullptr;
    }
};

struct ArgumentCase {
    const char* name;
    std::vector<std::wstring> arguments;
};

// Lets gtest print a failing parameter by its case name instead of its raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

class ProcessArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ProcessArguments, ReachTheChildUnchanged) {
    Pipe output;
    CProcessRunner runner;
    runner.SetStdOutput(output.write);
    // The first argument picks the child's echo mode; the table's arguments follow it unchanged.
    std::vector<std::wstring> arguments{L"echo"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    ASSERT_EQ(runner.RunProcess(kChild, arguments, true), kRunStarted);
    output.CloseWrite();

    std::string expected;
    // The child prints each argument's length in UTF-8 bytes, so the expectation does the same:
    // L"ü" gives "2:ü", and L"中文 名" gives "10:中文 名" (three bytes per Chinese character plus one
    // for the blank).
    for (const std::wstring& argument : GetParam().arguments) {
        const std::string bytes = platform::WideToUtf8(argument);
        expected += std::to_string(bytes.size()) + ":" + bytes + "\n";
    }
    EXPECT_EQ(ReadAll(output.read), expected);
    // Preset to a value no case expects, so a Wait that never wrote the code would be noticed.
    uint32_t code = 99;
    EXPECT_TRUE(runner.Wait(true, &code));
    EXPECT_EQ(code, 0u);
}

// Each case holds text that quoting or a shell would alter; the child must see every argument byte
// for byte, empty ones included.
INSTANTIATE_TEST_SUITE_P(
    Table, ProcessArguments,
    ::testing::Values(ArgumentCase{"blanks", {L"a", L"b c", L"  lead and trail  "}},
                      ArgumentCase{"quotes", {L"say \"hi\"", L"it's", L"\""}},
                      ArgumentCase{"shell_characters",
                                   {L"$HOME", L"*", L"a;b", L"`id`", L"|", L">out", L"&&"}},
                      ArgumentCase{"backslashes", {L"C:\\dir\\", L"\\\"", L"end\\"}},
                      ArgumentCase{"empty_arguments", {L"", L"x", L""}},
                      ArgumentCase{"percent_signs", {L"%s%d", L"%PATH%"}},
                      ArgumentCase{"non_ascii", {L"中文 名", L"ü"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ProcessRunner, CommandLineJoinsArgumentsForShowingOnly) {
    CProcessRunner runner;
    ASSERT_EQ(runner.RunProcess(kChild, {L"echo", L"b c"}, true), kRunStarted);
    // The arguments are joined with blanks and no quoting, so "b c" cannot be told from two
    // arguments here; the line is only for display.
    EXPECT_EQ(runner.GetCommandLine(), kChild + L" echo b c");
    EXPECT_TRUE(runner.Wait(true, nullptr));
}

TEST(ProcessRunner, ReportsExitCodes) {
    // 255 is the highest exit status a POSIX process can report.
    for (const uint32_t expected : {0u, 3u, 255u}) {
        CProcessRunner runner;
        ASSERT_EQ(runner.RunProcess(kChild, {L"exit", std::to_wstring(expected)}, true),
                  kRunStarted);
        uint32_t code = 99;
        EXPECT_TRUE(runner.Wait(true, &code));
        EXPECT_EQ(code, expected);
    }
}

TEST(ProcessRunner, StartFailuresHaveTheirCodes) {
    fhtest::TempDir dir;
    CProcessRunner runner;
    // A missing path and a bare name not found on the PATH both give kRunNotFound.
    EXPECT_EQ(runner.RunProcess(platform::Utf8ToWide(dir.File("missing")), {}, true), kRunNotFound);
    EXPECT_EQ(runner.RunProcess(L"fh-no-such-program-anywhere", {}, true), kRunNotFound);
    EXPECT_EQ(runner.RunShell(platform::Utf8ToWide(dir.File("missing")), {}, true), kRunNotFound);
    // A folder is there but cannot run.
    EXPECT_EQ(runner.RunProcess(platform::Utf8ToWide(dir.path().string()), {}, true), kRunFailed);
    EXPECT_EQ(runner.GetProcess(), nullptr);
    EXPECT_TRUE(runner.Wait(false, nullptr));
}

TEST(ProcessRunner, WithoutAProcessWaitAndTerminateSucceed) {
    CProcessRunner runner;
    uint32_t code = 42;
    // With no process, all three calls succeed and leave the code as it was, 42.
    EXPECT_TRUE(runner.Wait(false, &code));
    EXPECT_TRUE(runner.WaitFor(10, &code));
    EXPECT_TRUE(runner.Terminate());
    EXPECT_EQ(code, 42u);
}

TEST(ProcessRunner, TerminateEndsARunningChildWithCodeOne) {
    CProcessRunner runner;
    ASSERT_EQ(runner.RunProcess(kChild, {L"wait"}, true), kRunStarted);
    uint32_t code = 99;
    // While the child runs, Wait(false, ...) returns false and leaves the code alone.
    EXPECT_FALSE(runner.Wait(false, &code));
    EXPECT_EQ(code, 99u);
    EXPECT_TRUE(runner.Terminate());
    // Succeeds right after Terminate, so the child has already ended by then; its code is 1.
    EXPECT_TRUE(runner.Wait(false, &code));
    EXPECT_EQ(code, 1u);
}

TEST(ProcessRunner, TerminateKillsAChildThatIgnoresTheRequest) {
    Pipe output;
    CProcessRunner runner;
    runner.SetStdOutput(output.write);
    ASSERT_EQ(runner.RunProcess(kChild, {L"stubborn"}, true), kRunStarted);
    output.CloseWrite();
    // Waiting for "ready" makes sure SIGTERM is ignored before Terminate runs, so the child can
    // only end by the harder means.
    ASSERT_EQ(ReadLine(output.read), "ready");  // SIGTERM is ignored from here on
    EXPECT_TRUE(runner.Terminate());
    uint32_t code = 99;
    EXPECT_TRUE(runner.Wait(false, &code));
    EXPECT_EQ(code, 1u);
}

TEST(ProcessRunner, DestructorDoesNotWaitForeverForAHungChild) {
    int pid = 0;
    {
        CProcessRunner runner;
        // With no wait allowed, the destructor must still end the child and collect it.
        runner.SetDestroyWait(0);
        ASSERT_EQ(runner.RunProcess(kChild, {L"wait"}, true), kRunStarted);
        pid = runner.GetProcessId();
        ASSERT_GT(pid, 0);
    }
    // Ended and collected: the id names no process any more.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessRunner, StandardStreamsGoThroughPipes) {
    Pipe input;
    Pipe output;
    CProcessRunner runner;
    // The setters return the runner, so they chain.
    runner.SetStdInput(input.read).SetStdOutput(output.write);
    ASSERT_EQ(runner.RunProcess(kChild, {L"cat"}, true), kRunStarted);
    output.CloseWrite();
    const std::string text = "line one\nline two\n";
    size_t written = 0;
    ASSERT_TRUE(platform::WriteFile(input.write, text.data(), text.size(), &written));
    // Closing the input's write end gives cat end of input, so it exits and the output pipe ends
    // with it.
    input.CloseWrite();
    EXPECT_EQ(ReadAll(output.read), text);
    EXPECT_TRUE(runner.Wait(true, nullptr));
}

TEST(ProcessRunner, StandardErrorGoesToTheOutputHandle) {
    Pipe output;
    CProcessRunner runner;
    runner.SetStdOutput(output.write);
    ASSERT_EQ(runner.RunProcess(kChild, {L"stderr", L"oops"}, true), kRunStarted);
    output.CloseWrite();
    // No separate error handle is set, and the text written to stderr arrives on the output
    // handle.
    EXPECT_EQ(ReadAll(output.read), "oops");
}

TEST(ProcessRunner, RunShellRunsPathsAndNamesFromThePath) {
    CProcessRunner runner;
    ASSERT_EQ(runner.RunShell(kChild, {L"exit", L"5"}, false), kRunStarted);
    // RunShell shows only the arguments, without the program.
    EXPECT_EQ(runner.GetCommandLine(), L"exit 5");
    uint32_t code = 0;
    EXPECT_TRUE(runner.Wait(true, &code));
    EXPECT_EQ(code, 5u);

    // A bare name is looked up on the PATH.
    ASSERT_EQ(runner.RunShell(L"true", {}, false), kRunStarted);
    EXPECT_TRUE(runner.Wait(true, &code));
    EXPECT_EQ(code, 0u);
}

TEST(ProcessHandles, CloseHandleIfSignalledKeepsARunningProcess) {
    HANDLE none = nullptr;
    // A null handle counts as done and returns true.
    EXPECT_TRUE(CloseHandleIfSignalled(none));

    CProcessRunner runner;
    ASSERT_EQ(runner.RunProcess(kChild, {L"wait"}, true), kRunStarted);
    HANDLE process = runner.GetProcess();
    // A process still running returns false and keeps its handle.
    EXPECT_FALSE(CloseHandleIfSignalled(process));
    EXPECT_EQ(process, runner.GetProcess());
    ASSERT_TRUE(runner.Terminate());
}

TEST(ProcessHandles, SignalledHandlesAreClosedAndCleared) {
    platform::SpawnRequest request;
    request.program = FH_PROCESS_CHILD;
    request.arguments = {"exit", "0"};
    HANDLE process = nullptr;
    // SpawnProcess returns 0 when the child starts.
    ASSERT_EQ(platform::SpawnProcess(request, &process), 0);
    HANDLE copy = process;
    WaitAndCloseHandle(process);
    EXPECT_EQ(process, nullptr);
    // The copy names a closed handle, so waiting on it fails.
    EXPECT_EQ(platform::WaitForSingleObject(copy, 0), platform::WAIT_FAILED);

    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
    platform::CloseHandle(writeEnd);  // the read end is signalled: its writer has gone
    EXPECT_TRUE(CloseHandleIfSignalled(readEnd));
    EXPECT_EQ(readEnd, nullptr);
}

TEST(ProcessHandles, HolderClosesItsHandleOnce) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(platform::CreatePipe(&readEnd, &writeEnd));
    {
        // The holder owns only the write end; the read end is closed by hand below.
        CHandleHolder holder(writeEnd);
        EXPECT_EQ(holder.Get(), writeEnd);
        holder.Close();
        EXPECT_EQ(holder.Get(), INVALID_HANDLE_VALUE);
        // A second Close finds INVALID_HANDLE_VALUE and has nothing to do.
        holder.Close();  // nothing left to close
    }
    size_t written = 0;
    // The write fails because the holder really closed the write end.
    EXPECT_FALSE(platform::WriteFile(writeEnd, "x", 1, &written));
    platform::CloseHandle(readEnd);
}

// Named pipes live in the runtime folder, here a private temporary one.
class NamedPipe : public ::testing::Test {
protected:
    // Owner-only access, as a runtime folder is expected to have.
    void SetUp() override { ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0); }

    fhtest::TempDir runtime;
    // Declared after runtime, so the path exists when the variable is set and the variable is
    // restored before the folder goes.
    fhtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    static constexpr uint32_t kFirst = FILE_FLAG_FIRST_PIPE_INSTANCE | PIPE_ACCESS_DUPLEX;
    static constexpr wchar_t kName[] = L"\\\\.\\pipe\\FHVideoCompressor";
};

TEST_F(NamedPipe, WritesReachOnlyAClientThatIsConnected) {
    CHandleHolder server;
    CreateNamedPipeHolder(server, kName, kFirst, PIPE_REJECT_REMOTE_CLIENTS, 1, 10240, 10240, 0,
                          nullptr);
    ASSERT_NE(server.Get(), INVALID_HANDLE_VALUE);
    // The part of the name after the pipe prefix becomes a file in the runtime folder.
    EXPECT_EQ(PipePath(kName), runtime.File("FHVideoCompressor"));

    size_t written = 0;
    // With no client connected, the write fails rather than being kept for later; 6 is the length
    // of "early\n".
    EXPECT_FALSE(platform::WriteFile(server.Get(), "early\n", 6, &written));

    HANDLE client = platform::ConnectNamedPipeClient(PipePath(kName), nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    const std::string lines = "progress:30\nexit:\n";
    // One write of two lines comes out as two lines on the client side.
    EXPECT_TRUE(platform::WriteFile(server.Get(), lines.data(), lines.size(), &written));
    EXPECT_EQ(ReadLine(client), "progress:30");
    EXPECT_EQ(ReadLine(client), "exit:");

    // The client goes; writes fail again until another one comes.
    platform::CloseHandle(client);
    EXPECT_FALSE(platform::WriteFile(server.Get(), "x\n", 2, &written));
    client = platform::ConnectNamedPipeClient(PipePath(kName), nullptr);
    EXPECT_TRUE(platform::WriteFile(server.Get(), "again\n", 6, &written));
    EXPECT_EQ(ReadLine(client), "again");
    platform::CloseHandle(client);
}

TEST_F(NamedPipe, FirstInstanceRefusesASecondServer) {
    CHandleHolder first;
    CreateNamedPipeHolder(first, kName, kFirst, 0, 1, 0, 0, 0, nullptr);
    ASSERT_NE(first.Get(), INVALID_HANDLE_VALUE);
    CHandleHolder second;
    // The first-instance flag makes a second server on the same name fail.
    CreateNamedPipeHolder(second, kName, kFirst, 0, 1, 0, 0, 0, nullptr);
    EXPECT_EQ(second.Get(), INVALID_HANDLE_VALUE);

    // Once the first has closed, the name is free and its socket file gone.
    first.Close();
    struct stat info {};
    // lstat fails because the first server removed its socket file on Close.
    EXPECT_NE(::lstat(PipePath(kName).c_str(), &info), 0);
    CreateNamedPipeHolder(second, kName, kFirst, 0, 1, 0, 0, 0, nullptr);
    EXPECT_NE(second.Get(), INVALID_HANDLE_VALUE);
}

TEST_F(NamedPipe, NamesCannotLeaveTheRuntimeFolder) {
    // A name that is "..", holds a slash, is relative or is empty maps to no path, and no pipe is
    // made for it.
    for (const wchar_t* name : {L"\\\\.\\pipe\\..", L"\\\\.\\pipe\\a/b", L"../x", L""}) {
        EXPECT_EQ(PipePath(name), "") << platform::WideToUtf8(name);
        CHandleHolder holder;
        CreateNamedPipeHolder(holder, name, kFirst, 0, 1, 0, 0, 0, nullptr);
        EXPECT_EQ(holder.Get(), INVALID_HANDLE_VALUE);
    }
}

}  // namespace
