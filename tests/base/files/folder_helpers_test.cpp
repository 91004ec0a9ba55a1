/*
 * Tests the folder helpers against temporary folders and a scripted mount table. Free-space
 * queries on a path that does not exist yet must report the nearest existing folder's file system.
 * Mount-table parsing must keep one entry per mount point, labelled with a drive type. The drive
 * picker, the write probe, folder creation, folder deletion and last-part splitting are each run
 * through their edge cases. Tests that touch files make their own fhtest::TempDir, so they share
 * no files. Both parameterized suites print only the case name through PrintTo, so a failure names
 * the case instead of dumping its fields.
 */
#include "base/files/folder_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/utf.h"
#include "support/fixed_mount_table.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

namespace fs = std::filesystem;

// Converts through the path's native narrow string with platform::Utf8ToWide, giving the wide form
// the helpers take, so expected values compare directly with their output.
std::wstring W(const fs::path& p) {
    return platform::Utf8ToWide(p.string());
}

// Creates or truncates p and writes one byte; the temporary stream closes at the end of the
// statement, so the file is complete before the next line runs.
void Touch(const fs::path& p) {
    std::ofstream(p) << "x";
}

// The target sits three missing levels below the temp folder, so NearestExistingFolder must climb
// to the temp folder itself. GetDiskSpace must then describe that folder's file system, which
// statvfs on the same folder confirms.
TEST(DiskSpaceTest, PathNotYetCreatedCountsItsNearestFolder) {
    fhtest::TempDir dir;
    const fs::path missing = dir.path() / "a" / "b" / "c.mp4";
    EXPECT_EQ(NearestExistingFolder(W(missing)), W(dir.path()));
    struct statvfs info {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &info), 0);
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    // Seeded with text so the test proves that a successful call clears the message rather than
    // leaving it alone.
    std::wstring failure = L"stale";
    ASSERT_TRUE(GetDiskSpace(W(missing), freeBytes, totalBytes, failure)) << failure;
    EXPECT_EQ(failure, L"");
    EXPECT_GT(freeBytes, 0u);
    // Total space is stable, so it must equal f_blocks times f_frsize exactly.
    EXPECT_EQ(totalBytes, uint64_t{info.f_blocks} * info.f_frsize);
    // What this user may write, which other writers may change a little.
    const uint64_t expected = uint64_t{info.f_bavail} * info.f_frsize;
    // The slack is 64.0 * (1 << 20) = 67,108,864 bytes, wide enough for the free count to move
    // between the helper's reading and statvfs's.
    EXPECT_NEAR(static_cast<double>(freeBytes), static_cast<double>(expected), 64.0 * (1 << 20));
    float ratio = 0;
    ASSERT_TRUE(GetDiskFreeRatio(W(missing), ratio, failure));
    // The ratio for the same missing path must lie in (0, 1].
    EXPECT_GT(ratio, 0.0f);
    EXPECT_LE(ratio, 1.0f);
}

// Relative, with no level existing, so resolution starts from the current working directory;
// success with a nonzero total shows that folder's file system was measured.
TEST(DiskSpaceTest, RelativePathIsTakenFromTheCurrentFolder) {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    std::wstring failure;
    EXPECT_TRUE(GetDiskSpace(L"not/yet/there", freeBytes, totalBytes, failure)) << failure;
    EXPECT_GT(totalBytes, 0u);
}

TEST(DiskSpaceTest, EmptyPathFails) {
    // Both outputs start at 1 so the test can see that a failed call zeroes them; the failure text
    // is the helper's fixed message for a bad path.
    uint64_t freeBytes = 1;
    uint64_t totalBytes = 1;
    std::wstring failure;
    EXPECT_FALSE(GetDiskSpace(L"", freeBytes, totalBytes, failure));
    EXPECT_EQ(failure, L"Err:GetDiskSpace,路径非法,");
    EXPECT_EQ(freeBytes, 0u);
    EXPECT_EQ(totalBytes, 0u);
    // An empty path is refused even when zero bytes are asked for.
    EXPECT_FALSE(HasDiskSpace(L"", 0, 0));
}

// The two requested counts are added and compared with free space: 0+0 and 1+1 fit, while 2^62 +
// 2^62 = 2^63 bytes cannot.
TEST(DiskSpaceTest, HasDiskSpaceComparesTheSum) {
    fhtest::TempDir dir;
    const std::wstring path = W(dir.path() / "new" / "file");
    EXPECT_TRUE(HasDiskSpace(path, 0, 0));
    EXPECT_TRUE(HasDiskSpace(path, 1, 1));
    EXPECT_FALSE(HasDiskSpace(path, uint64_t{1} << 62, uint64_t{1} << 62));
    // A sum that wraps around must not look small.
    EXPECT_FALSE(HasDiskSpace(path, UINT64_MAX, 2));
}

