#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

extern char** environ;

namespace platform {

namespace {

class ProcessObject final : public HandleObject {
public:
    ProcessObject(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}

    ~ProcessObject() override {
        if (Reap()) {
            return;
        }
        // Nobody waits for the child any more: collect it when it ends, so it
        // does not stay behind as a zombie.
        std::thread([pid = m_pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }

    bool WaitSignalled(DWORD milliseconds) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (!Reap()) {
            if (m_pidfd.Valid()) {
                PollReadable(m_pidfd.Get(), milliseconds == INFINITE ? INFINITE : LeftMs(deadline));
                if (Reap()) {
                    return true;
                }
            } else {
                // No process descriptor on this kernel: poll the status.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (milliseconds != INFINITE && Clock::now() >= deadline) {
                return Reap();
            }
        }
        return true;
    }

    ProcessEnd End() {
        std::lock_guard lock(m_mutex);
        return EndLocked();
    }

    DWORD ExitCode() {
        std::lock_guard lock(m_mutex);
        const ProcessEnd end = EndLocked();
        if (end.how != ProcessEnd::How::Running && m_terminated) {
            return m_terminatedCode;
        }
        switch (end.how) {
            case ProcessEnd::How::Running:
                return STILL_ACTIVE;
            case ProcessEnd::How::Exited:
                return static_cast<DWORD>(end.value);
            case ProcessEnd::How::Signalled:
                return 128 + static_cast<DWORD>(end.value);
            case ProcessEnd::How::Unknown:
                break;
        }
        return 0xFFFFFFFF;  // collected by someone else; the status is unknown
    }

    bool Terminate(DWORD exitCode, DWORD graceMs) {
        if (Reap()) {
            return true;
        }
        {
            std::lock_guard lock(m_mutex);
            m_terminated = true;
            m_terminatedCode = exitCode;
        }
        // The child is not collected yet, so its id still names it.
        ::kill(m_pid, SIGTERM);
        if (WaitSignalled(graceMs)) {
            return true;
        }
        ::kill(m_pid, SIGKILL);
        return WaitSignalled(INFINITE);
    }

    pid_t Pid() const { return m_pid; }

private:
    static DWORD LeftMs(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    }

    ProcessEnd EndLocked() const {
        if (!m_reaped) {
            return {};
        }
        if (WIFEXITED(m_status)) {
            return {ProcessEnd::How::Exited, WEXITSTATUS(m_status)};
        }
        if (WIFSIGNALED(m_status)) {
            return {ProcessEnd::How::Signalled, WTERMSIG(m_status)};
        }
        return {ProcessEnd::How::Unknown, 0};
    }

    // Collects the child's status when it has ended; true once it has.
    bool Reap() {
        std::lock_guard lock(m_mutex);
        if (m_reaped) {
            return true;
        }
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(m_pid, &status, WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == m_pid) {
            m_reaped = true;
            m_status = status;
        } else if (got < 0 && errno == ECHILD) {
            m_reaped = true;
            m_status = -1;
        }
        return m_reaped;
    }

    const pid_t m_pid;
    UniqueFd m_pidfd;
    std::mutex m_mutex;
    bool m_reaped = false;
    int m_status = 0;
    bool m_terminated = false;
    DWORD m_terminatedCode = 0;
};

std::shared_ptr<ProcessObject> ProcessOf(HANDLE handle) {
    return std::dynamic_pointer_cast<ProcessObject>(LookupHandle(handle));
}

// Where a standard stream of the child comes from.
constexpr int kKeepStream = -1;
constexpr int kNullStream = -2;

// Everything the child needs, prepared by the parent: between vfork and exec
// the child shares the parent's memory, so it only reads this (writing just
// `error`) and makes async-signal-safe calls.
struct ChildPlan {
    std::vector<std::string> candidates;  // the program's paths to try, in order
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int streams[3] = {kKeepStream, kKeepStream, kKeepStream};
    bool endWithParent = true;
    bool limitAddressSpace = false;
    rlimit addressSpace{};
    pid_t parent = 0;
    int maxFd = 1024;
    volatile int error = 0;  // set by a child that could not exec
};

[[noreturn]] void FailChild(ChildPlan& plan, int error) {
    plan.error = error != 0 ? error : ECHILD;
    ::_exit(127);
}

// Runs in the vfork child: set up, then exec; never returns.
[[noreturn]] __attribute__((noinline)) void RunChild(ChildPlan& plan) {
    if (plan.endWithParent) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
            FailChild(plan, errno);
        }
        // A parent killed before the line above sends no signal: check.
        if (::getppid() != plan.parent) {
            FailChild(plan, ESRCH);
        }
    }
    if (plan.limitAddressSpace && ::setrlimit(RLIMIT_AS, &plan.addressSpace) != 0) {
        FailChild(plan, errno);
    }
    for (int target = 0; target < 3; ++target) {
        const int source = plan.streams[target];
        if (source == kKeepStream) {
            continue;
        }
        if (source == kNullStream) {
            const int fd = ::open("/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (fd < 0) {
                FailChild(plan, errno);
            }
            if (fd != target) {
                if (::dup2(fd, target) < 0) {
                    FailChild(plan, errno);
                }
                ::close(fd);
            }
        } else if (source == target) {
            if (::fcntl(target, F_SETFD, 0) < 0) {  // keep it across exec
                FailChild(plan, errno);
            }
        } else if (::dup2(source, target) < 0) {
            FailChild(plan, errno);
        }
    }
    // Descriptors that some library opened without close-on-exec stay here.
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        for (int fd = 3; fd < plan.maxFd; ++fd) {
            ::close(fd);
        }
    }
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &defaults, nullptr);  // SIGKILL and SIGSTOP refuse; fine
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // The search of posix_spawnp: go on past missing and forbidden entries,
    // and report EACCES when one was forbidden and none ran.
    int error = ENOENT;
    bool forbidden = false;
    for (const std::string& candidate : plan.candidates) {
        ::execve(candidate.c_str(), plan.argv, plan.envp);
        error = errno;
        if (error == EACCES) {
            forbidden = true;
        } else if (error != ENOENT && error != ENOTDIR && error != ENODEV && error != ESTALE &&
                   error != ETIMEDOUT) {
            break;
        }
    }
    FailChild(plan, forbidden && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

// The paths execvp would try for `program`.
std::vector<std::string> Candidates(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return {program};
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    size_t start = 0;
    for (;;) {
        const size_t colon = folders.find(':', start);
        const std::string folder =
            folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        candidates.push_back((folder.empty() ? std::string(".") : folder) + "/" + program);
        if (colon == std::string::npos) {
            return candidates;
        }
        start = colon + 1;
    }
}

// The descriptor the child takes as `target`; false for a handle that has no
// descriptor. `keep` holds the object until the spawn.
bool PlanStream(ChildPlan& plan, HANDLE handle, int target,
                std::vector<std::shared_ptr<HandleObject>>& keep) {
    if (handle == nullptr) {
        return true;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        plan.streams[target] = kNullStream;
        return true;
    }
    auto object = LookupHandle(handle);
    if (!object || object->StreamFd() < 0) {
        return false;
    }
    plan.streams[target] = object->StreamFd();
    keep.push_back(std::move(object));
    return true;
}

}  // namespace

