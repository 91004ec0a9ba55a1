/*
 * Runs code or programs under a uid with no passwd or group entry, from a root process. Each path
 * forks and, in the child, drops the groups, takes the uid's number as gid and uid, and enters the
 * work folder. RunAsStranger pipes the callback's string back. StrangerProcess execs a program
 * with output going to files opened as root, and keeps a pidfd so it can wait with a limit.
 */
#include "tests/support/stranger.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace fhtest {

namespace {

// Builds the null-ended array execve wants, pointing into `texts`, which must outlive it.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the forked child: only calls that are safe there.
bool BecomeStranger(uid_t uid, const char* workDir) {
    // Groups and gid are set before the uid, because once the uid stops being root they could no
    // longer be changed.
    const gid_t gid = static_cast<gid_t>(uid);
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
           ::setresuid(uid, uid, uid) == 0 && ::chdir(workDir) == 0;
}

// The default action for the signals tests stop programs with, none blocked.
void DefaultSignals() {
    // Ignored dispositions and the blocked mask both survive execve, so both are reset here.
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

std::optional<uid_t> StrangerUid() {
    // Only root may switch users; others get nothing.
    if (::geteuid() != 0) return std::nullopt;
    // Takes the first number from 43210 upward that is free both as a user and as a group.
    for (uid_t uid = 43210; uid < 65000; ++uid) {
        if (::getpwuid(uid) == nullptr && ::getgrgid(static_cast<gid_t>(uid)) == nullptr) {
            return uid;
        }
    }
    return std::nullopt;
}

std::optional<std::string> RunAsStranger(uid_t uid, const std::string& workDir,
                                         const std::vector<std::string>& env,
                                         const std::function<std::string()>& work) {
    int fds[2];
    // O_CLOEXEC keeps the write end out of programs `work` may exec, so the parent's read is not
    // held open by them.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    platform::UniqueFd readEnd(fds[0]);
    platform::UniqueFd writeEnd(fds[1]);
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        // Any non-zero exit, such as 127 for a failed switch, makes the parent return nothing.
        if (!BecomeStranger(uid, workDir.c_str())) ::_exit(127);
        ::clearenv();
        for (const std::string& entry : env) {
            const size_t equals = entry.find('=');
            ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        const std::string result = work();
        size_t written = 0;
        // Loops because a pipe write may take only part. A failed write exits 126, so a cut-off
        // result is never returned.
        while (written < result.size()) {
            const ssize_t n =
                ::write(writeEnd.Get(), result.data() + written, result.size() - written);
            if (n <= 0) ::_exit(126);
            written += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    // The parent drops its write end, or read would never reach end of file.
    writeEnd.Reset();
    std::string result;
    char buffer[512];
    ssize_t n = 0;
    // Reads until the child exits and its end closes, draining results larger than the pipe buffer
    // while the child writes.
    while ((n = ::read(readEnd.Get(), buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    // Only exit status 0 counts, even if text arrived before a crash.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return result;
}

bool StrangerCanRun(uid_t uid, const std::string& path) {
    // A child that cannot switch gives nothing, which is unequal to "yes", so the answer is false.
    const std::optional<std::string> answer = RunAsStranger(uid, "/", {}, [&path] {
        return std::string(::access(path.c_str(), X_OK) == 0 ? "yes" : "no");
    });
    return answer == "yes";
}

StrangerProcess::StrangerProcess(uid_t uid, const std::string& workDir,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& env, const std::string& outputFile,
                                 const std::string& errorFile) {
    // Writable copies for Pointers, which live until the child has exec'd.
    std::vector<std::string> argTexts = args;
    std::vector<std::string> envTexts = env;
    const std::vector<char*> argv = Pointers(argTexts);
    const std::vector<char*> envp = Pointers(envTexts);
    // Opened here, as root, so the stranger need not reach their folder.
    platform::UniqueFd out(
        ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    platform::UniqueFd err(
        ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // With m_pid left at -1, Started() is false and Signal, WaitStatus and the destructor do
    // nothing.
    if (!out.Valid() || !err.Valid()) return;
    m_pid = ::fork();
    if (m_pid == 0) {
        // dup2 clears close-on-exec on descriptors 1 and 2, so the files survive execve while the
        // originals close.
        if (::dup2(out.Get(), STDOUT_FILENO) < 0 || ::dup2(err.Get(), STDERR_FILENO) < 0 ||
            !BecomeStranger(uid, workDir.c_str())) {
            ::_exit(127);
        }
        DefaultSignals();
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (m_pid > 0) {
        // If pidfd_open fails, m_exited is invalid and WaitStatus waits in waitpid without a
        // limit.
        m_exited = platform::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
    }
}

StrangerProcess::~StrangerProcess() {
    // A reaped child is not killed, because its pid may be reused by then.
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void StrangerProcess::Signal(int signal) const {
    if (m_pid > 0 && !m_status) ::kill(m_pid, signal);
}

std::optional<int> StrangerProcess::WaitStatus(std::chrono::milliseconds limit) {
    if (m_status || m_pid <= 0) return m_status;
    if (m_exited.Valid()) {
        pollfd ended{m_exited.Get(), POLLIN, 0};
        // A timeout or poll error gives nothing and leaves the child for a later call.
        if (::poll(&ended, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, 0) == m_pid) m_status = status;
    return m_status;
}

}  // namespace fhtest