// Reads the live mount table: each root must end in '/', and proc, sysfs and anything below /proc/
// must be left out.
TEST(DiskRootsTest, RealMountTableGivesExistingFolders) {
    const std::vector<DiskRoot> roots = ReadDiskRoots();
    ASSERT_FALSE(roots.empty());
    for (const DiskRoot& root : roots) {
        EXPECT_EQ(root.mountPoint.back(), '/') << root.mountPoint;
        EXPECT_NE(root.fsType, "proc") << root.mountPoint;
        EXPECT_NE(root.fsType, "sysfs") << root.mountPoint;
        EXPECT_NE(root.mountPoint.rfind("/proc/", 0), 0u) << root.mountPoint;
    }
    // The first argument asks for a writable drive when true; -1 excludes no drive type. The
    // result must be one of the roots just read.
    const std::wstring most = PickDriveWithMostSpace(false, -1);
    ASSERT_FALSE(most.empty());
    EXPECT_TRUE(std::any_of(roots.begin(), roots.end(), [&](const DiskRoot& r) {
        return platform::Utf8ToWide(r.mountPoint) == most;
    }));
    const std::wstring writable = PickDriveWithMostSpace(true, -1);
    // An empty result is tolerated where no mount is writable; any drive that is returned must
    // also pass the write probe.
    if (!writable.empty()) {
        EXPECT_TRUE(ProbeWritableFolder(writable));
    }
}

// The later mount on a path is the one the kernel shows: another file system
// replaces the drive, one that is no drive hides it.
TEST(DiskRootsTest, MountInfoLinesGiveDriveTypesAndTheLastMountWins) {
    // The type and source are read from the fields after " - ", and the \040 escape in a mount
    // point becomes a space. The trailing line has no such fields and must be skipped without
    // failing the parse.
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:5 / /proc rw - proc proc rw\n"
        "24 22 0:6 / /sys rw - sysfs sysfs rw\n"
        "25 22 0:7 / /run/user/1000 rw - tmpfs tmpfs rw\n"
        "26 22 0:8 / /tmp rw - tmpfs tmpfs rw\n"
        "27 22 0:9 / /mnt/nas rw - nfs4 server:/export rw\n"
        "28 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
        "29 22 8:17 / /media/my\\040stick rw - vfat /dev/sdb1 rw\n"
        "30 22 0:10 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
        "31 22 8:3 / /data rw - ext4 /dev/sda3 rw\n"
        "32 22 8:2 / /data rw - xfs /dev/sda2 rw\n"
        "33 22 8:4 / /srv rw - ext4 /dev/sda4 rw\n"
        "34 33 0:12 / /srv rw - autofs systemd-1 rw\n"
        "garbage line\n";
    // Each kept mount point appears once, with a trailing '/', in table order, and carries the
    // data of its last line. /data therefore takes xfs from /dev/sda2, while /srv disappears
    // because its last line is autofs. The lines for /proc, /sys, /sys/fs/cgroup, /run/user/1000
    // and the garbage text produce no entry.
    const std::vector<DiskRoot> roots = ReadDiskRoots(fhtest::FixedMountTable(text, {17}));
    std::vector<std::tuple<std::string, DiskRootType, std::string>> got;
    for (const DiskRoot& r : roots) got.emplace_back(r.mountPoint, r.type, r.source);
    const std::vector<std::tuple<std::string, DiskRootType, std::string>> expected = {
        {"/", DiskRootType::Fixed, "/dev/sda1"},
        {"/tmp/", DiskRootType::Ramdisk, "tmpfs"},
        {"/mnt/nas/", DiskRootType::Remote, "server:/export"},
        {"/media/cd/", DiskRootType::Cdrom, "/dev/sr0"},
        {"/media/my stick/", DiskRootType::Removable, "/dev/sdb1"},
        {"/data/", DiskRootType::Fixed, "/dev/sda2"}};
    EXPECT_EQ(got, expected);
}

// Both roots are real folders, so free space can be measured. Excluding one type leaves the other
// as the only candidate whatever their free space, and an empty list yields an empty string.
TEST(DiskRootsTest, PickSkipsTheExcludedType) {
    fhtest::TempDir dir;
    fs::create_directory(dir.path() / "a");
    fs::create_directory(dir.path() / "b");
    // Fields go in the order mount point, file system type, source, drive type; each mount point
    // keeps the trailing '/' that ReadDiskRoots would give it.
    const std::vector<DiskRoot> roots = {
        {(dir.path() / "a").string() + "/", "tmpfs", "tmpfs", DiskRootType::Ramdisk},
        {(dir.path() / "b").string() + "/", "ext4", "/dev/sda1", DiskRootType::Fixed}};
    EXPECT_EQ(PickDriveWithMostSpace(roots, false, static_cast<int>(DiskRootType::Fixed)),
              W(dir.path() / "a") + L"/");
    EXPECT_EQ(PickDriveWithMostSpace(roots, true, static_cast<int>(DiskRootType::Ramdisk)),
              W(dir.path() / "b") + L"/");
    EXPECT_EQ(PickDriveWithMostSpace({}, false, -1), L"");
}

