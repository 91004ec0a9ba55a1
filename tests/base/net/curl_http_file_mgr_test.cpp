/*
 * Exercises CCurlHttpFileMgr, which runs queued downloads and reports them to a listener, against
 * a local HTTP server. Each test adds downloads with AddDownload or AddDownloadToFolder and calls
 * Start. It then waits on the Listener for the expected number of finished calls, calls StopAll,
 * and checks the results, file contents, server request counts and what is left on disk. The
 * Listener's callbacks may run on a thread other than the test's, so all its fields sit behind one
 * mutex, and waits use a condition variable bounded at 20 seconds. Retries are driven by
 * setRetries together with the listener's stopRetry answer.
 */
#include "base/net/curl_http_file_mgr.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "http_test_server.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

namespace fs = std::filesystem;
using fhtest::HttpReply;
using fhtest::HttpRequest;
using fhtest::LoopbackHttpServer;

// Converts a filesystem path to the wide string the manager takes, going through its UTF-8 narrow
// form.
std::wstring W(const fs::path& p) {
    return platform::Utf8ToWide(p.string());
}

// Returns the whole file as bytes; a missing file gives an empty string because the stream simply
// fails to open.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects finished reports and answers retry questions.
class Listener : public CCurlHttpFileMgrInterface2 {
public:
    // Only notes that some bytes arrived and wakes the waiters; it always returns 0.
    int progress(CCurlHttpFileMgr*, CCurlHttpFile*, int64_t downloaded, int64_t) override {
        std::lock_guard lock(mutex_);
        if (downloaded > 0) sawBytes_ = true;
        changed_.notify_all();
        return 0;
    }
    // Records the result, the in-memory body and the local path in call order, so index i of each
    // vector belongs to the same finished download.
    void finished(CCurlHttpFileMgr*, CCurlHttpFile* file, bool result) override {
        std::lock_guard lock(mutex_);
        results_.push_back(result);
        bodies_.emplace_back(file->getResponseData(), file->getResponseSize());
        paths_.push_back(file->getLocalPath());
        changed_.notify_all();
    }
    // Logs every attempt number it is asked about and answers true once that number reaches
    // stopAt_. With the default UINT64_MAX it never asks to stop.
    bool stopRetry(CCurlHttpFileMgr*, CCurlHttpFile*, uint64_t attempt) override {
        std::lock_guard lock(mutex_);
        retryAttempts_.push_back(attempt);
        return attempt >= stopAt_;
    }

    void StopRetriesAt(uint64_t attempt) { stopAt_ = attempt; }
    // Waits (bounded, so a fault fails the test instead of hanging it).
    bool WaitFinished(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return results_.size() >= count; });
    }
    // Returns true once any progress report counted more than zero bytes, or false after 20
    // seconds.
    bool WaitBytes() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return sawBytes_; });
    }
    // The getters return copies taken under the lock, so the test can inspect them while callbacks
    // may still arrive.
    std::vector<bool> Results() {
        std::lock_guard lock(mutex_);
        return results_;
    }
    std::vector<std::string> Bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    std::vector<std::wstring> Paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    std::vector<uint64_t> RetryAttempts() {
        std::lock_guard lock(mutex_);
        return retryAttempts_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> results_;
    std::vector<std::string> bodies_;
    std::vector<std::wstring> paths_;
    std::vector<uint64_t> retryAttempts_;
    uint64_t stopAt_ = UINT64_MAX;
    bool sawBytes_ = false;
};

