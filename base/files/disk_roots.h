#pragma once

// The mounted file systems that count as drives, with a drive type in the
// Windows numbering the callers use. The mount table is read and classified
// by platform/mount_table.h; this is the base library's view of it.

#include <string>
#include <vector>

#include "platform/mount_table.h"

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

// The drives of a mount table (by default this process's), in mount order;
// a mount point mounted again stands where its last mount stands.
std::vector<DiskRoot> ReadDiskRoots(
    const platform::IMountTable& table = platform::SystemMountTable());

}  // namespace ShareCode
