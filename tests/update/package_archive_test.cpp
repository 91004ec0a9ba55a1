// Unpacking update packages: archives written here with libarchive, in the
// compressions a package may come in. A package with any unsafe entry is
// refused whole and leaves nothing behind, inside the target or beside it.

#include "programs/voup/package_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "online/service_test_server.h"
#include "programs/voup/program_folder.h"
#include "support/test_media.h"

// The second read of a package opens this archive instead, when set: a
// package swapped on disk between the judging and the writing.
std::string g_swappedArchive;
// Counted only while g_swappedArchive is set; each test that swaps resets it first.
int g_archiveOpens = 0;

// Defined in the test binary, this takes the place of libarchive's function for the package code's
// calls and forwards to the next definition, looked up once on the first call. Only the second
// open after a reset is redirected; the first and any later one read the path asked for.
extern "C" int archive_read_open_filename(struct archive* reader, const char* path,
                                          size_t blockSize) {
    using Open = int (*)(struct archive*, const char*, size_t);
    static const Open real =
        reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "archive_read_open_filename"));
    if (!g_swappedArchive.empty() && ++g_archiveOpens == 2) path = g_swappedArchive.c_str();
    return real(reader, path, blockSize);
}

namespace {

namespace fs = std::filesystem;

// Tables fill these fields in order (name, type, mode, body, link, hardlink), so {"./copy",
// AE_IFREG, 0644, "", "", "./libnode.so.1"} is a hard link.
struct Entry {
    std::string name;
    unsigned type = AE_IFREG;
    unsigned mode = 0644;
    std::string body;  // a regular file's bytes
    std::string link;  // a symbolic link's target
    std::string hardlink;
};

// Lets a failed ASSERT in WriteArchive return early without leaking the writer or the entry.
struct WriteDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryDeleter {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// Writes a tar archive of `entries` with the filter (ARCHIVE_FILTER_*).
void WriteArchive(const std::string& path, const std::vector<Entry>& entries, int filter) {
    // A failed ASSERT here returns only from WriteArchive; the calling test goes on with whatever
    // file was written.
    std::unique_ptr<archive, WriteDeleter> writer(archive_write_new());
    ASSERT_EQ(archive_write_set_format_pax_restricted(writer.get()), ARCHIVE_OK);
    ASSERT_EQ(archive_write_add_filter(writer.get(), filter), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer.get(), path.c_str()), ARCHIVE_OK);
    for (const Entry& item : entries) {
        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        archive_entry_set_filetype(entry.get(), item.type);
        archive_entry_set_perm(entry.get(), item.mode);
        if (!item.link.empty()) archive_entry_set_symlink(entry.get(), item.link.c_str());
        if (!item.hardlink.empty()) archive_entry_set_hardlink(entry.get(), item.hardlink.c_str());
        // Only character-device entries carry a device number.
        if (item.type == AE_IFCHR) archive_entry_set_rdev(entry.get(), makedev(1, 3));
        // Hard links and non-regular entries are written with size 0 and no body; a regular file's
        // size is its body's length.
        archive_entry_set_size(entry.get(), item.type == AE_IFREG && item.hardlink.empty()
                                                ? static_cast<la_int64_t>(item.body.size())
                                                : 0);
        ASSERT_EQ(archive_write_header(writer.get(), entry.get()), ARCHIVE_OK) << item.name;
        if (!item.body.empty()) {
            archive_write_data(writer.get(), item.body.data(), item.body.size());
        }
    }
    ASSERT_EQ(archive_write_close(writer.get()), ARCHIVE_OK);
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Paths relative to the folder, sorted; an error ends the walk, so a folder that is not there
// lists as empty, which is how the tests check that nothing was left.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

using Kind = voup::UnpackOutcome::Kind;

// The outcome's kind, with its reason in a failure's message.
Kind Unpack(const std::string& archive, const std::string& folder,
            const voup::UnpackBounds& bounds = {}) {
    const voup::UnpackOutcome outcome = voup::UnpackPackage(archive, folder, bounds);
    // A refusal's reason goes to stderr for the test log only; the caller sees just the kind.
    if (outcome.kind != Kind::Unpacked) std::cerr << "refused: " << outcome.why << "\n";
    return outcome.kind;
}

// A pseudo-random body that no compression shrinks.
std::string Noise(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

bool WriteText(const char* path, const std::string& text) {
    // Used on /proc files; a single write must take the whole text for the namespace setup to
    // count.
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return whole;
}

// Runs `body` in a child with a small tmpfs of its own over `folder`: the
// child's exit code, or -1 when no mount namespace can be had here.
int WithSmallDisk(const std::string& folder, const std::string& options,
                  const std::function<int()>& body) {
    // The namespace and mount stay in the child; the parent and the rest of the test never see the
    // small disk.
    const pid_t child = ::fork();
    if (child == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        // Root only needs its own mount namespace; anyone else first gets a user namespace with
        // its uid and gid mapped to 0, where setgroups must be denied before the gid map may be
        // written.
        const bool own =
            uid == 0 ? ::unshare(CLONE_NEWNS) == 0
                     : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                           WriteText("/proc/self/setgroups", "deny") &&
                           WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                           WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        // Mounts are made private before the tmpfs goes over the folder so it does not propagate
        // out of the child's namespace; any failed step exits with 99.
        if (!own || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            ::_exit(99);
        }
        ::_exit(body());
    }
    int status = 0;
    // -2 when the fork or the wait fails or the child did not exit normally.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
    // 99 is kept for setup failure and reported as -1, so a body must not return 99 and should
    // return 0 to 255.
    return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

// The target is lib/new inside a temporary folder; SetUp creates lib but not new, and lib is
// listed to catch anything left beside the target as well as in it.
class PackageArchive : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Beside()); }
    fs::path Beside() const { return m_dir.path() / "lib"; }
    std::string Target() const { return (Beside() / "new").string(); }
    std::string Archive() const { return m_dir.File("package.tar"); }

