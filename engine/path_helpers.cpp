/*
 * Splits UTF-8 and wide paths at the last '/' and the last dot, and asks the file system for a
 * path's size and identity. Each narrow and wide function forwards to one shared template, so both
 * kinds follow the same rules. FileSize holds its descriptor in a small wrapper that closes it on
 * every return path.
 */
#include "engine/path_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

template <typename Char>
std::basic_string<Char> Dir(std::basic_string_view<Char> path) {
    // With no slash the whole path comes back; a leading slash gives an empty directory, e.g.
    // "/a.mp4" gives "".
    const size_t slash = path.rfind(Char('/'));
    return std::basic_string<Char>(slash == path.npos ? path : path.substr(0, slash));
}

template <typename Char>
std::basic_string<Char> Name(std::basic_string_view<Char> path) {
    const size_t slash = path.rfind(Char('/'));
    // start keeps the slash itself, so "dir/clip.mp4" gives "/clip".
    const size_t start = slash == path.npos ? 0 : slash;
    const size_t dot = path.rfind(Char('.'));
    // A dot before the last slash belongs to a directory, as in "a.b/c", so the name then runs to
    // the end.
    if (dot == path.npos || (slash != path.npos && dot < slash)) {
        return std::basic_string<Char>(path.substr(start));
    }
    return std::basic_string<Char>(path.substr(start, dot - start));
}

template <typename Char>
std::basic_string<Char> Ext(std::basic_string_view<Char> path) {
    const size_t slash = path.rfind(Char('/'));
    const size_t dot = path.rfind(Char('.'));
    if (dot == path.npos || (slash != path.npos && dot < slash)) return {};
    // A trailing dot, as in "clip.", gives an empty extension.
    return std::basic_string<Char>(path.substr(dot + 1));
}

class Fd {
public:
    // Owns the descriptor; a negative value, as open returns on failure, is never closed.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string PathDir(std::string_view path) {
    return Dir(path);
}
std::wstring PathDirW(std::wstring_view path) {
    return Dir(path);
}

std::string PathName(std::string_view path) {
    return Name(path);
}
std::wstring PathNameW(std::wstring_view path) {
    return Name(path);
}

std::string PathExt(std::string_view path) {
    return Ext(path);
}
std::wstring PathExtW(std::wstring_view path) {
    return Ext(path);
}

int64_t FileSize(const std::string& path) {
    // Non-blocking, so a FIFO in place of a media file cannot stall the caller.
    const Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return 0;
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return 0;
    // Regular files take their size from fstat; block devices are measured by seeking to their
    // end, and a failed seek gives 0.
    if (S_ISREG(info.st_mode)) return static_cast<int64_t>(info.st_size);
    if (S_ISBLK(info.st_mode)) {
        const off_t end = lseek(fd.get(), 0, SEEK_END);
        return end < 0 ? 0 : static_cast<int64_t>(end);
    }
    return 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ignored;
    // The error_code overload keeps equivalent from throwing; on error it returns false, so an
    // unresolvable path counts as another file.
    return a == b || std::filesystem::equivalent(a, b, ignored);
}
