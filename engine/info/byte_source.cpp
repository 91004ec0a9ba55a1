#include "engine/info/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Not blocking: a FIFO put where the file was must not hold the open until
// some writer comes. Only a regular file has bytes to read by position.
MCFileBytes::MCFileBytes(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
    struct stat facts {};
    if (fd_ >= 0 && ::fstat(fd_, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0) {
        size_ = static_cast<uint64_t>(facts.st_size);
    }
}

MCFileBytes::~MCFileBytes() {
    if (fd_ >= 0) ::close(fd_);
}

bool MCFileBytes::ReadAt(uint64_t offset, unsigned char* bytes, size_t count) {
    if (fd_ < 0 || offset > size_ || count > size_ - offset) return false;
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}
