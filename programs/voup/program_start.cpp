/*
 * Starts the updated program outside the updater's session and judges from its first moments
 * whether it came up. StartProgram returns the child's pid, which WatchStart must be given while
 * the child is still unreaped: it opens a pidfd on that pid and, when the child ends inside the
 * window, reaps it with waitpid.
 */
#include "programs/voup/program_start.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/unique_fd.h"

extern char** environ;

namespace voup {

pid_t StartProgram(const std::string& program) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return -1;
    // Not in the updater's session: it ends soon, the program goes on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string path = program;
    std::vector<char*> argv = {path.data(), nullptr};
    pid_t pid = -1;
    // argv holds only the program path, and the updater's environment is passed on unchanged.
    const int error = posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

StartFate WatchStart(pid_t pid, int windowMs) {
    // A pidfd becomes readable when the process ends, which lets poll wait for the exit with a
    // timeout.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return StartFate::Failed;
    platform::UniqueFd pidfd(fd);
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(windowMs);
    pollfd watch{pidfd.Get(), POLLIN, 0};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // Time is up with no exit: the program counts as come up and is left running, unreaped.
        if (left <= 0) return StartFate::CameUp;
        const int ready = ::poll(&watch, 1, static_cast<int>(left));
        // An interrupted poll is retried with only the time still left, not the full window.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return StartFate::Failed;
        if (ready == 0) return StartFate::CameUp;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return StartFate::Failed;
        // Only exit status 0 counts as come up; a non-zero exit or death by a signal counts as
        // failed.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? StartFate::CameUp
                                                             : StartFate::Failed;
    }
}

}  // namespace voup
