#pragma once

// Drives on Linux: the mounted file systems, classified with the Windows
// drive types. Kernel, runtime and container-internal mounts are no drives.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr int DRIVE_UNKNOWN = 0;
constexpr int DRIVE_NO_ROOT_DIR = 1;
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;
// ClassifyMount's answer for a mount that is no drive.
constexpr int kNotADrive = -1;

struct MountEntry {
    std::string mountPoint;  // escapes ("\040" for a blank) decoded
    std::string fsType;      // "ext4", "fuse.sshfs", ...
    std::string source;      // "/dev/sda1", "server:/export", "tmpfs", ...
    unsigned major = 0;      // device numbers; 0:n for file systems without a block device
    unsigned minor = 0;
    bool readOnly = false;
};

// The entries of /proc/<pid>/mountinfo text, in order; malformed lines are
// skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The drive type of a mount, or kNotADrive. `removableDevice`: the block
// device says it is removable.
int ClassifyMount(const MountEntry& entry, bool removableDevice);

// The mount table, behind an interface so tests can use a fixed one.
class IMountTable {
public:
    virtual ~IMountTable() = default;
    virtual std::vector<MountEntry> Mounts() const = 0;
    virtual bool IsRemovable(const MountEntry& entry) const = 0;
};

// This process's mount table (/proc/self/mountinfo, removable flags from sysfs).
const IMountTable& SystemMountTable();

struct Drive {
    std::string root;  // the mount point with a trailing "/"
    int type = DRIVE_UNKNOWN;
    std::string fsType;
    std::string source;
};

// The drives in mount order. A mount point mounted over again is listed once,
// where its latest mount stands, as the kernel shows it: the last mount on a
// path wins, and one that is no drive hides the drive beneath it.
std::vector<Drive> ListDrives(const IMountTable& table);

}  // namespace platform
