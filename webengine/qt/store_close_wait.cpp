#include "webengine/qt/store_close_wait.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace webengine::qt {

namespace {

std::string FolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// Reads what the watch has gathered; false when the watch is broken.
bool DrainEvents(int inotify) {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(inotify, buffer.data(), buffer.size());
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

}  // namespace

bool FileOpenInThisProcess(const std::string& file) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    bool open = false;
    std::array<char, PATH_MAX> target{};
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.') continue;
        const ssize_t n = ::readlinkat(::dirfd(fds), entry->d_name, target.data(), target.size());
        if (n > 0 && static_cast<size_t>(n) == file.size() &&
            std::memcmp(target.data(), file.data(), file.size()) == 0) {
            open = true;
            break;
        }
    }
    ::closedir(fds);
    return open;
}

StoreCloseWait::StoreCloseWait(std::string file) : m_file(std::move(file)) {
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) return;
    if (::inotify_add_watch(m_inotify, FolderOf(m_file).c_str(),
                            IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ONLYDIR) < 0) {
        ::close(m_inotify);
        m_inotify = -1;
    }
}

StoreCloseWait::~StoreCloseWait() {
    if (m_inotify >= 0) ::close(m_inotify);
}

bool StoreCloseWait::Wait(std::chrono::milliseconds limit) {
    if (m_inotify < 0) return !FileOpenInThisProcess(m_file);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Every close in the folder wakes the check; the watch was set before
    // the check, so a close between the two is not lost.
    while (FileOpenInThisProcess(m_file)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watch{m_inotify, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && !DrainEvents(m_inotify)) return false;
    }
    return true;
}

}  // namespace webengine::qt
