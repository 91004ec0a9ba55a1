// The downloaded package's check: whatever took the package's place is
// refused within seconds, never waited on or read for ever.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "programs/voup/update_package.h"
#include "support/hostile_file.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

// SHA-256 of "package".
constexpr char kPackageDigest[] =
    "bc4a71180870f7945155fbb02f4b0a2e3faa2a62d6d31b7039013055ed19869a";

voup::UpdateManifest ManifestOf(uint64_t size, const std::string& sha256) {
    voup::UpdateManifest manifest;
    manifest.size = size;
    manifest.sha256 = sha256;
    return manifest;
}

// VerifyPackage in a child that SIGALRM ends after 10 s: its exit code is 0
// when the package was refused, 1 when it was taken.
int VerifyInBoundedChild(const std::string& path, const voup::UpdateManifest& manifest) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(10);
        ::_exit(voup::VerifyPackage(path, manifest).empty() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(PackageVerify, OnlyTheFileThatWasSignedIsTaken) {
    fhtest::TempDir dir;
    const fs::path package = dir.path() / "fh-268.tar.gz";
    std::ofstream(package, std::ios::binary) << "package";
    EXPECT_EQ(voup::VerifyPackage(package.string(), ManifestOf(7, kPackageDigest)), "");
    EXPECT_NE(voup::VerifyPackage(package.string(), ManifestOf(8, kPackageDigest)), "");
    std::ofstream(package, std::ios::binary | std::ios::app) << "!";
    EXPECT_NE(voup::VerifyPackage(package.string(), ManifestOf(7, kPackageDigest)), "");
}

TEST(PackageVerify, WhatTookThePackagesPlaceIsRefusedInTime) {
    for (const fhtest::HostileKind& kind : fhtest::kHostileKinds) {
        SCOPED_TRACE(kind.name);
        fhtest::TempDir dir;
        const fs::path package = dir.path() / "fh-268.tar.gz";
        ASSERT_TRUE(fhtest::MakeHostile(package, kind.kind));
        const int status = VerifyInBoundedChild(package.string(), ManifestOf(7, kPackageDigest));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A regular file far larger than the signed size, a sparse terabyte, is
// refused once it has passed that size: hashed to its end it would outlast
// the child's ten seconds many times over.
TEST(PackageVerify, AFileLargerThanSignedIsNotReadToItsEnd) {
    fhtest::TempDir dir;
    const fs::path package = dir.path() / "fh-268.tar.gz";
    std::ofstream(package, std::ios::binary) << "package";
    std::error_code error;
    fs::resize_file(package, uint64_t{1} << 40, error);
    ASSERT_FALSE(error) << error.message();
    const int status = VerifyInBoundedChild(package.string(), ManifestOf(7, kPackageDigest));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
