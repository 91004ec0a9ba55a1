#pragma once

// The mounted file systems that count as drives: mount points of real file
// systems from /proc/self/mountinfo, with a drive type in the Windows
// numbering the callers use.

#include <string>
#include <string_view>
#include <vector>

namespace ShareCode {

// Windows drive-type numbers.
enum class DiskRootType : int {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    Cdrom = 5,
    Ramdisk = 6,
};

struct DiskRoot {
    std::string mountPoint;  // with a trailing "/"
    std::string fsType;
    std::string source;
    DiskRootType type = DiskRootType::Unknown;
};

// The drives of a mountinfo text, in its order; pseudo file systems (proc,
// sysfs, cgroup, ...) and the runtime's own tmpfs mounts (/run, /dev, /sys,
// /proc) are left out; a mount point mounted again keeps its first place and
// its last file system. `removable` tells whether a block device ("sdb1") is
// removable.
std::vector<DiskRoot> ParseMountInfo(std::string_view text,
                                     bool (*removable)(const std::string& device) = nullptr);

// The drives of this process's mount table.
std::vector<DiskRoot> ReadDiskRoots();

}  // namespace ShareCode
