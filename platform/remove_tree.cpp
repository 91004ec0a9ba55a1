/*
 * Deletes a path and everything below it through directory descriptors and *at calls, never
 * following symbolic links. RemoveTree splits off the last name, opens its parent and hands both
 * to RemoveAt, which removes a folder's children depth first and then the folder itself.
 */
#include "platform/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace platform {
namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

bool RemoveAt(int parentFd, const char* name) {
    struct stat st {};
    // A link is unlinked below, never entered; a name already gone counts as removed.
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;

    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Replaced by a link or a file since the check: remove that instead.
        if (errno == ELOOP || errno == ENOTDIR) return unlinkat(parentFd, name, 0) == 0;
        return errno == ENOENT;
    }
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        // The call comes before `ok`, so one failure does not skip the remaining children.
        ok = RemoveAt(dirfd(dir.get()), child.c_str()) && ok;
    }
    // The stream is closed before the folder itself is removed.
    dir.reset();
    return (unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

}  // namespace

bool RemoveTree(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // "a/b/" becomes "a/b" with parent "a" and name "b"; "/x" gets parent "/".
    if (p.empty() || p == "/") return false;

    const size_t slash = p.rfind('/');
    const std::string parent =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name == "." || name == "..") return false;

    const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return false;
    struct stat st {};
    // Checked here so a missing top path gives false, while inside RemoveAt a missing name counts
    // as success.
    bool ok = fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (ok) ok = RemoveAt(parentFd, name.c_str());
    close(parentFd);
    return ok;
}

}  // namespace platform
