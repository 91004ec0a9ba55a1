/*
 * Tests the single-download class CCurlHttpFile and its free helpers against a local HTTP server.
 * A download first probes the remote file with HEAD and then fetches it with GET, and the tests
 * count both kinds of request to see which steps ran. The tests expect a ".part" file next to the
 * target never to remain after success or failure, and an existing target to stay unchanged when a
 * download fails. With resume on, an existing part file is continued with a Range request. Further
 * tests cover stopping and pausing from the listener, redirects, naming a download inside a folder
 * from Content-Disposition or the URL, and keeping the body in memory when no local path is given.
 */
#include "base/net/curl_http_file.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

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

std::wstring W(const fs::path& p) {
    return platform::Utf8ToWide(p.string());
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Overwrites the file; used to seed a part file or an old target before a download.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Records every progress report; can ask to stop at the first byte.
struct ProgressLog : CCurlHttpFileInterface {
    std::mutex mutex;
    std::vector<int64_t> downloaded;
    std::vector<int64_t> totals;
    bool stopAtFirstByte = false;
    // Records each report. With stopAtFirstByte set, the first report with bytes sets the file's
    // stop flag, which the stop test expects to end the transfer with CURLE_ABORTED_BY_CALLBACK.
    int onProgress(CCurlHttpFile* file, int64_t done, int64_t total) override {
        std::lock_guard lock(mutex);
        downloaded.push_back(done);
        totals.push_back(total);
        if (stopAtFirstByte && done > 0) file->setStop(true);
        return 0;
    }
};

// Every test downloads into out.bin in its own temp folder, and most of them serve the same 3000
// bytes.
class DownloadTest : public ::testing::Test {
protected:
    fs::path Target() const { return dir_.path() / "out.bin"; }
    CCurlHttpFile MakeFile(const LoopbackHttpServer& server, const std::string& path) {
        return CCurlHttpFile(W(Target()), server.Url(path), "", 2000, 10000, false);
    }

    // 3000 is the size the resume, failure and size tests check against.
    const std::string content_ = fhtest::BinaryContent(3000);
    fhtest::TempDir dir_;
};

// A 300000-byte file of known length takes one HEAD and one GET and appears under its final name
// with no .part left. getResponseSize is 0 because the body went only to disk.
TEST_F(DownloadTest, KnownLengthFileLandsUnderItsNameOnly) {
    const std::string big = fhtest::BinaryContent(300000);
    LoopbackHttpServer server([&](const HttpRequest& r) { return fhtest::ServeContent(r, big); });
    CCurlHttpFile file(W(Target()), server.Url("/f.bin"), "", 2000, 10000, false);
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_EQ(ReadFile(Target()), big);
    EXPECT_FALSE(fs::exists(W(Target()) + L".part"));
    EXPECT_EQ(file.getDownloaded(), 300000);
    EXPECT_EQ(file.getRemoteSize(), 300000);
    // The bytes went to the file, not into memory as well.
    EXPECT_EQ(file.getResponseSize(), 0u);
    EXPECT_EQ(server.RequestsOf("HEAD").size(), 1u);
    EXPECT_EQ(server.RequestsOf("GET").size(), 1u);
}

// Chunked transfer gives no length, so getRemoteSize reports -1, yet the download still completes
// from the chunks.
TEST_F(DownloadTest, ChunkedReplyWithoutLengthDownloads) {
    LoopbackHttpServer server([&](const HttpRequest&) {
        HttpReply r{200, {}, content_};
        r.chunked = true;
        r.pieceBytes = 500;
        return r;
    });
    CCurlHttpFile file = MakeFile(server, "/stream");
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_EQ(file.getRemoteSize(), -1);
    EXPECT_EQ(ReadFile(Target()), content_);
}

// A zero-length body still creates the target, as an empty file.
TEST_F(DownloadTest, EmptyRemoteFileGivesEmptyFile) {
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{200, {}, ""}; });
    CCurlHttpFile file = MakeFile(server, "/empty");
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    ASSERT_TRUE(fs::exists(Target()));
    EXPECT_EQ(fs::file_size(Target()), 0u);
}

