#pragma once

// An owned file descriptor, and the few descriptor operations the handle,
// process and socket code share.

#include <cstddef>
#include <cstdint>

namespace platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the held descriptor and takes `fd`.
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// Waits until the descriptor is readable or its peer has gone; 0xFFFFFFFF
// waits without limit.
bool PollReadable(int fd, std::uint32_t milliseconds);
// Writes every byte (retrying short writes); `written` gets the count done.
bool WriteAll(int fd, const void* bytes, size_t count, size_t* written);
// One read of what is there; 0 bytes and true at the end of the stream.
bool ReadSome(int fd, void* bytes, size_t count, size_t* read);

}  // namespace platform
