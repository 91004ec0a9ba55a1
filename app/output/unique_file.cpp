/*
 * Finds a free output name by creating files exclusively: ReserveFile makes one empty file, and
 * CreateUniqueFile walks the numbered names until one is made or a failure other than a taken name
 * stops it. The folder helpers either make a whole tree and then check that the folder exists, or
 * make it level by level to report the errno of the level that stopped it.
 */
#include "app/output/unique_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/output/path_pieces.h"
#include "base/files/folder_helpers.h"
#include "base/files/path_helpers.h"
#include "base/text/code_pages.h"
#include "base/text/text_format.h"
#include "platform/utf.h"
#include "platform/xdg_dirs.h"

namespace {

// The loop runs i from 0 to 65534, so at most 65535 names are tried: the plain one and the numbers
// 1 to 65534.
constexpr int kMaxNameIndex = 65535;

enum class Reserve { Created, Taken, Failed };

// O_EXCL makes the create fail with EEXIST when the name exists, so two racing callers never both
// get Created; an open cut short by a signal is retried. The descriptor is closed at once, and the
// empty file alone is the reservation.
Reserve ReserveFile(const std::wstring& path) {
    const std::string native = ShareCode::WideToUtf8(path);
    int fd = -1;
    do {
        fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno == EEXIST ? Reserve::Taken : Reserve::Failed;
    }
    ::close(fd);
    return Reserve::Created;
}

}  // namespace

std::wstring CreateUniqueFile(const std::wstring& dir, const std::wstring& name,
                              const std::wstring& ext) {
    const std::wstring base = JoinPath(dir, name);
    for (int i = 0; i < kMaxNameIndex; ++i) {
        // For base "/out/clip" and ext "mp4", i 0 gives "/out/clip.mp4" and i 2 gives
        // "/out/clip(2).mp4".
        const std::wstring path = i == 0 ? ShareCode::StringFormat(L"%s.%s", base, ext)
                                         : ShareCode::StringFormat(L"%s(%d).%s", base, i, ext);
        switch (ReserveFile(path)) {
            case Reserve::Created:
                return path;
            case Reserve::Taken:
                continue;
            case Reserve::Failed:
                // A missing folder or a refused write fails the same way for
                // every further name.
                return {};
        }
    }
    return {};
}

bool CreateDirectoryTree(const std::wstring& path) {
    // No lock: a level another thread made meanwhile counts as made, and a
    // lock would let one share that stopped answering hold every caller.
    ShareCode::CreateDirs(path.c_str());
    // The answer comes from the folder itself, not from CreateDirs, so a level made by another
    // caller still counts.
    return ShareCode::IsDirectory(path);
}

int FolderTreeError(const std::wstring& path) {
    std::filesystem::path level;
    // For "/a/b" the levels checked are "/", "/a", then "/a/b"; an empty element, such as the one
    // after a trailing slash, is skipped.
    for (const std::filesystem::path& part : std::filesystem::path(platform::WideToUtf8(path))) {
        if (part.empty()) continue;
        level /= part;
        struct stat info {};
        if (::stat(level.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return ENOTDIR;
            continue;
        }
        // Any stat failure other than absence is returned as it is, and no mkdir is tried for that
        // level.
        if (errno != ENOENT) return errno;
        if (platform::WouldMakeHome(level.string())) return ENOENT;  // not ours to make
        // EEXIST means another caller made the level between stat and mkdir, and the walk moves
        // on; the umask narrows 0777.
        if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}
