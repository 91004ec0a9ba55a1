// Unpacking update packages: archives written here with libarchive, in the
// compressions a package may come in. A package with any unsafe entry is
// refused whole and leaves nothing behind, inside the target or beside it.

#include "programs/voup/package_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/service_test_server.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    unsigned type = AE_IFREG;
    unsigned mode = 0644;
    std::string body;  // a regular file's bytes
    std::string link;  // a symbolic link's target
    std::string hardlink;
};

struct WriteDeleter {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryDeleter {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// Writes a tar archive of `entries` with the filter (ARCHIVE_FILTER_*).
void WriteArchive(const std::string& path, const std::vector<Entry>& entries, int filter) {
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
        if (item.type == AE_IFCHR) archive_entry_set_rdev(entry.get(), makedev(1, 3));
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

class PackageArchive : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(Beside()); }
    fs::path Beside() const { return m_dir.path() / "lib"; }
    std::string Target() const { return (Beside() / "new").string(); }
    std::string Archive() const { return m_dir.File("package.tar"); }

    fhtest::TempDir m_dir;
};

TEST_F(PackageArchive, AWholePackageUnpacksInAnyCompression) {
    const std::vector<Entry> entries = {
        {"./", AE_IFDIR, 0755},
        {"./FHVideoCompressor", AE_IFREG, 0755, "#!/bin/sh\n"},
        {"./libnode.so.1", AE_IFREG, 0644, std::string(70000, 'n')},
        {"./libnode.so", AE_IFLNK, 0777, "", "libnode.so.1"},
        {"./resources/", AE_IFDIR, 0755},
        {"./resources/theme", AE_IFLNK, 0777, "", "../libnode.so.1"},
        {"./resources/copy", AE_IFREG, 0644, "", "", "./libnode.so.1"},
        {"./service.json", AE_IFREG, 0444, "{}"},
    };
    for (const int filter : {ARCHIVE_FILTER_NONE, ARCHIVE_FILTER_GZIP, ARCHIVE_FILTER_XZ,
                             ARCHIVE_FILTER_BZIP2, ARCHIVE_FILTER_ZSTD}) {
        SCOPED_TRACE(filter);
        WriteArchive(Archive(), entries, filter);
        ASSERT_EQ(voup::UnpackPackage(Archive(), Target()), "");
        const fs::path folder = Target();
        EXPECT_EQ(Listing(folder),
                  (std::vector<std::string>{"FHVideoCompressor", "libnode.so", "libnode.so.1",
                                            "resources", "resources/copy", "resources/theme",
                                            "service.json"}));
        EXPECT_EQ(Read(folder / "FHVideoCompressor"), "#!/bin/sh\n");
        EXPECT_EQ(fhtest::FileMode((folder / "FHVideoCompressor").string()), 0755);
        EXPECT_EQ(fhtest::FileMode((folder / "service.json").string()), 0444);
        EXPECT_EQ(fhtest::FileMode(folder.string()), 0755);
        EXPECT_EQ(fs::read_symlink(folder / "libnode.so"), "libnode.so.1");
        EXPECT_EQ(Read(folder / "resources/theme"), std::string(70000, 'n'));
        EXPECT_EQ(Read(folder / "resources/copy"), std::string(70000, 'n'));
        std::error_code error;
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
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        // The bad entry comes after good ones that were already written.
        WriteArchive(Archive(),
                     {{"./", AE_IFDIR, 0755}, good, {"./sub/", AE_IFDIR, 0555}, entry.bad},
                     ARCHIVE_FILTER_GZIP);
        EXPECT_NE(voup::UnpackPackage(Archive(), Target()), "");
        EXPECT_TRUE(Listing(Beside()).empty());
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    }
}

TEST_F(PackageArchive, WhatIsNoArchiveOrAnExistingFolderIsRefused) {
    std::ofstream(Archive()) << std::string(5000, 'x');
    EXPECT_NE(voup::UnpackPackage(Archive(), Target()), "");
    EXPECT_TRUE(Listing(Beside()).empty());

    // Never into a folder that is there already: it stays as it was.
    WriteArchive(Archive(), {{"./FHVideoCompressor", AE_IFREG, 0755, "new"}}, ARCHIVE_FILTER_NONE);
    fs::create_directories(Target());
    std::ofstream(fs::path(Target()) / "FHVideoCompressor") << "old";
    EXPECT_NE(voup::UnpackPackage(Archive(), Target()), "");
    EXPECT_EQ(Read(fs::path(Target()) / "FHVideoCompressor"), "old");
}

}  // namespace
