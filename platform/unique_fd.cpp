/*
 * Implements UniqueFd's reset and three blocking descriptor helpers, each of which retries a call
 * interrupted by a signal (EINTR).
 */
#include "platform/unique_fd.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace platform {

void UniqueFd::Reset(int fd) {
    // A negative value means nothing is held, so Reset() on an empty handle closes nothing.
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

bool PollReadable(int fd, std::uint32_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    const bool forever = milliseconds == 0xFFFFFFFF;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
        int timeout = -1;
        if (!forever) {
            // Recomputed after every EINTR so a retry does not restart the wait; rounding up polls
            // 1 ms when 0.4 ms are left instead of returning at once.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // 0 is a timeout; any other poll error gives false as well.
        return ready > 0;
    }
}

bool WriteAll(int fd, const void* bytes, size_t count, size_t* written) {
    size_t done = 0;
    const auto* data = static_cast<const char*>(bytes);
    while (done < count) {
        const ssize_t n = ::write(fd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any other error stops the loop; `written` then reports the partial count.
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written != nullptr) {
        *written = done;
    }
    return done == count;
}

bool ReadSome(int fd, void* bytes, size_t count, size_t* read) {
    while (true) {
        const ssize_t n = ::read(fd, bytes, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (read != nullptr) {
            *read = n > 0 ? static_cast<size_t>(n) : 0;
        }
        return n >= 0;
    }
}

}  // namespace platform
