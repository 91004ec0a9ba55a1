/*
 * Takes an exclusive flock on a lock file through Take, which TryLock calls with LOCK_NB and Lock
 * calls without it. The open descriptor moves into m_fd only when the lock is taken, so Locked
 * reports whether the lock is held.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace platform {

FileLock::Result FileLock::TryLock(const std::string& path, int* error) {
    return Take(path, LOCK_EX | LOCK_NB, error);
}

FileLock::Result FileLock::Lock(const std::string& path, int* error) {
    return Take(path, LOCK_EX, error);
}

FileLock::Result FileLock::Take(const std::string& path, int operation, int* error) {
    Unlock();
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    int failure = 0;
    Result result = Result::Failed;
    if (!fd.Valid()) {
        failure = errno;
    } else {
        int locked;
        do {
            locked = ::flock(fd.Get(), operation);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            m_fd = std::move(fd);
            result = Result::Acquired;
        } else {
            failure = errno;
            // EWOULDBLOCK can come only from the LOCK_NB attempt; every other errno is Failed.
            result = failure == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
        }
    }
    if (error != nullptr) {
        *error = failure;
    }
    return result;
}

}  // namespace platform
