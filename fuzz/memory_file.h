#pragma once

// Fuzz input behind a path, without the disk: a memfd reached as
// /proc/self/fd/N, rewritten for every input. Readers that take a path get
// the input as a regular file of exactly its size.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The file becomes `size` zero bytes (sparse), then `data` at `offset`.
    bool Set(const uint8_t* data, size_t size, size_t offset = 0, size_t fileSize = 0) {
        if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
        const size_t total = fileSize > offset + size ? fileSize : offset + size;
        if (::ftruncate(fd_, static_cast<off_t>(total)) != 0) return false;
        return Put(data, size, offset);
    }
    bool Put(const uint8_t* data, size_t size, size_t offset) {
        size_t done = 0;
        while (done < size) {
            const ssize_t put =
                ::pwrite(fd_, data + done, size - done, static_cast<off_t>(offset + done));
            if (put <= 0) return false;
            done += static_cast<size_t>(put);
        }
        return true;
    }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};
