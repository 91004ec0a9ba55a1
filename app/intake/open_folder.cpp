#include "app/intake/open_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

OpenFolder OpenFolder::Open(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), kFolderFlags);
    if (fd < 0) error = errno;
    return OpenFolder(fd);
}

OpenFolder OpenFolder::OpenAt(const char* name, int& error) const {
    const int fd = ::openat(m_fd.Get(), name, kFolderFlags);
    if (fd < 0) error = errno;
    return OpenFolder(fd);
}

OpenFolder OpenFolder::OpenChild(const std::string& name, int& error) const {
    return OpenAt(name.c_str(), error);
}

OpenFolder OpenFolder::OpenParent(int& error) const {
    return OpenAt("..", error);
}

bool OpenFolder::Stat(struct stat& info, int& error) const {
    if (::fstat(m_fd.Get(), &info) == 0) return true;
    error = errno;
    return false;
}

bool OpenFolder::StatEntry(const std::string& name, bool follow, struct stat& info,
                           int& error) const {
    if (::fstatat(m_fd.Get(), name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0) {
        return true;
    }
    error = errno;
    return false;
}

std::vector<std::string> OpenFolder::List(int& error, const std::function<bool()>& ended) const {
    std::vector<std::string> names;
    // The stream takes a descriptor of its own: this one stays for the
    // entries, and the stream's buffer goes as soon as the names are read.
    // A copy, not "." opened again: a folder that may be listed but not
    // searched is listed too.
    const int fd = ::fcntl(m_fd.Get(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return names;
    }
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        error = errno;
        ::close(fd);
        return names;
    }
    ::rewinddir(dir.get());
    while (!ended()) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        names.emplace_back(entry->d_name);
    }
    return names;
}