// Runs three downloads through one manager. Once all have finished, PendingCount is zero and each
// file holds the text served for its own path.
TEST(DownloadManagerTest, DownloadsSeveralFilesAndReportsEachOnce) {
    fhtest::TempDir dir;
    LoopbackHttpServer server(
        [](const HttpRequest& r) { return fhtest::ServeContent(r, "content of " + r.target); });
    Listener listener;
    CCurlHttpFileMgr manager;
    manager.setListener(&listener);
    manager.setTimeout(10000);
    for (const char* name : {"a", "b", "c"}) {
        manager.AddDownload(server.Url(std::string("/") + name), W(dir.path() / name), nullptr);
    }
    ASSERT_TRUE(manager.Start());
    ASSERT_TRUE(listener.WaitFinished(3));
    EXPECT_EQ(listener.Results(), std::vector<bool>(3, true));
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_EQ(ReadFile(dir.path() / name), std::string("content of /") + name);
    }
    EXPECT_EQ(manager.PendingCount(), 0u);
    manager.StopAll();
    // StopAll after everything has finished must not report again, so the count stays at three.
    EXPECT_EQ(listener.Results().size(), 3u);
}

// retries is the manager's setting, attempts is the number of HEAD requests the server sees, and
// asked is the list of attempt numbers passed to stopRetry.
struct RetryCase {
    const char* name;
    uint64_t retries;
    uint64_t stopAt;  // stopRetry answers true from this attempt on
    size_t attempts;
    std::vector<uint64_t> asked;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadRetryTest : public ::testing::TestWithParam<RetryCase> {};

TEST_P(DownloadRetryTest, FailedDownloadIsRetriedThenReportedOnce) {
    const RetryCase& c = GetParam();
    // Every request gets status 500, so every attempt fails.
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{500, {}, "down"}; });
    Listener listener;
    listener.StopRetriesAt(c.stopAt);
    CCurlHttpFileMgr manager;
    manager.setListener(&listener);
    manager.setRetries(c.retries);
    manager.setRetryDelay(5);
    fhtest::TempDir dir;
    manager.AddDownload(server.Url("/f"), W(dir.path() / "f"), nullptr);
    manager.Start();
    ASSERT_TRUE(listener.WaitFinished(1));
    manager.StopAll();
    EXPECT_EQ(listener.Results(), std::vector<bool>{false});
    // Each attempt starts with a probe of the remote file.
    EXPECT_EQ(server.RequestsOf("HEAD").size(), c.attempts);
    EXPECT_EQ(listener.RetryAttempts(), c.asked);
    // A failed download leaves no file at its target path.
    EXPECT_FALSE(fs::exists(dir.path() / "f"));
}

// With two retries the download is tried three times, and stopRetry is asked after the first two
// failures with 0 and 1. When the listener answers true at attempt 1, only two attempts run
// although a third was allowed. With no retries, stopRetry is never asked.
INSTANTIATE_TEST_SUITE_P(Retries, DownloadRetryTest,
                         ::testing::Values(RetryCase{"no_retries", 0, UINT64_MAX, 1, {}},
                                           RetryCase{"two_retries", 2, UINT64_MAX, 3, {0, 1}},
                                           RetryCase{"listener_stops_retries", 2, 1, 2, {0, 1}}));

// The server's Content-Disposition name carries parent steps. The file must land inside the given
// folder under only the last name, and the reported path must name that file.
TEST(DownloadManagerTest, FolderDownloadUsesTheServerNameInsideTheFolder) {
    fhtest::TempDir dir;
    LoopbackHttpServer server([](const HttpRequest& r) {
        HttpReply reply = fhtest::ServeContent(r, "payload");
        reply.headers.emplace_back("Content-Disposition", "attachment; filename=../../evil.sh");
        return reply;
    });
    Listener listener;
    CCurlHttpFileMgr manager;
    manager.setListener(&listener);
    manager.setTimeout(10000);
    const fs::path folder = dir.path() / "in";
    CCurlHttpFile* file = manager.AddDownloadToFolder(server.Url("/get"), W(folder), nullptr);
    ASSERT_NE(file, nullptr);
    manager.Start();
    ASSERT_TRUE(listener.WaitFinished(1));
    manager.StopAll();
    EXPECT_EQ(listener.Results(), std::vector<bool>{true});
    EXPECT_EQ(ReadFile(folder / "evil.sh"), "payload");
    EXPECT_EQ(listener.Paths(), std::vector<std::wstring>{W(folder / "evil.sh")});
    // Nothing is written next to the folder, where the parent steps would have pointed.
    EXPECT_FALSE(fs::exists(dir.path() / "evil.sh"));
}

