#pragma once

// Drives and free space. A drive is a mounted file system
// (platform/mount_table.h); its root is the mount point with a trailing "/".
// Free space is what this user may still write, measured at the nearest
// existing folder of a path.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/mount_table.h"

namespace ShareCode {

using platform::DRIVE_CDROM;
using platform::DRIVE_FIXED;
using platform::DRIVE_NO_ROOT_DIR;
using platform::DRIVE_RAMDISK;
using platform::DRIVE_REMOTE;
using platform::DRIVE_REMOVABLE;
using platform::DRIVE_UNKNOWN;

// Drive roots by type; key -1 holds every root, in mount order.
class CDriveList {
public:
    // From this process's mount table. The as-user flag is accepted; every
    // mount is the user's view already.
    explicit CDriveList(bool asUser = false);
    explicit CDriveList(const platform::IMountTable& table);

    // The roots of the type; the key is added, empty, when absent.
    std::vector<std::wstring>& GetDrives(int type);

private:
    void Fill(const platform::IMountTable& table);

    std::map<int, std::vector<std::wstring>> m_drives;
};

// Every drive root, each followed by a zero character, and a final zero, in
// `buffer` of `length` characters (zeroed first). 0, or ERROR_INVALID_PARAMETER
// (87) for no buffer, or ERROR_INSUFFICIENT_BUFFER (122) when it is too small.
uint32_t GetDriveStringsAsUser(uint32_t length, wchar_t* buffer);

// The bytes this user may still write on the file system of the path's
// nearest existing folder; 0 when nothing of the path exists. None when the
// file system gives no figure: it cannot be asked (EIO, ESTALE, ENOTCONN: a
// network folder gone), or it reports a size of 0, as some FUSE drivers do
// for a small disk. None is not "no room": whoever writes finds out.
std::optional<uint64_t> GetDiskFreeBytes(const std::wstring& path);

// What the drive choice and the start checks need to know of the disks; a
// fake stands in for it in tests.
class IDiskQuery {
public:
    virtual ~IDiskQuery() = default;
    // As GetDiskFreeBytes.
    virtual std::optional<uint64_t> FreeBytes(const std::wstring& path) const = 0;
    // The user owns the folder and may make files in it (a root such as
    // "/" that only the system may fill is not the user's).
    virtual bool IsOwnWritableFolder(const std::wstring& folder) const = 0;
    // The user's home folder with a trailing "/".
    virtual std::wstring HomeFolder() const = 0;
};

const IDiskQuery& SystemDiskQuery();

// False as soon as one drive of the type has more free bytes than the path's
// drive; true otherwise (also for no drives). Drives without a figure are
// passed over; a path without one has the most only when no drive has one.
bool HasMostFreeSpace(CDriveList& list, const std::wstring& path, int type);
bool HasMostFreeSpace(CDriveList& list, const std::wstring& path, int type,
                      const IDiskQuery& disks);

// A folder of the user's own on the drive of the type with the most free
// bytes (the later of equal drives wins): on the drive of the home folder the
// home folder, on any other drive its root when the user owns it and may
// write it; drives with neither, and places without a figure, are passed
// over. Empty when none qualifies.
std::wstring GetMostFreeDrive(CDriveList& list, int type);
std::wstring GetMostFreeDrive(CDriveList& list, int type, const IDiskQuery& disks);

}  // namespace ShareCode