// The probe must leave no test file in the folder. It fails for a missing folder, for a path that
// is a regular file, and for an empty path.
TEST(FolderProbeTest, WritableFolderIsProbedWithoutLeavingAFile) {
    fhtest::TempDir dir;
    EXPECT_TRUE(ProbeWritableFolder(W(dir.path())));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(ProbeWritableFolder(W(dir.path() / "missing")));
    Touch(dir.path() / "file");
    EXPECT_FALSE(ProbeWritableFolder(W(dir.path() / "file")));
    EXPECT_FALSE(ProbeWritableFolder(L""));
}

TEST(FolderProbeTest, ReadOnlyFolderIsNotWritable) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the root user";
    fhtest::TempDir dir;
    const fs::path locked = dir.path() / "locked";
    fs::create_directory(locked);
    // The owner keeps read and search rights but loses write. Write is given back before the
    // emptiness check so the temp tree can be removed, and the check confirms that the failed
    // probe left nothing.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(ProbeWritableFolder(W(locked)));
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(locked));
}

// One CreateDirs case: relative is appended to the temp folder, expected is the return code, and
// an empty check means no folder is verified.
struct CreateCase {
    const char* name;
    std::string relative;  // below the temp folder
    std::string check;     // folder that must exist afterwards
    int expected;
};

void PrintTo(const CreateCase& c, std::ostream* os) {
    *os << c.name;
}

class CreateDirsTest : public ::testing::TestWithParam<CreateCase> {};

// Each case starts with an existing folder and a plain file, so the "existing" and "below_a_file"
// cases have something to meet.
TEST_P(CreateDirsTest, CreatesEveryMissingLevelOfAnAbsolutePath) {
    fhtest::TempDir dir;
    fs::create_directory(dir.path() / "exists");
    Touch(dir.path() / "file");
    // Every relative value starts with '/', so plain concatenation forms an absolute path.
    const std::wstring path = W(dir.path()) + platform::Utf8ToWide(GetParam().relative);
    EXPECT_EQ(CreateDirs(path.c_str()), GetParam().expected);
    if (!GetParam().check.empty()) {
        EXPECT_TRUE(fs::is_directory(dir.path() / GetParam().check));
    }
}

// An existing folder still returns 0, a level that is a file returns -1, extra separators are
// skipped, and a backslash stays inside a single name.
INSTANTIATE_TEST_SUITE_P(Paths, CreateDirsTest,
                         ::testing::Values(CreateCase{"two_missing_levels", "/x/y", "x/y", 0},
                                           CreateCase{"existing", "/exists", "exists", 0},
                                           CreateCase{"trailing_separators", "/x/y//", "x/y", 0},
                                           CreateCase{"double_separator_inside", "/x//y", "x/y", 0},
                                           CreateCase{"below_a_file", "/file/y", "", -1},
                                           CreateCase{"backslash_is_a_name", "/a\\b", "a\\b", 0}));

// Both forms return 22 for a null path, where success returns 0. The narrow form takes UTF-8
// names. CreateFolderOfPath makes only the folders above the final name, and CreateFolderShell
// makes every level.
TEST(CreateDirsTest, NullAndNarrowForms) {
    EXPECT_EQ(CreateDirs(nullptr), 22);
    EXPECT_EQ(CreateDirsA(nullptr), 22);
    fhtest::TempDir dir;
    EXPECT_EQ(CreateDirsA((dir.path().string() + "/中/文").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "中" / "文"));
    EXPECT_EQ(CreateFolderOfPath(W(dir.path() / "p" / "q" / "out.mp4")), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "p" / "q"));
    EXPECT_FALSE(fs::exists(dir.path() / "p" / "q" / "out.mp4"));
    EXPECT_EQ(CreateFolderShell(W(dir.path() / "s" / "t")), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "s" / "t"));
}

// A work folder with links out of it and a link loop back into it.
class DeleteFolderTest : public ::testing::Test {
protected:
    // Builds a nested file, a folder link and a file link out to outside, and a link deep inside
    // pointing back at work. If deletion followed links, it would either remove outside/keep or
    // loop forever.
    void SetUp() override {
        fs::create_directories(work_ / "sub" / "deeper");
        Touch(work_ / "file");
        Touch(work_ / "sub" / "deeper" / "file");
        fs::create_directories(outside_);
        Touch(outside_ / "keep");
        fs::create_directory_symlink(outside_, work_ / "link_out");
        fs::create_symlink(outside_ / "keep", work_ / "sub" / "file_link_out");
        fs::create_directory_symlink(work_, work_ / "sub" / "deeper" / "loop");
    }

