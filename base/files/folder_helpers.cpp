/*
 * Folder and disk helpers built on POSIX calls. Paths arrive as wide strings and are converted to
 * UTF-8 before each system call. Free-space figures come from statvfs on the nearest existing
 * path, and HasDiskSpace, the free ratio and the drive choice in PickDriveWithMostSpace all use
 * them. Deletion walks folders through descriptors opened relative to their parent and never
 * follows links. Folder creation makes each missing level in turn, and the path-part helpers split
 * only at '/'.
 */
#include "base/files/folder_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "base/err_texts.h"
#include "base/text/text_format.h"
#include "base/text/time_text.h"
#include "platform/utf.h"
#include "platform/xdg_dirs.h"

namespace ShareCode {

namespace fs = std::filesystem;

namespace {

std::string Narrow(const std::wstring& path) {
    return platform::WideToUtf8(path);
}

std::wstring Wide(const std::string& path) {
    return platform::Utf8ToWide(path);
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Empties the folder open at `fd` (taken over); links are unlinked, never
// followed, and every folder is opened relative to its parent without
// following a link, so a folder swapped for a link is not entered.
void EmptyFolderAt(int fd, bool removeSubfolders) {
    // On success fdopendir takes over fd, so closedir releases it; on failure fd is closed here.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int parent = dirfd(dir.get());
        struct stat st {};
        // An entry that vanished or cannot be examined is skipped. Removal errors are ignored
        // throughout, so the walk empties what it can.
        if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            unlinkat(parent, name.c_str(), 0);
            continue;
        }
        const int child =
            openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            // The entry became a link or a non-folder after fstatat, so it is unlinked rather than
            // entered.
            if (errno == ELOOP || errno == ENOTDIR) unlinkat(parent, name.c_str(), 0);
            continue;
        }
        EmptyFolderAt(child, removeSubfolders);
        // With removeSubfolders false the subfolders stay, emptied of their files.
        if (removeSubfolders) unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The position of the separator that GetLastPathPart/GetPathParent split at.
bool FindLastSeparator(const std::wstring& path, std::wstring& text, size_t& position) {
    // For "/a/b/" the text is "/a/b" and the split is at index 2, so the part is "b" and the
    // parent "/a/". "/a" gives "a" and "/". A one-character path, a path without '/', or one
    // ending in "//" gives false.
    if (path.size() <= 1) return false;
    text = path;
    if (text.back() == L'/') text.pop_back();
    position = text.rfind(L'/');
    return position != std::wstring::npos && position + 1 < text.size();
}

}  // namespace

std::wstring NearestExistingFolder(const std::wstring& path) {
    if (path.empty()) return {};
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(Narrow(path)), ec);
    if (ec) return {};
    p = p.lexically_normal();
    // Climbs one level at a time: for "/a/b/c" where only "/a" exists, the result is "/a".
    // lexically_normal has already removed "." and ".." parts.
    while (!Exists(p.string())) {
        const fs::path parent = p.parent_path();
        // Reaching the top without finding an existing path gives empty.
        if (parent == p || parent.empty()) return {};
        p = parent;
    }
    return Wide(p.string());
}

bool GetDiskSpace(const std::wstring& path, uint64_t& freeBytes, uint64_t& totalBytes,
                  std::wstring& failure) {
    freeBytes = 0;
    totalBytes = 0;
    failure.clear();
    const std::wstring folder = NearestExistingFolder(path);
    if (folder.empty()) {
        failure = StringFormat(ErrText::kBadPath, L"GetDiskSpace", path);
        return false;
    }
    struct statvfs info {};
    if (statvfs(Narrow(folder).c_str(), &info) != 0) {
        failure = StringFormat(ErrText::kDiskSpace, L"GetDiskSpace", folder, errno);
        return false;
    }
    // f_bavail: what this user may still write, not the root's reserve.
    freeBytes = uint64_t{info.f_bavail} * info.f_frsize;
    totalBytes = uint64_t{info.f_blocks} * info.f_frsize;
    return true;
}

bool HasDiskSpace(const std::wstring& path, uint64_t size1, uint64_t size2) {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    std::wstring failure;
    if (!GetDiskSpace(path, freeBytes, totalBytes, failure)) return false;
    // A sum that would wrap past UINT64_MAX is refused rather than compared as a small wrapped
    // number.
    if (size1 > UINT64_MAX - size2) return false;
    return freeBytes >= size1 + size2;
}

bool GetDiskFreeRatio(const std::wstring& path, float& ratio, std::wstring& failure) {
    ratio = 0;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    if (!GetDiskSpace(path, freeBytes, totalBytes, failure)) return false;
    // A file system that reports no total leaves the ratio at 0 but still succeeds.
    if (totalBytes > 0) {
        ratio =
            static_cast<float>(static_cast<double>(freeBytes) / static_cast<double>(totalBytes));
    }
    return true;
}

std::wstring PickDriveWithMostSpace(bool testWrite, int excludedType) {
    return PickDriveWithMostSpace(ReadDiskRoots(), testWrite, excludedType);
}