int SpawnProcess(const SpawnRequest& request, HANDLE* process) {
    if (process == nullptr) {
        return EINVAL;
    }
    *process = INVALID_HANDLE_VALUE;
    if (request.program.empty()) {
        return ENOENT;
    }
    ChildPlan plan;
    std::vector<std::shared_ptr<HandleObject>> keep;
    if (!PlanStream(plan, request.stdInput, STDIN_FILENO, keep) ||
        !PlanStream(plan, request.stdOutput, STDOUT_FILENO, keep) ||
        !PlanStream(plan, request.stdError, STDERR_FILENO, keep)) {
        return EBADF;
    }
    plan.candidates = Candidates(request.program);
    plan.endWithParent = request.endWithParent;
    plan.parent = ::getpid();
    if (request.addressSpaceLimit != 0) {
        if (::getrlimit(RLIMIT_AS, &plan.addressSpace) != 0) {
            return errno;
        }
        // The soft limit only, within the hard one: no privilege needed.
        // RLIM_INFINITY is the largest value.
        if (plan.addressSpace.rlim_cur > request.addressSpaceLimit) {
            plan.addressSpace.rlim_cur = static_cast<rlim_t>(request.addressSpaceLimit);
        }
        plan.limitAddressSpace = true;
    }
    if (const long limit = ::sysconf(_SC_OPEN_MAX); limit > 0 && limit < 65536) {
        plan.maxFd = static_cast<int>(limit);
    }

    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 2);
    argv.push_back(
        const_cast<char*>(request.argv0 ? request.argv0->c_str() : request.program.c_str()));
    for (const std::string& argument : request.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    plan.argv = argv.data();
    plan.envp = environ;

    // No handler of ours may run in the child while it shares our memory:
    // every signal stays blocked until the child has reset them all.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        RunChild(plan);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        return forkError;
    }
    if (plan.error != 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return plan.error;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    *process = RegisterHandle(std::make_shared<ProcessObject>(pid, pidfd));
    return 0;
}

bool GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    const auto object = ProcessOf(process);
    if (!object || exitCode == nullptr) {
        return false;
    }
    object->WaitSignalled(0);  // collects an ended child
    *exitCode = object->ExitCode();
    return true;
}

bool GetProcessEnd(HANDLE process, ProcessEnd* end) {
    const auto object = ProcessOf(process);
    if (!object || end == nullptr) {
        return false;
    }
    object->WaitSignalled(0);  // collects an ended child
    *end = object->End();
    return true;
}

bool TerminateProcess(HANDLE process, DWORD exitCode, DWORD graceMs) {
    const auto object = ProcessOf(process);
    return object && object->Terminate(exitCode, graceMs);
}

int GetProcessId(HANDLE process) {
    const auto object = ProcessOf(process);
    return object ? object->Pid() : 0;
}

}  // namespace platform
