#pragma once

// A named lock between processes: an exclusive flock on a lock file. The
// system frees the lock when its holder ends, however it ends, so a crashed
// holder never leaves the name taken.

#include <string>

#include "platform/unique_fd.h"

namespace platform {

class FileLock {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    FileLock() = default;
    FileLock(FileLock&&) = default;
    FileLock& operator=(FileLock&&) = default;

    // Opens or creates the lock file (mode 0600; a symbolic link is refused)
    // and takes the lock without waiting. A lock already held by this object
    // is let go first. `error` gets the errno of a failure.
    Result TryLock(const std::string& path, int* error = nullptr);
    // The same, but waits while another holder has it: for short sections
    // every holder leaves soon (never HeldElsewhere).
    Result Lock(const std::string& path, int* error = nullptr);
    // Lets the lock go; the file stays, as another process may be opening it.
    void Unlock() { m_fd.Reset(); }
    bool Locked() const { return m_fd.Valid(); }

private:
    Result Take(const std::string& path, int operation, int* error);

    UniqueFd m_fd;
};

}  // namespace platform
