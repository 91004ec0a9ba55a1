// The package's download against a loopback server that can leave out the
// length, trickle or run on: bounded by the manifest's size and a minimum
// speed, and nothing is left of a download that failed.

#include "programs/voup/package_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "support/test_media.h"
#include "tests/base/net/http_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Fast enough for any loopback transfer; a stall is noticed within a second.
constexpr voup::DownloadLimits kTestLimits{1024, 1, 5000, 60000};
using Kind = voup::DownloadOutcome::Kind;

Kind Download(const std::string& url, const std::string& path, uint64_t size,
              const voup::DownloadLimits& limits = kTestLimits, const std::string& caFile = "",
              const std::atomic<bool>* cancel = nullptr, const voup::DownloadProgress& seen = {}) {
    const voup::DownloadOutcome outcome =
        voup::DownloadPackage(url, path, size, caFile, limits, cancel, seen);
    if (outcome.kind != Kind::Downloaded) std::cerr << "not downloaded: " << outcome.why << "\n";
    return outcome.kind;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PackageDownload, AWholePackageArrivesWithOrWithoutItsLength) {
    const std::string package = fhtest::BinaryContent(300000);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        fhtest::LoopbackHttpServer server([&](const fhtest::HttpRequest&) {
            fhtest::HttpReply reply;
            reply.body = package;
            reply.chunked = chunked;
            return reply;
        });
        fhtest::TempDir dir;
        const std::string path = dir.File("package.tar.gz");
        EXPECT_EQ(Download(server.Url("/p.tar.gz"), path, package.size()), Kind::Downloaded);
        EXPECT_EQ(Read(path), package);
    }
}

// The package folder may be a link to the user's files: a file or link
// already under the name is not the download's to replace.
TEST(PackageDownload, WhatIsAlreadyThereIsLeftAsItIs) {
    fhtest::LoopbackHttpServer server([](const fhtest::HttpRequest&) {
        fhtest::HttpReply reply;
        reply.body = "package";
        return reply;
    });
    fhtest::TempDir dir;
    const std::string users = dir.File("holiday.mp4");
    std::ofstream(users) << "the user's";
    const std::string link = dir.File("linked.tar.gz");
    fs::create_symlink(users, link);
    for (const std::string& path : {users, link}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Download(server.Url("/p.tar.gz"), path, 7), Kind::Failed);
        EXPECT_EQ(Read(users), "the user's");
    }
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST(PackageDownload, WhatRunsPastTheSizeStallsOrFailsIsGivenUpAndRemoved) {
    constexpr uint64_t kSize = 100000;
    const struct {
        const char* what;
        fhtest::HttpReply reply;
    } cases[] = {
        // No length to refuse up front: cut off as it passes the size.
        {"chunked, one byte too many", {.body = std::string(kSize + 1, 'x'), .chunked = true}},
        {"a length above the size", {.body = std::string(kSize + 1, 'x')}},
        {"trickling", {.body = std::string(kSize, 'x'), .pieceBytes = 100, .piecePause = 400ms}},
        {"silent", {.body = std::string(kSize, 'x'), .delay = 30s}},
        {"cut short", {.body = std::string(kSize / 2, 'x'), .announcedLength = kSize}},
        {"not found", {.status = 404, .body = "no such package"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        fhtest::LoopbackHttpServer server([&](const fhtest::HttpRequest&) { return entry.reply; });
        fhtest::TempDir dir;
        const std::string path = dir.File("package.tar.gz");
        const auto start = Clock::now();
        EXPECT_EQ(Download(server.Url("/p.tar.gz"), path, kSize), Kind::Failed);
        EXPECT_LT(Clock::now() - start, 15s);
        EXPECT_FALSE(fs::exists(path));
    }
}

// Steady but slow: above the low-speed limit, past the overall deadline.
TEST(PackageDownload, ASteadyButSlowTransferEndsAtItsDeadline) {
    constexpr uint64_t kSize = 200000;
    fhtest::LoopbackHttpServer server([&](const fhtest::HttpRequest&) {
        return fhtest::HttpReply{
            .body = std::string(kSize, 'x'), .pieceBytes = 4000, .piecePause = 100ms};
    });
    fhtest::TempDir dir;
    const std::string path = dir.File("package.tar.gz");
    voup::DownloadLimits limits = kTestLimits;
    limits.deadlineMs = 1500;
    // Only the deadline may end it: a busy machine can stall the server for
    // longer than the shared one-second low-speed window.
    limits.lowSpeedSeconds = 60;
    EXPECT_EQ(Download(server.Url("/p.tar.gz"), path, kSize, limits), Kind::TimedOut);
    EXPECT_FALSE(fs::exists(path));
}

TEST(PackageDownload, ADeadlineIsGenerousButNeverHours) {
    EXPECT_GE(voup::DownloadDeadlineMs(8'400'000), 8'400'000 / 16 / 1024 * 1000);
    EXPECT_LE(voup::DownloadDeadlineMs(8'400'000), 30 * 60 * 1000);
    EXPECT_EQ(voup::DownloadDeadlineMs(UINT64_MAX), 30 * 60 * 1000);
}

TEST(PackageDownload, ACancelEndsTheTransferAndRemovesWhatCame) {
    constexpr uint64_t kSize = 200000;
    fhtest::LoopbackHttpServer server([&](const fhtest::HttpRequest&) {
        return fhtest::HttpReply{
            .body = std::string(kSize, 'x'), .pieceBytes = 1000, .piecePause = 50ms};
    });
    fhtest::TempDir dir;
    const std::string path = dir.File("package.tar.gz");
    std::atomic<bool> cancel{false};
    uint64_t seen = 0;
    EXPECT_EQ(Download(server.Url("/p.tar.gz"), path, kSize, kTestLimits, "", &cancel,
                       [&](uint64_t done) {
                           seen = done;
                           if (done >= 3000) cancel = true;
                       }),
              Kind::Cancelled);
    EXPECT_GE(seen, 3000u);
    EXPECT_LT(seen, kSize);
    EXPECT_FALSE(fs::exists(path));
}

// A package asked for over https is not followed to plain http.
TEST(PackageDownload, RedirectsFromHttpsStayOnHttps) {
    fhtest::TempDir dir;
    fhtest::TlsFiles tls;
    std::string error;
    ASSERT_TRUE(fhtest::MakeSelfSignedCert(dir.path().string(), "IP:127.0.0.1", tls, error))
        << error;
    const std::string package = fhtest::BinaryContent(5000);
    fhtest::LoopbackHttpServer plain(
        [&](const fhtest::HttpRequest&) { return fhtest::HttpReply{.body = package}; });
    fhtest::LoopbackHttpServer secure(
        [&](const fhtest::HttpRequest&) {
            return fhtest::HttpReply{.status = 302, .headers = {{"Location", plain.Url("/p")}}};
        },
        tls);
    const std::string path = dir.File("package.tar.gz");
    EXPECT_EQ(Download(secure.Url("/moved"), path, package.size(), kTestLimits, tls.certFile),
              Kind::Failed);
    EXPECT_FALSE(fs::exists(path));
    // From plain http the same hop is taken, as before.
    fhtest::LoopbackHttpServer hop([&](const fhtest::HttpRequest&) {
        return fhtest::HttpReply{.status = 302, .headers = {{"Location", plain.Url("/p")}}};
    });
    EXPECT_EQ(Download(hop.Url("/moved"), path, package.size()), Kind::Downloaded);
}

}  // namespace