// The part file holds the first 1000 bytes, so the GET asks for bytes=1000- and progress runs from
// 1000 up to 3000. Every total is the full 3000, not the 2000 still missing.
TEST_F(DownloadTest, ResumeContinuesThePartFileWithARange) {
    LoopbackHttpServer server(
        [&](const HttpRequest& r) { return fhtest::ServeContent(r, content_); });
    WriteFile(W(Target()) + L".part", content_.substr(0, 1000));
    ProgressLog log;
    CCurlHttpFile file = MakeFile(server, "/f.bin");
    file.setResume(true);
    file.setListener(&log);
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_EQ(ReadFile(Target()), content_);
    EXPECT_FALSE(fs::exists(W(Target()) + L".part"));
    const auto gets = server.RequestsOf("GET");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].Header("Range"), "bytes=1000-");
    ASSERT_FALSE(log.downloaded.empty());
    EXPECT_EQ(log.downloaded.front(), 1000);
    EXPECT_EQ(log.downloaded.back(), 3000);
    EXPECT_TRUE(std::is_sorted(log.downloaded.begin(), log.downloaded.end()));
    for (int64_t total : log.totals) EXPECT_EQ(total, 3000);
}

// The server ignores Range and the part file holds 1000 wrong bytes. The result equals the content
// exactly, so the download starts over instead of adding the full body after those bytes.
TEST_F(DownloadTest, ResumeStartsOverWhenTheServerIgnoresRanges) {
    LoopbackHttpServer server(
        [&](const HttpRequest& r) { return fhtest::ServeContent(r, content_, false); });
    WriteFile(W(Target()) + L".part", std::string(1000, 'X'));
    CCurlHttpFile file = MakeFile(server, "/f.bin");
    file.setResume(true);
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_EQ(ReadFile(Target()), content_);
}

// With resume on, a target that already has the full content counts as complete: isComplete is
// true and no GET is sent.
TEST_F(DownloadTest, ResumeOfACompleteFileTransfersNothing) {
    LoopbackHttpServer server(
        [&](const HttpRequest& r) { return fhtest::ServeContent(r, content_); });
    WriteFile(Target(), content_);
    CCurlHttpFile file = MakeFile(server, "/f.bin");
    file.setResume(true);
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_TRUE(file.isComplete());
    EXPECT_EQ(server.RequestsOf("GET").size(), 0u);
    EXPECT_EQ(ReadFile(Target()), content_);
}