    fhtest::TempDir dir_;
    // Members initialise in declaration order, so dir_ exists before these two paths are built
    // from it.
    const fs::path work_ = dir_.path() / "work";
    const fs::path outside_ = dir_.path() / "outside";
};

TEST_F(DeleteFolderTest, LinksAreRemovedNeverFollowed) {
    // With the flag set, the work folder stays but is emptied, links included, and a return of 1
    // means success here.
    EXPECT_EQ(DeleteFolderContents(W(work_), true), 1);
    EXPECT_TRUE(fs::is_directory(work_));
    EXPECT_TRUE(fs::is_empty(work_));
    EXPECT_TRUE(fs::exists(outside_ / "keep"));
}

TEST_F(DeleteFolderTest, WithoutTheFlagSubfoldersStayEmpty) {
    // Without the flag, files and links are removed but subfolders remain, emptied; a trailing
    // separator on the path is accepted.
    EXPECT_EQ(DeleteFolderContents(W(work_) + L"/", false), 1);
    EXPECT_TRUE(fs::is_empty(work_ / "sub" / "deeper"));
    EXPECT_FALSE(fs::exists(work_ / "file"));
    EXPECT_FALSE(fs::is_symlink(work_ / "link_out"));
    EXPECT_TRUE(fs::exists(outside_ / "keep"));
}

TEST_F(DeleteFolderTest, FolderThatIsALinkIsNotEntered) {
    // Called on a folder link, with or without a trailing '/', it returns 1 yet nothing behind the
    // link is removed. DeleteFolder on the same link returns false.
    EXPECT_EQ(DeleteFolderContents(W(work_ / "link_out"), true), 1);
    EXPECT_EQ(DeleteFolderContents(W(work_ / "link_out") + L"/", true), 1);
    EXPECT_TRUE(fs::exists(outside_ / "keep"));
    EXPECT_FALSE(DeleteFolder(W(work_ / "link_out"), true));
    EXPECT_TRUE(fs::exists(outside_ / "keep"));
}

TEST_F(DeleteFolderTest, DeleteFolderRemovesTheFolderItself) {
    EXPECT_TRUE(DeleteFolder(W(work_), true));
    EXPECT_FALSE(fs::exists(work_));
    EXPECT_TRUE(fs::exists(outside_ / "keep"));
    // An empty path still gives 1 from DeleteFolderContents but false from DeleteFolder.
    EXPECT_EQ(DeleteFolderContents(L"", true), 1);
    EXPECT_FALSE(DeleteFolder(L"", true));
}

// Expected results of GetLastPathPart and GetPathParent for one path; both share the ok flag, and
// failure leaves both outputs empty.
struct PartCase {
    const char* name;
    std::wstring path;
    bool ok;
    std::wstring part;
    std::wstring parent;
};

void PrintTo(const PartCase& c, std::ostream* os) {
    *os << c.name;
}

class PathPartTest : public ::testing::TestWithParam<PartCase> {};

TEST_P(PathPartTest, SplitsAtTheLastSeparator) {
    // Seeded with text so the failing cases prove that the outputs get cleared.
    std::wstring part = L"stale";
    std::wstring parent = L"stale";
    EXPECT_EQ(GetLastPathPart(GetParam().path, part), GetParam().ok);
    EXPECT_EQ(GetPathParent(GetParam().path, parent), GetParam().ok);
    EXPECT_EQ(part, GetParam().part);
    EXPECT_EQ(parent, GetParam().parent);
}

// One trailing separator is stepped over, so "/a/b/" gives the part "b", but "a//" fails. A lone
// "/" and a name with no separator also fail.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathPartTest,
    ::testing::Values(PartCase{"file", L"/a/b.mp4", true, L"b.mp4", L"/a/"},
                      PartCase{"trailing_separator", L"/a/b/", true, L"b", L"/a/"},
                      PartCase{"top_level", L"/a", true, L"a", L"/"},
                      PartCase{"backslash_is_a_name", L"/x/a\\b", true, L"a\\b", L"/x/"},
                      PartCase{"no_separator", L"ab", false, L"", L""},
                      PartCase{"one_character", L"/", false, L"", L""},
                      PartCase{"ends_in_two_separators", L"a//", false, L"", L""},
                      PartCase{"empty", L"", false, L"", L""}));

}  // namespace
}  // namespace ShareCode
