/*
 * Waits until no descriptor of this process refers to a file, woken by an inotify watch on the
 * file's folder. The constructor arms the watch; Wait then checks /proc/self/fd by device and
 * inode. It then polls the watch until the deadline, draining events and checking again after each
 * wake. Any failure to set or read the watch ends the wait as kStillOpen.
 */
#include "webengine/qt/store_close_wait.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace webengine::qt {

namespace {

// "/home/u/Cookies" gives "/home/u"; a bare name gives ".", the current folder.
std::string FolderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// Reads what the watch has gathered; false when the watch is broken.
bool DrainEvents(int inotify) {
    // Aligned for inotify_event records; the events themselves are not looked at, only cleared.
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(inotify, buffer.data(), buffer.size());
        // Reads until the queue is empty, which a nonblocking read reports as EAGAIN or
        // EWOULDBLOCK: the one true result.
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

}  // namespace

bool FileOpenInThisProcess(const std::string& file) {
    struct stat wanted {};
    if (::stat(file.c_str(), &wanted) != 0) return false;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    bool open = false;
    while (const dirent* entry = ::readdir(fds)) {
        // Skips "." and "..".
        if (entry->d_name[0] == '.') continue;
        struct stat info {};
        // Flag 0 follows each fd link, so this compares the open file itself, not the link.
        if (::fstatat(::dirfd(fds), entry->d_name, &info, 0) == 0 && info.st_dev == wanted.st_dev &&
            info.st_ino == wanted.st_ino) {
            open = true;
            break;
        }
    }
    ::closedir(fds);
    return open;
}

StoreCloseWait::StoreCloseWait(std::string file) : m_file(std::move(file)) {
    // Nonblocking, so DrainEvents can stop at an empty queue instead of hanging.
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) return;
    // Both kinds of close, so a descriptor opened only for reading also wakes the wait.
    if (::inotify_add_watch(m_inotify, FolderOf(m_file).c_str(),
                            IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ONLYDIR) < 0) {
        ::close(m_inotify);
        m_inotify = -1;
    }
}

StoreCloseWait::~StoreCloseWait() {
    if (m_inotify >= 0) ::close(m_inotify);
}

StoreClose StoreCloseWait::Wait(std::chrono::milliseconds limit) {
    // The first check comes after the watch is armed, so a close in between still leaves an event.
    if (!FileOpenInThisProcess(m_file)) return StoreClose::kNotOpen;
    if (m_inotify < 0) return StoreClose::kStillOpen;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Every close in the folder wakes the check; the watch was set before
    // the first check, so a close between the two is not lost.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return StoreClose::kStillOpen;
        pollfd watch{m_inotify, POLLIN, 0};
        // Polls for the time left; an EINTR goes round the loop, which takes the time left again.
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        // No close in the folder before the limit.
        if (ready == 0) return StoreClose::kStillOpen;
        if (ready < 0 && errno != EINTR) return StoreClose::kStillOpen;
        if (ready > 0 && !DrainEvents(m_inotify)) return StoreClose::kStillOpen;
        // A close of some other file in the folder just loops back to poll.
        if (!FileOpenInThisProcess(m_file)) return StoreClose::kClosed;
    }
}

}  // namespace webengine::qt