// get is the reply to GET, while HEAD always gets the full 3000-byte probe. errorStart is the
// expected start of GetLastErr.
struct FailureCase {
    const char* name;
    HttpReply get;
    std::wstring errorStart;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadFailureTest : public DownloadTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// However the GET fails, the old target must keep its bytes and no part file may remain.
TEST_P(DownloadFailureTest, ExistingFileSurvivesAFailedDownload) {
    LoopbackHttpServer server([&](const HttpRequest& r) {
        if (r.method == "HEAD") return fhtest::ServeContent(r, content_);
        return GetParam().get;
    });
    WriteFile(Target(), "the old file");
    CCurlHttpFile file = MakeFile(server, "/f.bin");
    EXPECT_FALSE(file.request());
    EXPECT_TRUE(StartsWith(file.GetLastErr(), GetParam().errorStart)) << file.GetLastErr();
    EXPECT_EQ(ReadFile(Target()), "the old file");
    EXPECT_FALSE(fs::exists(W(Target()) + L".part"));
}

// truncated announces 3000 bytes but sends 1000, so curl reports a partial file. not_found fails
// on its status. shorter_than_probed sends a complete 10-byte reply that falls short of the 3000
// bytes the HEAD probe gave.
INSTANTIATE_TEST_SUITE_P(
    Failures, DownloadFailureTest,
    ::testing::Values(FailureCase{"truncated",
                                  [] {
                                      HttpReply r{200, {}, std::string(1000, 'a')};
                                      r.announcedLength = 3000;
                                      return r;
                                  }(),
                                  L"Transferred a partial file"},
                      FailureCase{"not_found", HttpReply{404, {}, "missing"},
                                  L"Err:HTTP status 404,"},
                      FailureCase{"shorter_than_probed", HttpReply{200, {}, std::string(10, 'a')},
                                  L"file download not finish,"}));

// HEAD announces 2^60 bytes, beyond the free disk space. The request therefore fails in the step
// before the transfer, sends no GET and creates neither a target nor a part file.
TEST_F(DownloadTest, NotEnoughSpaceFailsBeforeAnyByte) {
    LoopbackHttpServer server([](const HttpRequest& r) {
        HttpReply reply{200, {}, ""};
        if (r.method == "HEAD") reply.announcedLength = uint64_t{1} << 60;
        return reply;
    });
    CCurlHttpFile file = MakeFile(server, "/huge");
    EXPECT_FALSE(file.request());
    EXPECT_EQ(std::wstring(file.GetLastErr()),
              L"disk not enough space," + W(Target()) + L",CCurlHttpFile::curSetOptPre");
    EXPECT_EQ(server.RequestsOf("GET").size(), 0u);
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_FALSE(fs::exists(W(Target()) + L".part"));
}

// 200000 bytes in 1000-byte pieces with 20 ms pauses keep the transfer running for about 4 s, so
// the stop flag set at the first reported byte aborts it before the end, and no target remains.
TEST_F(DownloadTest, StopFlagAbortsTheTransfer) {
    const std::string big = fhtest::BinaryContent(200000);
    LoopbackHttpServer server([&](const HttpRequest& r) {
        HttpReply reply = fhtest::ServeContent(r, big);
        reply.pieceBytes = 1000;
        reply.piecePause = std::chrono::milliseconds(20);
        return reply;
    });
    ProgressLog log;
    log.stopAtFirstByte = true;
    CCurlHttpFile file = MakeFile(server, "/slow");
    file.setListener(&log);
    EXPECT_FALSE(file.request());
    EXPECT_EQ(file.getLastCode(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_NE(
        std::wstring(file.GetLastErr()).find(L"Operation was aborted by an application callback"),
        std::wstring::npos);
    EXPECT_FALSE(fs::exists(Target()));
}

// The Pauser pauses at the first report with bytes, lets a second report pass while paused, checks
// that at most 16384 more bytes came in, and then resumes. The download must still finish with the
// exact content.
TEST_F(DownloadTest, PauseHoldsAndResumeContinuesTheTransfer) {
    const std::string big = fhtest::BinaryContent(20000);
    LoopbackHttpServer server([&](const HttpRequest& r) {
        HttpReply reply = fhtest::ServeContent(r, big);
        reply.pieceBytes = 1000;
        reply.piecePause = std::chrono::milliseconds(10);
        return reply;
    });
    struct Pauser : CCurlHttpFileInterface {
        bool paused = false;
        bool resumed = false;
        int64_t atPause = 0;
        int callsWhilePaused = 0;
        int onProgress(CCurlHttpFile* file, int64_t done, int64_t) override {
            if (!paused && done > 0) {
                paused = file->pause();
                atPause = done;
            } else if (paused && !resumed) {
                // Nothing more arrives while the receiving side is held.
                if (++callsWhilePaused >= 2) {
                    EXPECT_LE(done, atPause + 16384);
                    resumed = file->resume();
                }
            }
            return 0;
        }
    } pauser;
    CCurlHttpFile file = MakeFile(server, "/f.bin");
    file.setListener(&pauser);
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_TRUE(pauser.paused);
    EXPECT_TRUE(pauser.resumed);
    EXPECT_EQ(ReadFile(Target()), big);
    EXPECT_FALSE(file.pause());  // no transfer runs now
}

// A 302 to another path on the same server is followed, and that path's body is saved.
TEST_F(DownloadTest, RedirectWithinHttpIsFollowed) {
    LoopbackHttpServer server([&](const HttpRequest& r) {
        if (r.target == "/old") return HttpReply{302, {{"Location", "/new"}}, "moved"};
        return fhtest::ServeContent(r, content_);
    });
    CCurlHttpFile file = MakeFile(server, "/old");
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_EQ(ReadFile(Target()), content_);
}

struct RedirectCase {
    const char* name;
    std::string location;
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadRedirectTest : public DownloadTest,
                             public ::testing::WithParamInterface<RedirectCase> {};

// Redirects to file: or ftp: are refused with CURLE_UNSUPPORTED_PROTOCOL during the size probe, so
// nothing is saved to disk or kept in memory. The ftp target uses a closed port, so nothing would
// answer even if the redirect were followed.
TEST_P(DownloadRedirectTest, RedirectToAnotherSchemeIsRefused) {
    LoopbackHttpServer server([&](const HttpRequest&) {
        return HttpReply{302, {{"Location", GetParam().location}}, "moved"};
    });
    CCurlHttpFile file = MakeFile(server, "/old");
    EXPECT_FALSE(file.request());
    EXPECT_EQ(file.getLastCode(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(StartsWith(file.GetLastErr(), L"remote file size can't get,")) << file.GetLastErr();
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(file.getResponseSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, DownloadRedirectTest,
    ::testing::Values(RedirectCase{"file", "file:///etc/passwd"},
                      RedirectCase{"ftp", "ftp://127.0.0.1:" +
                                              std::to_string(fhtest::ClosedPort()) + "/x"}));

// Status 405 to HEAD does not stop the download; the GET still fetches the content.
TEST_F(DownloadTest, ServerWithoutHeadStillDownloads) {
    LoopbackHttpServer server([&](const HttpRequest& r) {
        if (r.method == "HEAD") return HttpReply{405, {}, ""};
        return fhtest::ServeContent(r, content_);
    });
    CCurlHttpFile file = MakeFile(server, "/f.bin");
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_EQ(ReadFile(Target()), content_);
}

// An empty local path keeps the body in memory and leaves the temp folder empty.
TEST_F(DownloadTest, WithoutLocalPathTheBodyStaysInMemory) {
    LoopbackHttpServer server(
        [&](const HttpRequest& r) { return fhtest::ServeContent(r, content_); });
    CCurlHttpFile file(L"", server.Url("/f.bin"), "", 2000, 10000, false);
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_EQ(std::string(file.getResponseData(), file.getResponseSize()), content_);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

struct NameCase {
    const char* name;
    std::string disposition;  // empty: no header
    std::string path;
    std::wstring expected;  // file name inside the folder
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadNameTest : public DownloadTest, public ::testing::WithParamInterface<NameCase> {};

// prepareLocalPath works out the name inside the folder from Content-Disposition or from the URL;
// the folder two levels down does not exist beforehand. After the download exactly one regular
// file exists anywhere under the temp folder.
TEST_P(DownloadNameTest, ServerNamesNeverLeaveTheFolder) {
    const NameCase& c = GetParam();
    LoopbackHttpServer server([&](const HttpRequest& r) {
        HttpReply reply = fhtest::ServeContent(r, content_);
        if (!c.disposition.empty())
            reply.headers.emplace_back("Content-Disposition", c.disposition);
        return reply;
    });
    const fs::path folder = dir_.path() / "downloads" / "new";
    CCurlHttpFile file;
    file.setTimeout(10000);
    ASSERT_TRUE(file.prepareLocalPath(server.Url(c.path), W(folder))) << file.GetLastErr();
    // The expected path joins the folder and the name with a forward slash.
    EXPECT_EQ(file.getLocalPath(), W(folder) + L"/" + c.expected);
    file.setUrl(server.Url(c.path));
    ASSERT_TRUE(file.request()) << file.GetLastErr();
    EXPECT_EQ(ReadFile(folder / platform::WideToUtf8(c.expected)), content_);
    // Nothing was written anywhere else.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
        if (entry.is_regular_file()) ++files;
    }
    EXPECT_EQ(files, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DownloadNameTest,
    ::testing::Values(
        NameCase{"quoted_with_semicolon", "attachment; filename=\"a.zip\";", "/get", L"a.zip"},
        NameCase{"parent_steps", "attachment; filename=../../x", "/get", L"x"},
        NameCase{"windows_steps", "attachment; filename=\"..\\\\..\\\\evil.exe\"", "/get",
                 L"evil.exe"},
        NameCase{"absolute", "attachment; filename=\"/etc/cron.d/job\"", "/get", L"job"},
        NameCase{"only_dots_falls_back_to_url", "attachment; filename=\"..\"", "/dir/b.rar",
                 L"b.rar"},
        NameCase{"utf8_extended", "attachment; filename*=UTF-8''%E4%B8%AD%E6%96%87.txt", "/get",
                 L"中文.txt"},
        NameCase{"url_segment", "", "/dir/b.rar?token=1", L"b.rar"},
        NameCase{"url_escaped_slashes", "", "/d/..%2F..%2Fetc%2Fpasswd", L"passwd"}));

// A URL ending in / with no header gives no name. ResolveDownloadName returns false and clears the
// name it was given, ResolveDownloadPath returns an empty path, and an empty URL also fails.
TEST_F(DownloadTest, NameIsMissingWhenNothingGivesOne) {
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{200, {}, ""}; });
    std::wstring name = L"old";
    EXPECT_FALSE(ResolveDownloadName(server.Url("/"), name));
    EXPECT_EQ(name, L"");
    EXPECT_EQ(ResolveDownloadPath(server.Url("/"), W(dir_.path())), L"");
    EXPECT_FALSE(ResolveDownloadName("", name));
}

// GetRemoteFileSize uses HEAD only. A known length gives the size, chunked gives -1, and a 404 or
// an empty URL gives 0; no GET is ever sent.
TEST_F(DownloadTest, RemoteSizeReportsLengthUnknownAndFailure) {
    LoopbackHttpServer server([&](const HttpRequest& r) {
        if (r.target == "/chunked") {
            HttpReply reply{200, {}, ""};
            reply.chunked = true;
            return reply;
        }
        if (r.target == "/missing") return HttpReply{404, {}, ""};
        return fhtest::ServeContent(r, content_);
    });
    EXPECT_EQ(GetRemoteFileSize(server.Url("/f.bin")), 3000);
    EXPECT_EQ(GetRemoteFileSize(server.Url("/chunked")), -1);
    EXPECT_EQ(GetRemoteFileSize(server.Url("/missing")), 0);
    EXPECT_EQ(GetRemoteFileSize(""), 0);
    EXPECT_EQ(server.RequestsOf("GET").size(), 0u);
}

}  // namespace
}  // namespace ShareCode
