/*
 * Lists mounted drives by type and picks drives by free space. CDriveList maps each drive type
 * number to its roots as wide strings, and key -1 holds every root. The free-space helpers read
 * these lists and ask an IDiskQuery for sizes, folder ownership and the home folder; RealDiskQuery
 * is the live one behind SystemDiskQuery. GetDriveStringsAsUser flattens the -1 list into a
 * caller's buffer of NUL-terminated roots.
 */
#include "base/files/drive_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/system/system_folders.h"
#include "platform/disk_space.h"
#include "platform/utf.h"

namespace ShareCode {

namespace {

constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorInsufficientBuffer = 122;

class RealDiskQuery final : public IDiskQuery {
public:
    std::optional<uint64_t> FreeBytes(const std::wstring& path) const override {
        return GetDiskFreeBytes(path);
    }
    bool IsOwnWritableFolder(const std::wstring& folder) const override {
        const std::string native = platform::WideToUtf8(folder);
        struct stat info {};
        // A read-only mount answers EROFS to access() too.
        return ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
               info.st_uid == ::geteuid() && ::access(native.c_str(), W_OK | X_OK) == 0;
    }
    std::wstring HomeFolder() const override { return CSysSpecialFolder::GetProfile(); }
};

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The root of the drive that holds `folder`: the longest root it starts with.
std::wstring DriveOf(const std::vector<std::wstring>& roots, const std::wstring& folder) {
    std::wstring best;
    for (const std::wstring& root : roots) {
        // Roots end in "/", so with roots "/" and "/home/" a home of "/home/u" picks "/home/",
        // while "/homework" only matches "/".
        if (StartsWith(folder, root) && root.size() > best.size()) {
            best = root;
        }
    }
    return best;
}

}  // namespace

CDriveList::CDriveList(bool asUser) {
    (void)asUser;
    // asUser changes nothing: the process's own mount table is read either way.
    Fill(platform::SystemMountTable());
}

CDriveList::CDriveList(const platform::IMountTable& table) {
    Fill(table);
}

void CDriveList::Fill(const platform::IMountTable& table) {
    for (const platform::Drive& drive : platform::ListDrives(table)) {
        const std::wstring root = platform::Utf8ToWide(drive.root);
        // Each root goes under its own type and under -1, so GetDrives(-1) lists every drive in
        // mount order.
        m_drives[drive.type].push_back(root);
        m_drives[-1].push_back(root);
    }
}

std::vector<std::wstring>& CDriveList::GetDrives(int type) {
    // operator[] adds an empty list for an unseen type, so an unknown type yields an empty list.
    return m_drives[type];
}

uint32_t GetDriveStringsAsUser(uint32_t length, wchar_t* buffer) {
    if (buffer == nullptr) {
        return kErrorInvalidParameter;
    }
    // The buffer is cleared before the size check, so it is zeroed even when the call fails, and
    // the final extra NUL comes from this clearing. Roots "/" and "/mnt/a/" make 10 characters
    // with their separators, so length must be at least 11.
    std::fill(buffer, buffer + length, L'\0');
    CDriveList list;
    std::wstring strings;
    for (const std::wstring& root : list.GetDrives(-1)) {
        strings += root;
        strings.push_back(L'\0');
    }
    if (strings.size() + 1 > length) {
        return kErrorInsufficientBuffer;
    }
    std::copy(strings.begin(), strings.end(), buffer);
    return 0;
}

std::optional<uint64_t> GetDiskFreeBytes(const std::wstring& path) {
    platform::DiskSpace space;
    switch (platform::QueryDiskSpace(platform::WideToUtf8(path), space)) {
        case platform::DiskAnswer::Measured:
            // A total of zero is reported as unknown rather than as a full drive, while NoPlace
            // yields 0 free bytes.
            if (space.totalBytes == 0) return std::nullopt;
            return space.availableBytes;
        case platform::DiskAnswer::NoPlace:
            return 0;
        case platform::DiskAnswer::NoAnswer:
            break;
    }
    return std::nullopt;
}

const IDiskQuery& SystemDiskQuery() {
    static const RealDiskQuery query;
    return query;
}

bool HasMostFreeSpace(CDriveList& list, const std::wstring& path, int type) {
    return HasMostFreeSpace(list, path, type, SystemDiskQuery());
}

bool HasMostFreeSpace(CDriveList& list, const std::wstring& path, int type,
                      const IDiskQuery& disks) {
    const std::optional<uint64_t> own = disks.FreeBytes(path);
    for (const std::wstring& root : list.GetDrives(type)) {
        const std::optional<uint64_t> free = disks.FreeBytes(root);
        // An unknown size for path loses to any drive with a known size. Equal sizes do not count
        // as more, so a tie keeps the answer true.
        if (free && (!own || *free > *own)) {
            return false;
        }
    }
    return true;
}

std::wstring GetMostFreeDrive(CDriveList& list, int type) {
    return GetMostFreeDrive(list, type, SystemDiskQuery());
}

std::wstring GetMostFreeDrive(CDriveList& list, int type, const IDiskQuery& disks) {
    const std::wstring home = disks.HomeFolder();
    const std::wstring homeDrive =
        home.empty() ? std::wstring() : DriveOf(list.GetDrives(-1), home);
    uint64_t best = 0;
    std::wstring result;
    for (const std::wstring& root : list.GetDrives(type)) {
        // On the home folder's drive the home folder is the user's place,
        // even where the user may write the root as well.
        std::wstring place;
        if (root == homeDrive && disks.IsOwnWritableFolder(home)) {
            place = home;
        } else if (root != homeDrive && disks.IsOwnWritableFolder(root)) {
            place = root;
        } else {
            continue;
        }
        // A drive that cannot tell is neither recommended nor full.
        const std::optional<uint64_t> free = disks.FreeBytes(place);
        if (!free) {
            continue;
        }
        if (*free > best) {
            best = *free;
        }
        // This runs after best is raised, so each new maximum and each later equal size take the
        // result, and the last place with the largest size wins. A place with 0 free bytes still
        // becomes the result when nothing larger comes.
        if (*free == best) {
            result = place;
        }
    }
    return result;
}

}  // namespace ShareCode
