/*
 * Reads a whole regular file under a byte cap: the non-blocking open is checked with fstat for
 * type and size, then read in chunks with the cap checked again, and UniqueFd closes the
 * descriptor on every return.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace platform {

int ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
        return errno;
    }
    struct stat info {};
    // fstat on the open descriptor, so the file checked is the one read even if the path is
    // swapped meanwhile.
    if (::fstat(fd.Get(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    // st_size is signed, so a negative size is refused before the unsigned comparison with the
    // cap.
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) {
        return EFBIG;
    }
    bytes.reserve(static_cast<size_t>(info.st_size));
    // The file may grow while it is read: the cap holds for what is read, too.
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            bytes.clear();
            return error;
        }
        if (got == 0) {
            return 0;
        }
        // Cannot underflow, as `bytes` never exceeds maxBytes: with a cap of 100 and 90 bytes
        // held, a 20-byte chunk exceeds the 10 left and gives EFBIG.
        if (static_cast<size_t>(got) > maxBytes - bytes.size()) {
            bytes.clear();
            return EFBIG;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

std::string RegularFileErrorText(int error) {
    switch (error) {
        case EINVAL:
            return "not a regular file";
        case EFBIG:
            return "larger than its cap";
        default:
            return std::strerror(error);
    }
}

}  // namespace platform
