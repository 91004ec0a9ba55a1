#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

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

class FileActions {
public:
    FileActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    ~FileActions() {
        if (m_ok) {
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = ::posix_spawnattr_init(&m_attr) == 0; }
    ~SpawnAttributes() {
        if (m_ok) {
            ::posix_spawnattr_destroy(&m_attr);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attr; }

private:
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

// Adds the action that gives the child `target` from `handle`; false for a
// handle that has no descriptor. `keep` holds the object until the spawn.
bool AddStream(FileActions& actions, HANDLE handle, int target,
               std::vector<std::shared_ptr<HandleObject>>& keep) {
    if (handle == nullptr) {
        return true;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        const int flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
        return ::posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", flags, 0) ==
               0;
    }
    auto object = LookupHandle(handle);
    if (!object || object->StreamFd() < 0) {
        return false;
    }
    const int fd = object->StreamFd();
    keep.push_back(std::move(object));
    return ::posix_spawn_file_actions_adddup2(actions.get(), fd, target) == 0;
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
    FileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) {
        return ENOMEM;
    }
    std::vector<std::shared_ptr<HandleObject>> keep;
    if (!AddStream(actions, request.stdInput, STDIN_FILENO, keep) ||
        !AddStream(actions, request.stdOutput, STDOUT_FILENO, keep) ||
        !AddStream(actions, request.stdError, STDERR_FILENO, keep)) {
        return EBADF;
    }
    // Descriptors that some library opened without close-on-exec stay here.
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    sigset_t defaults;
    sigfillset(&defaults);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    ::posix_spawnattr_setsigmask(attributes.get(), &none);
    ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 2);
    argv.push_back(
        const_cast<char*>(request.argv0 ? request.argv0->c_str() : request.program.c_str()));
    for (const std::string& argument : request.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, request.program.c_str(), actions.get(), attributes.get(),
                                     argv.data(), environ);
    if (error != 0) {
        return error;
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