// The working directory is switched to the temp folder so that a relative write caused by the
// empty folder name would show up there; it is switched back before the checks.
TEST(DownloadManagerTest, EmptyFolderKeepsTheBodyInMemory) {
    fhtest::TempDir dir;
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());  // nothing may appear in the current folder either
    LoopbackHttpServer server([](const HttpRequest& r) { return fhtest::ServeContent(r, "mem"); });
    Listener listener;
    CCurlHttpFileMgr manager;
    manager.setListener(&listener);
    manager.setTimeout(10000);
    // Start comes before any download is added here, so downloads added to a running manager must
    // still be picked up.
    manager.Start();
    manager.AddDownload(server.Url("/one"), W(dir.path() / "one"), nullptr);
    ASSERT_TRUE(listener.WaitFinished(1));
    // An empty folder still yields a file object. Its body stays in memory and its reported local
    // path is empty.
    ASSERT_NE(manager.AddDownloadToFolder(server.Url("/two"), L"", nullptr), nullptr);
    ASSERT_TRUE(listener.WaitFinished(2));
    manager.StopAll();
    fs::current_path(cwd);
    EXPECT_EQ(listener.Results(), (std::vector<bool>{true, true}));
    EXPECT_EQ(listener.Bodies().at(1), "mem");
    EXPECT_EQ(listener.Paths().at(1), L"");
    EXPECT_FALSE(fs::exists(dir.path() / "two"));
    EXPECT_EQ(ReadFile(dir.path() / "one"), "mem");
}

// The server sends 1 MiB (1048576 bytes) in 1000-byte pieces with a 20 ms pause after each,
// roughly 21 s in total. The transfer is therefore still running when the first bytes are reported
// and StopAll lands in the middle of it.
TEST(DownloadManagerTest, StopAllEndsARunningDownload) {
    fhtest::TempDir dir;
    const std::string big = fhtest::BinaryContent(1 << 20);
    LoopbackHttpServer server([&](const HttpRequest& r) {
        HttpReply reply = fhtest::ServeContent(r, big);
        reply.pieceBytes = 1000;
        reply.piecePause = std::chrono::milliseconds(20);
        return reply;
    });
    Listener listener;
    CCurlHttpFileMgr manager;
    manager.setListener(&listener);
    manager.setRetries(5);
    manager.AddDownload(server.Url("/big"), W(dir.path() / "big"), nullptr);
    manager.Start();
    ASSERT_TRUE(listener.WaitBytes());
    manager.StopAll();
    // The download ended without retries, and reported its failure once.
    EXPECT_EQ(listener.Results(), std::vector<bool>{false});
    // Five retries were allowed, yet only one GET was made, so a stop is not retried as a failure.
    EXPECT_EQ(server.RequestsOf("GET").size(), 1u);
    EXPECT_EQ(manager.RunningCount(), 0u);
    EXPECT_FALSE(fs::exists(dir.path() / "big"));
}

// StopAll on an idle manager must not keep a later Start from running new downloads.
TEST(DownloadManagerTest, StartAfterStopAllRunsNewDownloads) {
    fhtest::TempDir dir;
    LoopbackHttpServer server([](const HttpRequest& r) { return fhtest::ServeContent(r, "x"); });
    Listener listener;
    CCurlHttpFileMgr manager;
    manager.setListener(&listener);
    manager.Start();
    manager.StopAll();
    manager.AddDownload(server.Url("/x"), W(dir.path() / "x"), nullptr);
    manager.Start();
    ASSERT_TRUE(listener.WaitFinished(1));
    EXPECT_EQ(listener.Results(), std::vector<bool>{true});
}

}  // namespace
}  // namespace ShareCode
