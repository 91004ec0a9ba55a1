#include "app/gif/gifsicle_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/debug_sink.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

#ifndef FH_GIFSICLE_PATH
#define FH_GIFSICLE_PATH "/usr/bin/gifsicle"
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using platform::UniqueFd;

std::mutex g_pathMutex;
std::string g_path = FH_GIFSICLE_PATH;

// What is kept of the optimiser's messages for a failure report.
constexpr size_t kErrorTailBytes = 4096;
// How often the end of the child is checked where no process descriptor exists.
constexpr int kFallbackPollMs = 10;

void Debug(const std::string& text) {
    ShareCode::DebugOutput(platform::Utf8ToWide("GifsicleMain: " + text + "\n"));
}

class SpawnSetup {
public:
    SpawnSetup() {
        m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0;
        if (m_ok && ::posix_spawnattr_init(&m_attr) != 0) {
            ::posix_spawn_file_actions_destroy(&m_actions);
            m_ok = false;
        }
    }
    ~SpawnSetup() {
        if (m_ok) {
            ::posix_spawnattr_destroy(&m_attr);
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // stdin and stdout from and to /dev/null, stderr into `errorFd`, nothing
    // else inherited; default signal handling and an empty signal mask.
    bool Prepare(int errorFd) {
        if (!m_ok) {
            return false;
        }
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        return ::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY,
                                                  0) == 0 &&
               ::posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY,
                                                  0) == 0 &&
               ::posix_spawn_file_actions_adddup2(&m_actions, errorFd, STDERR_FILENO) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1) == 0 &&
               ::posix_spawnattr_setsigdefault(&m_attr, &all) == 0 &&
               ::posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
               ::posix_spawnattr_setflags(&m_attr,
                                          POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
    }

    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

// One optimiser process. Whatever way the caller leaves, the child is ended
// and collected, so no process and no zombie outlives the entry.
class OptimiserChild {
public:
    OptimiserChild() = default;
    ~OptimiserChild() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            WaitBlocking();
        }
    }
    OptimiserChild(const OptimiserChild&) = delete;
    OptimiserChild& operator=(const OptimiserChild&) = delete;

    // 0, or the errno of the failure.
    int Start(const std::string& program, const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return errno;
        }
        m_errors.Reset(fds[0]);
        UniqueFd writeEnd(fds[1]);
        SpawnSetup setup;
        if (!setup.Prepare(writeEnd.Get())) {
            return ENOMEM;
        }
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(),
                                        argv.data(), environ);
        if (error != 0) {
            return error;
        }
        m_pid = pid;
        m_pidfd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        return 0;
    }

    // Waits up to `milliseconds` (-1: without limit) for the end of the child,
    // collecting its error output meanwhile; true once it has ended.
    bool Wait(int milliseconds) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
        for (;;) {
            if (Reap(false)) {
                return true;
            }
            int timeout = -1;
            if (milliseconds >= 0) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                timeout = static_cast<int>(std::max<int64_t>(left.count(), 0));
            }
            if (!m_pidfd.Valid() && (timeout < 0 || timeout > kFallbackPollMs)) {
                timeout = kFallbackPollMs;
            }
            pollfd fds[2] = {{m_pidfd.Get(), POLLIN, 0}, {m_errors.Get(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR) {
                return Reap(true);  // cannot wait any other way
            }
            if (ready > 0 && fds[1].revents != 0) {
                DrainErrors();
            }
            if (ready > 0 && fds[0].revents != 0) {
                return Reap(true);
            }
            if (milliseconds >= 0 && Clock::now() >= deadline) {
                return Reap(false);
            }
        }
    }

    // SIGTERM, then SIGKILL after the grace time; the child is collected.
    void Stop(int graceMs) {
        if (m_reaped) {
            return;
        }
        ::kill(m_pid, SIGTERM);
        if (!Wait(graceMs)) {
            ::kill(m_pid, SIGKILL);
            WaitBlocking();
        }
    }

    bool ExitedCleanly() const {
        return m_reaped && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
    }

    std::string Describe() const {
        if (!m_reaped) {
            return "not collected";
        }
        if (WIFEXITED(m_status)) {
            return "exit status " + std::to_string(WEXITSTATUS(m_status));
        }
        if (WIFSIGNALED(m_status)) {
            return "signal " + std::to_string(WTERMSIG(m_status));
        }
        return "status unknown";
    }

    // What is left in the error pipe once the child has gone (never waits).
    void DrainRemainingErrors() {
        pollfd fd{m_errors.Get(), POLLIN, 0};
        while (m_errors.Valid() && ::poll(&fd, 1, 0) > 0) {
            if (!DrainErrors()) {
                break;
            }
        }
    }

    const std::string& ErrorTail() const { return m_errorTail; }