std::wstring PickDriveWithMostSpace(const std::vector<DiskRoot>& roots, bool testWrite,
                                    int excludedType) {
    std::wstring best;
    uint64_t bestMegabytes = 0;
    for (const DiskRoot& root : roots) {
        if (static_cast<int>(root.type) == excludedType) continue;
        const std::wstring folder = Wide(root.mountPoint);
        uint64_t freeBytes = 0;
        uint64_t totalBytes = 0;
        std::wstring failure;
        if (!GetDiskSpace(folder, freeBytes, totalBytes, failure)) continue;
        // Whole mebibytes are compared, so 1.5 MiB and 1.9 MiB both count as 1. Only a strictly
        // larger count replaces the best, so the earlier of two equal drives wins, and a drive
        // with less than 1 MiB free is never picked.
        const uint64_t megabytes = freeBytes >> 20;
        if (megabytes <= bestMegabytes) continue;
        // The write probe runs only for a drive that already beats the best, so smaller drives are
        // never probed.
        if (testWrite && !ProbeWritableFolder(folder)) continue;
        best = folder;
        bestMegabytes = megabytes;
    }
    return best;
}

bool ProbeWritableFolder(const std::wstring& folder) {
    if (folder.empty()) return false;
    std::string dir = Narrow(folder);
    if (!IsDir(dir)) return false;
    if (dir.back() != '/') dir += '/';
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string probe =
            dir + Narrow(FormatLocalTime(L"%.4d%.2d%.2d#%.2d-%.2d-%.2d.%.3d")) + ".txt";
        const int fd =
            open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        close(fd);
        unlink(probe.c_str());
        return true;
    }
    return false;
}

int CreateDirs(const wchar_t* path) {
    // A null path returns 22; other failures return -1, and success returns 0.
    if (!path) return 22;
    std::string p = Narrow(path);
    if (IsDir(p)) return 0;
    p = WithoutTrailingSlashes(p);
    if (p.empty()) return -1;
    // Every level below the root: an absolute path starts after its "/".
    for (size_t i = 1; i < p.size(); ++i) {
        // Each '/' that does not follow another '/' marks one level. For "/x/y/z" the loop makes
        // "/x" and then "/x/y", and leaves "/x/y/z" to the mkdir below.
        if (p[i] != '/' || p[i - 1] == '/') continue;
        const std::string level = p.substr(0, i);
        if (Exists(level)) continue;
        // A missing home stays missing: the tree below it is not made.
        if (platform::WouldMakeHome(level)) return -1;
        // A mkdir that fails because the folder appeared in the meantime still counts as success.
        if (mkdir(level.c_str(), 0777) != 0 && !IsDir(level)) return -1;
    }
    if (platform::WouldMakeHome(p)) return -1;
    if (mkdir(p.c_str(), 0777) == 0) return 0;
    return IsDir(p) ? 0 : -1;
}

int CreateDirsA(const char* path) {
    if (!path) return 22;
    const std::wstring wide = Wide(path);
    return CreateDirs(wide.c_str());
}

int CreateFolderShell(const std::wstring& folder) {
    if (folder.empty()) return -1;
    if (Exists(Narrow(folder))) return 0;
    return CreateDirs(folder.c_str()) == 0 ? 0 : -1;
}

int CreateFolderOfPath(const std::wstring& path) {
    if (path.empty()) return -1;
    if (Exists(Narrow(path))) return 0;
    // For "/x/y/f.txt" this makes "/x/y"; the file itself is not created.
    const std::string parent = fs::path(Narrow(path)).parent_path().string();
    if (parent.empty()) return 0;  // a bare name: the current folder holds it
    return CreateFolderShell(Wide(parent));
}

int DeleteFolderContents(const std::wstring& folder, bool removeSubfolders) {
    if (folder.empty()) return 1;
    const std::string path = WithoutTrailingSlashes(Narrow(folder));
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) EmptyFolderAt(fd, removeSubfolders);
    // Always returns 1, whether or not the folder could be opened or emptied.
    return 1;
}

bool DeleteFolder(const std::wstring& folder, bool removeSubfolders) {
    if (folder.empty()) return false;
    DeleteFolderContents(folder, removeSubfolders);
    const std::string path = WithoutTrailingSlashes(Narrow(folder));
    struct stat st {};
    // lstat rejects a link to a folder, and rmdir succeeds only when the emptying left the folder
    // empty.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return rmdir(path.c_str()) == 0;
}

bool GetLastPathPart(const std::wstring& path, std::wstring& part) {
    part.clear();
    std::wstring text;
    size_t position = 0;
    if (!FindLastSeparator(path, text, position)) return false;
    part = text.substr(position + 1);
    return !part.empty();
}

bool GetPathParent(const std::wstring& path, std::wstring& parent) {
    parent.clear();
    std::wstring text;
    size_t position = 0;
    if (!FindLastSeparator(path, text, position)) return false;
    parent = text.substr(0, position + 1);
    return !parent.empty();
}

}  // namespace ShareCode