    fhtest::TempDir m_dir;
};

TEST_F(PackageArchive, AWholePackageUnpacksInAnyCompression) {
    // Like a program's bytes, it packs to not much less than its size.
    const std::string library = Noise(70000);
    const std::vector<Entry> entries = {
        {"./", AE_IFDIR, 0755},
        {"./FHVideoCompressor", AE_IFREG, 0755, "#!/bin/sh\n"},
        {"./libnode.so.1", AE_IFREG, 0644, library},
        {"./libnode.so", AE_IFLNK, 0777, "", "libnode.so.1"},
        {"./resources/", AE_IFDIR, 0755},
        {"./resources/theme", AE_IFLNK, 0777, "", "../libnode.so.1"},
        {"./resources/copy", AE_IFREG, 0644, "", "", "./libnode.so.1"},
        {"./service.json", AE_IFREG, 0444, "{}"},
    };
    // The same entries in every compression the tests use, from none to zstd.
    for (const int filter : {ARCHIVE_FILTER_NONE, ARCHIVE_FILTER_GZIP, ARCHIVE_FILTER_XZ,
                             ARCHIVE_FILTER_BZIP2, ARCHIVE_FILTER_ZSTD}) {
        SCOPED_TRACE(filter);
        WriteArchive(Archive(), entries, filter);
        ASSERT_EQ(Unpack(Archive(), Target()), Kind::Unpacked);
        const fs::path folder = Target();
        // The root entry "./" does not appear: the listing is of the folder's contents.
        EXPECT_EQ(Listing(folder),
                  (std::vector<std::string>{"FHVideoCompressor", "libnode.so", "libnode.so.1",
                                            "resources", "resources/copy", "resources/theme",
                                            "service.json"}));
        EXPECT_EQ(Read(folder / "FHVideoCompressor"), "#!/bin/sh\n");
        EXPECT_EQ(fhtest::FileMode((folder / "FHVideoCompressor").string()), 0755);
        EXPECT_EQ(fhtest::FileMode((folder / "service.json").string()), 0644);
        EXPECT_EQ(fhtest::FileMode(folder.string()), 0755);
        EXPECT_EQ(fs::read_symlink(folder / "libnode.so"), "libnode.so.1");
        // Reading through the link that leaves resources by ".." gives the library's bytes: a
        // relative link that stays inside is kept.
        EXPECT_EQ(Read(folder / "resources/theme"), library);
        EXPECT_EQ(Read(folder / "resources/copy"), library);
        std::error_code error;
        // Removed so the next compression unpacks into a folder that does not exist yet, as
        // unpacking requires.
        fs::remove_all(folder, error);
    }
}

TEST_F(PackageArchive, AnUnsafeEntryRefusesTheWholePackage) {
    const std::string outside = (m_dir.path() / "outside").string();
    const Entry good{"./FHVideoCompressor", AE_IFREG, 0755, "#!/bin/sh\n"};
    const struct {
        const char* what;
        Entry bad;
    } cases[] = {
        {"absolute name", {outside, AE_IFREG, 0644, "x"}},
        {"parent folder", {"../outside", AE_IFREG, 0644, "x"}},
        {"parent folder inside the name", {"./sub/../../outside", AE_IFREG, 0644, "x"}},
        {"link out by parent folders", {"./sub/link", AE_IFLNK, 0777, "", "../../outside"}},
        {"link to an absolute path", {"./link", AE_IFLNK, 0777, "", outside}},
        {"hard link out", {"./copy", AE_IFREG, 0644, "", "", "../outside"}},
        {"hard link to an absolute path", {"./copy", AE_IFREG, 0644, "", "", outside}},
        {"device node", {"./null", AE_IFCHR, 0666}},
        {"pipe", {"./pipe", AE_IFIFO, 0644}},
        {"set-user-id", {"./FHCrashReport", AE_IFREG, 04755, "x"}},
        {"set-group-id", {"./Tulmarin", AE_IFREG, 02755, "x"}},
        {"sticky folder", {"./tmp/", AE_IFDIR, 01777}},
        {"world-writable file", {"./log", AE_IFREG, 0666, "x"}},
        {"link chain to the folder's parent",
         {"./z", AE_IFLNK, 0777, "", "x/x/x/x/x/x/x/x/x/x/../../../../../../../../../.."}},
        {"name longer than a path may be", {"./" + std::string(5000, 'n'), AE_IFREG, 0644, "x"}},
        {"link target longer than a path may be",
         {"./far", AE_IFLNK, 0777, "", std::string(300000, 'y')}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        // The bad entry comes after good ones that were already written.
        WriteArchive(Archive(),
                     {{"./", AE_IFDIR, 0755},
                      good,
                      {"./sub/", AE_IFDIR, 0555},
                      {"./x", AE_IFLNK, 0777, "", "."},
                      entry.bad},
                     ARCHIVE_FILTER_GZIP);
        EXPECT_EQ(Unpack(Archive(), Target()), Kind::Refused);
        // Neither the target nor anything beside it may remain.
        EXPECT_TRUE(Listing(Beside()).empty());
        // symlink_status also catches a dangling link left at the outside path.
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    }
}

TEST_F(PackageArchive, WhatIsNoArchiveOrAnExistingFolderIsRefused) {
    // 5000 bytes of 'x' are no archive in any format.
    std::ofstream(Archive()) << std::string(5000, 'x');
    EXPECT_EQ(Unpack(Archive(), Target()), Kind::Refused);
    EXPECT_TRUE(Listing(Beside()).empty());

    // Never into a folder that is there already: it stays as it was.
    WriteArchive(Archive(), {{"./FHVideoCompressor", AE_IFREG, 0755, "new"}}, ARCHIVE_FILTER_NONE);
    fs::create_directories(Target());
    std::ofstream(fs::path(Target()) / "FHVideoCompressor") << "old";
    // Any result but Unpacked passes; what matters is that the folder already there keeps "old".
    EXPECT_NE(Unpack(Archive(), Target()), Kind::Unpacked);
    EXPECT_EQ(Read(fs::path(Target()) / "FHVideoCompressor"), "old");
}

// Whatever the packer's umask gave, entries land with 0644 or 0755 less the
// user's umask: never group- or world-writable, never unreadable to us.
TEST_F(PackageArchive, EntriesAreInstalledWithNormalisedModesLessTheUmask) {
    WriteArchive(Archive(),
                 {{"./", AE_IFDIR, 0700},
                  {"./FHVideoCompressor", AE_IFREG, 0775, "#!/bin/sh\n"},
                  {"./only-owner-runs", AE_IFREG, 0700, "x"},
                  {"./group-writable", AE_IFREG, 0664, "x"},
                  {"./read-only", AE_IFREG, 0444, "x"},
                  {"./closed/", AE_IFDIR, 0},
                  {"./closed/inner", AE_IFREG, 0600, "x"},
                  {"./shared/", AE_IFDIR, 0775}},
                 ARCHIVE_FILTER_GZIP);
    const struct {
        mode_t umask;
        int file, program, folder;
    } cases[] = {{022, 0644, 0755, 0755}, {077, 0600, 0700, 0700}, {002, 0644, 0755, 0755}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        const mode_t before = ::umask(c.umask);
        const Kind kind = Unpack(Archive(), Target());
        ::umask(before);
        ASSERT_EQ(kind, Kind::Unpacked);
        const fs::path folder = Target();
        EXPECT_EQ(fhtest::FileMode(folder.string()), c.folder);
        for (const char* name : {"FHVideoCompressor", "only-owner-runs"}) {
            EXPECT_EQ(fhtest::FileMode((folder / name).string()), c.program) << name;
        }
        // "closed/inner" is read although its folder was packed with mode 0.
        for (const char* name : {"group-writable", "read-only", "closed/inner"}) {
            EXPECT_EQ(fhtest::FileMode((folder / name).string()), c.file) << name;
        }
        for (const char* name : {"closed", "shared"}) {
            EXPECT_EQ(fhtest::FileMode((folder / name).string()), c.folder) << name;
        }
        // Cleared so the next umask case unpacks into a folder that is not there.
        voup::RemoveFolder(folder.string());
    }
}

TEST_F(PackageArchive, APackageThatUnpacksFarBeyondItsSizeIsRefused) {
    // 4 MB of zeros pack to a few kilobytes.
    WriteArchive(Archive(),
                 {{"./FHVideoCompressor", AE_IFREG, 0755, "#!/bin/sh\n"},
                  {"./zeros", AE_IFREG, 0644, std::string(4 << 20, '\0')}},
                 ARCHIVE_FILTER_GZIP);
    EXPECT_EQ(Unpack(Archive(), Target()), Kind::Refused);
    EXPECT_TRUE(Listing(Beside()).empty());
    // A maxBytes of 1 << 20 (1048576) is below the 4 MiB of zeros, so this is refused too.
    EXPECT_EQ(Unpack(Archive(), Target(), {.sizeFactor = 16, .maxBytes = 1 << 20}), Kind::Refused);
    // With maxBytes at 8 << 20, above the 4 MiB, and a far larger sizeFactor, the same package
    // unpacks.
    EXPECT_EQ(Unpack(Archive(), Target(), {.sizeFactor = 100000, .maxBytes = 8 << 20}),
              Kind::Unpacked);

    std::vector<Entry> many = {{"./FHVideoCompressor", AE_IFREG, 0755, "#!/bin/sh\n"}};
    for (int i = 0; i < 30; ++i) many.push_back({"./f" + std::to_string(i), AE_IFREG, 0644, "x"});
    WriteArchive(Archive(), many, ARCHIVE_FILTER_NONE);
    // The previous call left the folder unpacked, and an existing folder would be refused for that
    // reason alone.
    voup::RemoveFolder(Target());
    // 31 entries (the program and 30 files) against a maximum of 30.
    EXPECT_EQ(Unpack(Archive(), Target(), {.maxEntries = 30}), Kind::Refused);
    EXPECT_TRUE(Listing(Beside()).empty());
}

// A full disk is named as such, before writing when the space is plainly
// short and while writing when it runs out, and the half folder goes.
TEST_F(PackageArchive, AFullDiskIsReportedAsOneAndLeavesNothing) {
    const std::string big = m_dir.File("big.tar");
    // 6 << 20 bytes of noise, uncompressed, more than the 4m tmpfs below can hold.
    WriteArchive(big,
                 {{"./FHVideoCompressor", AE_IFREG, 0755, "#!/bin/sh\n"},
                  {"./noise", AE_IFREG, 0644, Noise(6 << 20)}},
                 ARCHIVE_FILTER_NONE);
    std::vector<Entry> many = {{"./FHVideoCompressor", AE_IFREG, 0755, "#!/bin/sh\n"}};
    for (int i = 0; i < 40; ++i) many.push_back({"./f" + std::to_string(i), AE_IFREG, 0644, "x"});
    WriteArchive(Archive(), many, ARCHIVE_FILTER_NONE);
    const std::string beside = Beside().string();
    // The body's bits tell the parent which check failed: 1 for the kind, 2 for leftovers.
    const int code = WithSmallDisk(beside, "size=40m,nr_inodes=12", [&] {
        int failures = 0;
        // Space for the bytes, but too few inodes: the write itself fails.
        if (voup::UnpackPackage(Archive(), Target()).kind != Kind::NoSpace) failures |= 1;
        if (!Listing(beside).empty()) failures |= 2;
        return failures;
    });
    // Only a missing namespace skips; -2 from a failed fork or wait falls to the check below and
    // fails.
    if (code == -1) GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(code, 0) << "1: not reported as a full disk, 2: something was left";
    const int shortCode = WithSmallDisk(beside, "size=4m", [&] {
        int failures = 0;
        if (voup::UnpackPackage(big, Target()).kind != Kind::NoSpace) failures |= 1;
        if (!Listing(beside).empty()) failures |= 2;
        return failures;
    });
    EXPECT_EQ(shortCode, 0) << "1: not reported as a full disk, 2: something was left";
}

// What is written is what was judged: entries that differ from the judged
// ones, as a package replaced meanwhile gives, refuse it all.
TEST_F(PackageArchive, APackageChangedAfterItWasJudgedIsRefused) {
    const std::string outside = (m_dir.path() / "outside").string();
    const Entry program{"./FHVideoCompressor", AE_IFREG, 0755, "#!/bin/sh\n"};
    const struct {
        const char* what;
        std::vector<Entry> swapped;
    } cases[] = {
        {"a link out in a file's place", {program, {"./data", AE_IFLNK, 0777, "", outside}}},
        {"another name", {program, {"./other", AE_IFREG, 0644, "x"}}},
        {"one entry more", {program, {"./data", AE_IFREG, 0644, "x"}, {"./more", AE_IFREG, 0644}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteArchive(Archive(), {program, {"./data", AE_IFREG, 0644, "x"}}, ARCHIVE_FILTER_NONE);
        // Set only around this one call and cleared right after, so no other open is redirected.
        g_swappedArchive = m_dir.File("swapped.tar");
        WriteArchive(g_swappedArchive, c.swapped, ARCHIVE_FILTER_NONE);
        g_archiveOpens = 0;
        const voup::UnpackOutcome outcome = voup::UnpackPackage(Archive(), Target());
        g_swappedArchive.clear();
        // Exactly two opens: the first reads the package as judged, the second gets the swapped
        // archive.
        EXPECT_EQ(g_archiveOpens, 2);
        EXPECT_EQ(outcome.kind, Kind::Refused) << outcome.why;
        EXPECT_TRUE(Listing(Beside()).empty());
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    }
}

TEST_F(PackageArchive, ACancelledUnpackLeavesNothing) {
    WriteArchive(Archive(), {{"./FHVideoCompressor", AE_IFREG, 0755, "#!/bin/sh\n"}},
                 ARCHIVE_FILTER_NONE);
    // Already set when the call starts, so it must report Cancelled and leave nothing beside the
    // target.
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(voup::UnpackPackage(Archive(), Target(), {}, &cancel).kind, Kind::Cancelled);
    EXPECT_TRUE(Listing(Beside()).empty());
}

}  // namespace
