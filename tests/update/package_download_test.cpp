// The package's download against a loopback server that can leave out the
// length, trickle or run on: bounded by the manifest's size and a minimum
// speed, and nothing is left of a download that failed.

#include "programs/voup/package_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_media.h"
#include "tests/base/net/http_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Fast enough for any loopback transfer; a stall is noticed within a second.
constexpr voup::DownloadLimits kTestLimits{1024, 1, 5000};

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
        std::ofstream(path) << "an earlier attempt";
        EXPECT_EQ(
            voup::DownloadPackage(server.Url("/p.tar.gz"), path, package.size(), "", kTestLimits),
            "");
        EXPECT_EQ(Read(path), package);
    }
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
        EXPECT_NE(voup::DownloadPackage(server.Url("/p.tar.gz"), path, kSize, "", kTestLimits), "");
        EXPECT_LT(Clock::now() - start, 15s);
        EXPECT_FALSE(fs::exists(path));
    }
}

}  // namespace
