/*
 * Tests StartupPipe against a real named-pipe client: each test builds a pipe server, connects
 * with ConnectNamedPipeClient on the path PipePath gives for kName, and reads back newline-ended
 * "kind:value" lines. The fixture points XDG_RUNTIME_DIR at a private temporary folder, so one
 * test's pipes never meet another's. It also swaps in a capturing debug sink, which TearDown hands
 * back. The cases cover sends made before any client connects, progress clamping, a second server
 * that cannot take the name, and the name being taken again once a pipe is destroyed.
 */
#include "app/startup/startup_pipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/system/debug_sink.h"
#include "platform/kernel_handle.h"
#include "platform/named_pipe.h"
#include "support/test_media.h"
#include "tests/base/scoped_env.h"

namespace {

using platform::HANDLE;

constexpr wchar_t kName[] = L"\\\\.\\pipe\\FHVideoCompressor";

// Reads one byte at a time until a newline, a failed read or a zero-byte read, and drops the
// newline. At the end of the stream it returns whatever was read so far, which may be empty.
std::string ReadLine(HANDLE client) {
    std::string line;
    char c = 0;
    size_t got = 0;
    while (platform::ReadFile(client, &c, 1, &got) && got == 1 && c != '\n') line.push_back(c);
    return line;
}

// Keeps every debug text in arrival order, so a test can compare the whole sequence at once.
struct CapturingSink final : ShareCode::IDebugSink {
    void Write(std::wstring_view text) override { lines.emplace_back(text); }
    std::vector<std::wstring> lines;
};

// Pipes live in the runtime folder, here a private temporary one.
class StartupPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is narrowed to owner-only access before any StartupPipe is built in it.
        ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
        // The old sink is kept so that TearDown can restore it whatever the test's outcome.
        previous = ShareCode::SetDebugSink(&sink);
    }
    void TearDown() override { ShareCode::SetDebugSink(previous); }

    HANDLE Connect() {
        return platform::ConnectNamedPipeClient(ShareCode::PipePath(kName), nullptr);
    }

    fhtest::TempDir runtime;
    // Declared after runtime because members are built in declaration order, so the folder exists
    // when its path is read here.
    fhtest::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
    CapturingSink sink;
    ShareCode::IDebugSink* previous = nullptr;
};

TEST_F(StartupPipeTest, AClientReadsANormalStartInOrder) {
    StartupPipe pipe;
    pipe.SendProgress(10);  // nobody listens yet: dropped, no wait
    HANDLE client = Connect();
    ASSERT_NE(client, platform::INVALID_HANDLE_VALUE);
    // The state line is the first line the client sees; the progress of 10 sent before Connect
    // never arrives.
    pipe.SendState("加载中...");
    for (int percent : {30, 60, 80, 100}) pipe.SendProgress(percent);
    pipe.SendExit();
    const std::vector<std::string> expected = {"state:加载中...", "progress:30",  "progress:60",
                                               "progress:80",     "progress:100", "exit:"};
    for (const std::string& line : expected) EXPECT_EQ(ReadLine(client), line);
    platform::CloseHandle(client);
    // These are the only two debug lines for the whole run, and they come in this order.
    EXPECT_EQ(sink.lines, (std::vector<std::wstring>{L"waiting for the start-up animation to end\n",
                                                     L"the start-up animation ended\n"}));
}

TEST_F(StartupPipeTest, ProgressIsClampedToPercent) {
    StartupPipe pipe;
    HANDLE client = Connect();
    ASSERT_NE(client, platform::INVALID_HANDLE_VALUE);
    const std::vector<std::pair<int, std::string>> cases = {
        {150, "progress:100"}, {-5, "progress:0"}, {0, "progress:0"}, {100, "progress:100"}};
    for (const auto& [percent, line] : cases) {
        pipe.SendProgress(percent);
        EXPECT_EQ(ReadLine(client), line) << percent;
    }
    platform::CloseHandle(client);
}

// A second copy of the program cannot take the name; its lines go nowhere and
// the first copy's client still reads only the first copy's lines.
TEST_F(StartupPipeTest, ASecondServerWritesNothing) {
    StartupPipe first;
    StartupPipe second;
    HANDLE client = Connect();
    ASSERT_NE(client, platform::INVALID_HANDLE_VALUE);
    // If the second server's lines reached the client, the first ReadLine would give "progress:50"
    // instead.
    second.SendProgress(50);
    second.SendExit();
    first.SendProgress(30);
    EXPECT_EQ(ReadLine(client), "progress:30");
    platform::CloseHandle(client);
}

// A run that ended gives the name back: the next run's client hears the
// next run, not silence.
TEST_F(StartupPipeTest, ANameIsTakenAgainAfterTheFirstPipeEnds) {
    // The second run's StartupPipe is built only after the first one has been destroyed at the end
    // of its loop pass, in the same folder.
    for (int run : {1, 2}) {
        SCOPED_TRACE(run);
        StartupPipe pipe;
        HANDLE client = Connect();
        ASSERT_NE(client, platform::INVALID_HANDLE_VALUE);
        pipe.SendProgress(run * 10);
        pipe.SendExit();
        EXPECT_EQ(ReadLine(client), "progress:" + std::to_string(run * 10));
        EXPECT_EQ(ReadLine(client), "exit:");
        platform::CloseHandle(client);
    }
}

}  // namespace
