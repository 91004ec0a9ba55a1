/*
 * Checks parsing of mountinfo text into MountEntry records, ClassifyMount's choice of drive type
 * from mount point, filesystem type, device major and the removable flag, and ListDrives over a
 * fake table and over the host's own. The Classify suite runs one case per table row, named by its
 * `name` field so a failure points at the row.
 */
#include "platform/mount_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace platform;

TEST(MountInfo, FieldsAndEscapes) {
    // Optional fields run up to the lone "-", after which come the filesystem type, source and
    // superblock options; octal escapes \040 and \134 stand for a space and a backslash. The
    // "garbage line" has too few fields and is dropped, leaving two entries.
    const auto entries = ParseMountInfo(
        "36 35 98:0 /mnt1 /mnt/my\\040disk rw,noatime master:1 - ext3 /dev/root "
        "rw,errors=continue\n"
        "garbage line\n"
        "37 35 0:45 / /srv ro shared:2 unbindable - nfs4 host:/a\\134b rw\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountPoint, "/mnt/my disk");
    EXPECT_EQ(entries[0].fsType, "ext3");
    EXPECT_EQ(entries[0].source, "/dev/root");
    // The major number is the part before the colon in "98:0".
    EXPECT_EQ(entries[0].major, 98u);
    EXPECT_FALSE(entries[0].readOnly);
    EXPECT_EQ(entries[1].mountPoint, "/srv");
    EXPECT_EQ(entries[1].source, "host:/a\\b");
    // readOnly follows the per-mount options: the second entry's "ro" makes it true although its
    // superblock options say "rw".
    EXPECT_TRUE(entries[1].readOnly);
}

struct ClassifyCase {
    const char* name;
    const char* mountPoint;
    const char* fsType;
    unsigned major;
    bool removable;
    int type;
};

// Lets gtest print the case's name instead of the struct's raw bytes.
void PrintTo(const ClassifyCase& c, std::ostream* os) {
    *os << c.name;
}

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

// Only mountPoint, fsType and major are set, so each row checks classification from those three
// fields and the removable flag alone.
TEST_P(Classify, DriveType) {
    MountEntry entry;
    entry.mountPoint = GetParam().mountPoint;
    entry.fsType = GetParam().fsType;
    entry.major = GetParam().major;
    EXPECT_EQ(ClassifyMount(entry, GetParam().removable), GetParam().type);
}

// The usb_stick and ext4_disk rows share major 8 and differ in the removable flag; tmpfs counts as
// a RAM disk at /tmp but not under /run/user or /dev/shm.
INSTANTIATE_TEST_SUITE_P(
    Table, Classify,
    ::testing::Values(ClassifyCase{"ext4_disk", "/", "ext4", 8, false, DRIVE_FIXED},
                      ClassifyCase{"usb_stick", "/media/u/S", "vfat", 8, true, DRIVE_REMOVABLE},
                      ClassifyCase{"container_root", "/", "overlay", 0, false, DRIVE_FIXED},
                      ClassifyCase{"btrfs_subvolume", "/home", "btrfs", 0, false, DRIVE_FIXED},
                      ClassifyCase{"nfs", "/mnt/nfs", "nfs", 0, false, DRIVE_REMOTE},
                      ClassifyCase{"sshfs", "/mnt/ssh", "fuse.sshfs", 0, false, DRIVE_REMOTE},
                      ClassifyCase{"dvd", "/media/dvd", "iso9660", 11, true, DRIVE_CDROM},
                      ClassifyCase{"tmp", "/tmp", "tmpfs", 0, false, DRIVE_RAMDISK},
                      ClassifyCase{"runtime_tmpfs", "/run/user/1000", "tmpfs", 0, false,
                                   kNotADrive},
                      ClassifyCase{"shm", "/dev/shm", "tmpfs", 0, false, kNotADrive},
                      ClassifyCase{"proc", "/proc", "proc", 0, false, kNotADrive},
                      ClassifyCase{"cgroup", "/sys/fs/cgroup", "cgroup2", 0, false, kNotADrive},
                      ClassifyCase{"snap", "/snap/core/1", "squashfs", 7, false, kNotADrive},
                      ClassifyCase{"unknown_virtual", "/x", "weirdfs", 0, false, kNotADrive}),
    [](const auto& p) { return std::string(p.param.name); });

// A fake table in which /data is mounted twice, first as ext4 and later as xfs, with /tmp mounted
// between the two.
class OverMounted : public IMountTable {
public:
    std::vector<MountEntry> Mounts() const override {
        return ParseMountInfo(
            "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
            "2 1 8:2 / /data rw - ext4 /dev/sda2 rw\n"
            "3 1 0:9 / /tmp rw - tmpfs tmpfs rw\n"
            "4 1 8:3 / /data rw - xfs /dev/sda3 rw\n");
    }
    bool IsRemovable(const MountEntry&) const override { return false; }
};

TEST(ListDrives, AMountPointMountedOverIsListedOnceWhereItsLatestMountStands) {
    const auto drives = ListDrives(OverMounted());
    // Four mounts yield three drives: /data is listed once, after /tmp, where its later mount
    // stands; roots other than "/" end in a slash.
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].root, "/");
    EXPECT_EQ(drives[1].root, "/tmp/");
    EXPECT_EQ(drives[2].root, "/data/");
    EXPECT_EQ(drives[2].type, DRIVE_FIXED);
}

// Reads the host's real mount table, so only the presence of the root drive is checked.
TEST(ListDrives, TheSystemTableHasTheRoot) {
    bool root = false;
    for (const Drive& drive : ListDrives(SystemMountTable())) {
        root = root || drive.root == "/";
    }
    EXPECT_TRUE(root);
}

}  // namespace