private:
    // True once collected. `block` waits for the end.
    bool Reap(bool block) {
        if (m_reaped) {
            return true;
        }
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == m_pid) {
            m_status = status;
            m_reaped = true;
        } else if (got < 0) {
            m_status = -1;  // someone else collected it: treat as failed
            m_reaped = true;
        }
        return m_reaped;
    }

    void WaitBlocking() { Reap(true); }

    // Reads what the pipe holds; false at its end (then it is closed).
    bool DrainErrors() {
        char buffer[4096];
        const ssize_t got = ::read(m_errors.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                return true;
            }
            m_errors.Reset();
            return false;
        }
        if (got == 0) {
            m_errors.Reset();
            return false;
        }
        m_errorTail.append(buffer, static_cast<size_t>(got));
        if (m_errorTail.size() > kErrorTailBytes) {
            m_errorTail.erase(0, m_errorTail.size() - kErrorTailBytes);
        }
        return true;
    }

    pid_t m_pid = -1;
    UniqueFd m_pidfd;
    UniqueFd m_errors;
    int m_status = 0;
    bool m_reaped = false;
    std::string m_errorTail;
};

bool ArgumentsUsable(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > kGifsicleMaxArgs) {
        Debug("refused a command line of " + std::to_string(args.size()) + " entries");
        return false;
    }
    for (const std::string& arg : args) {
        if (arg.find('\0') != std::string::npos) {
            Debug("refused an argument holding a NUL character");
            return false;
        }
    }
    return true;
}

}  // namespace

std::string GetGifsiclePath() {
    std::lock_guard lock(g_pathMutex);
    return g_path;
}

void SetGifsiclePath(const std::string& path) {
    std::lock_guard lock(g_pathMutex);
    g_path = path;
}

double EstimateGifsicleSeconds(int width, int height, uint64_t frameCount, uint64_t fileBytes) {
    // Measured: about 40 ns per source pixel for "-U --resize --colors -O3".
    constexpr double kSecondsPerPixel = 40e-9;
    // An LZW-packed GIF holds a few pixels per byte.
    constexpr double kPixelsPerFileByte = 8.0;
    constexpr double kShortest = 0.3;
    double pixels = 0;
    if (frameCount != 0 && width > 0 && height > 0) {
        pixels = static_cast<double>(width) * height * static_cast<double>(frameCount);
    } else {
        pixels = static_cast<double>(fileBytes) * kPixelsPerFileByte;
    }
    return std::max(kShortest, pixels * kSecondsPerPixel);
}

uint64_t GifProgressEstimate(double elapsedSeconds, double expectedSeconds) {
    if (expectedSeconds <= 0) {
        expectedSeconds = 1.0;
    }
    if (elapsedSeconds <= 0) {
        return 0;
    }
    const double ceiling = static_cast<double>(kGifEstimateCeiling);
    const double value = ceiling * (1.0 - std::exp(-elapsedSeconds / expectedSeconds));
    return std::min(kGifEstimateCeiling - 1, static_cast<uint64_t>(std::floor(value)));
}

int GifsicleMain(void* ctx, GifProgressFn cb, const std::vector<std::string>& args,
                 double expectedSeconds) {
    if (!ArgumentsUsable(args)) {
        return 1;
    }
    const std::string program = GetGifsiclePath();
    OptimiserChild child;
    if (const int error = child.Start(program, args); error != 0) {
        Debug("cannot start " + program + ": " + std::strerror(error));
        return 1;
    }

    const bool reports = ctx != nullptr && cb != nullptr;
    const auto tick = std::chrono::milliseconds(kGifProgressTickMs);
    const auto start = Clock::now();
    auto nextReport = start;
    uint64_t done = 0;
    bool stopped = false;
    for (;;) {
        if (reports && Clock::now() >= nextReport) {
            const std::chrono::duration<double> elapsed = Clock::now() - start;
            done = std::max(done, GifProgressEstimate(elapsed.count(), expectedSeconds));
            if (cb(ctx, done, kGifProgressTotal) != 0) {
                stopped = true;
                break;
            }
            nextReport += tick;
            if (nextReport <= Clock::now()) {
                nextReport = Clock::now() + tick;  // a slow listener: no burst of reports
            }
        }
        int waitMs = -1;
        if (reports) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(nextReport - Clock::now());
            waitMs = static_cast<int>(std::max<int64_t>(left.count(), 0));
        }
        if (child.Wait(waitMs)) {
            break;
        }
    }
    if (stopped) {
        child.Stop(kGifStopGraceMs);
        return 1;
    }
    child.DrainRemainingErrors();
    if (!child.ExitedCleanly()) {
        Debug(program + " failed (" + child.Describe() + "): " + child.ErrorTail());
        return 1;
    }
    if (reports) {
        cb(ctx, 1, 1);
    }
    return 0;
}
