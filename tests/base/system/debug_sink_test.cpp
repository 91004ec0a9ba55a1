/*
 * Checks the debug text path. The default sink writes wide text to standard error as UTF-8. A sink
 * given to SetDebugSink takes the text unchanged until the previous sink is put back. Without a
 * UI, MessageBoxFormat writes there too, and CDebugStr only keeps a level.
 */
#include "base/system/debug_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/system/message_box.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

// Runs `write` with standard error sent to a file and returns what arrived.
template <typename F>
std::string CaptureStderr(F write) {
    fhtest::TempDir dir;
    const std::string path = dir.File("stderr");
    // Flushing first keeps text already buffered for stderr out of the file; the flush after
    // write() pushes the new text into the file before the saved descriptor is put back.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* file = std::fopen(path.c_str(), "wb");
    dup2(fileno(file), STDERR_FILENO);
    write();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::fclose(file);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DebugSinkTest, DefaultSinkWritesUtf8ToStandardError) {
    const std::string got = CaptureStderr([] { DebugOutput(L"线程取消： id 42\n"); });
    EXPECT_EQ(got, "线程取消： id 42\n");
}

TEST(DebugSinkTest, ReplaceableSink) {
    class Capture : public IDebugSink {
    public:
        void Write(std::wstring_view text) override { lines.emplace_back(text); }
        std::vector<std::wstring> lines;
    };
    Capture capture;
    // SetDebugSink returns the sink it replaces, so restoring it sends output to standard error
    // again, as the last check shows.
    IDebugSink* previous = SetDebugSink(&capture);
    DebugOutput(L"one");
    DebugOutput(L"two\r\n");
    SetDebugSink(previous);
    EXPECT_EQ(capture.lines, (std::vector<std::wstring>{L"one", L"two\r\n"}));
    EXPECT_EQ(CaptureStderr([] { DebugOutput(L"back"); }), "back");
}

TEST(MessageBoxDefaultTest, WithoutUiTheTextGoesToStandardError) {
    const std::string got =
        CaptureStderr([] { MessageBoxFormat(0, L"ErrorCode:%u", L"GetLocalTimeValue", 0, 75); });
    EXPECT_EQ(got, "[GetLocalTimeValue] ErrorCode:75\n");
}

TEST(CDebugStrTest, KeepsLevelAndDoesNothingElse) {
    CDebugStr plain;
    EXPECT_EQ(plain.GetLevel(), 1);
    CDebugStr leveled(3);
    EXPECT_EQ(leveled.GetLevel(), 3);
    EXPECT_TRUE(leveled.Open());
    EXPECT_TRUE(leveled.Close());
    EXPECT_TRUE(leveled.Release());
    EXPECT_TRUE(leveled.Reset());
    EXPECT_EQ(leveled.GetLevel(), 3);
    leveled.Init();
    EXPECT_EQ(leveled.GetLevel(), 1);
}

}  // namespace
}  // namespace ShareCode
