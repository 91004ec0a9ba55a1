/*
 * Reads whole small files through the platform reader, and replaces files by writing a hidden
 * temporary file beside the target, syncing it and renaming it over the target. FileDescriptor
 * closes its descriptor once on scope exit, and WriteAll pushes every byte through partial writes.
 * ResolveTarget and FolderOf pick the real file and its folder, so the temporary file lands on the
 * same file system as the target.
 */
#include "base/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/regular_file.h"

namespace ShareCode {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // The descriptor is marked closed before the result is reported, so the destructor never
    // closes it twice; an already closed descriptor counts as success.
    bool Close() {
        if (m_fd < 0) {
            return true;
        }
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A short write leaves the rest in bytes for the next round; EINTR retries the same call.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string ResolveTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved)) {
            return resolved;
        }
    }
    return path;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, size_t maxBytes) {
    const int error = platform::ReadRegularFile(path, maxBytes, bytes);
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
    const std::string target = ResolveTarget(path);
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string pattern = folder + "/." + name + ".XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    FileDescriptor fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!fd.Valid()) {
        return false;
    }
    const std::string tempPath(tempName.data());

    struct stat existing {};
    bool ok = true;
    if (::stat(target.c_str(), &existing) == 0) {
        // Only the permission bits of an existing target are copied; for a new file the temporary
        // file keeps the mode mkostemp gave it.
        ok = ::fchmod(fd.Get(), existing.st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    // Close runs even after an earlier failure, and its own failure also fails the call, since
    // close can report a deferred write error.
    ok = fd.Close() && ok;
    ok = ok && ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;  // the caller reports the first failure
        ::unlink(tempPath.c_str());
        errno = error;
        return false;
    }
    // Make the rename itself durable.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) {
        ::fsync(dir.Get());
    }
    return true;
}

}  // namespace ShareCode
