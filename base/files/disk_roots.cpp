/*
 * Copies each drive that platform::ListDrives yields from the table into a DiskRoot, moving its
 * strings and casting its numeric type to DiskRootType.
 */
#include "base/files/disk_roots.h"

namespace ShareCode {

std::vector<DiskRoot> ReadDiskRoots(const platform::IMountTable& table) {
    std::vector<DiskRoot> roots;
    for (platform::Drive& drive : platform::ListDrives(table)) {
        roots.push_back({std::move(drive.root), std::move(drive.fsType), std::move(drive.source),
                         static_cast<DiskRootType>(drive.type)});
    }
    return roots;
}

}  // namespace ShareCode
