/*
 * Starts a program with posix_spawn, with an environment derived from this process's and standard
 * output sent to a pipe, to a file or left as it is. When the kernel provides one, it also tracks
 * the child's end through a process descriptor. WaitForOneOf reads the pipe the constructor kept.
 * WaitStatus polls the descriptor and reaps the child once, caching the status. WaitExit decodes
 * that cached status, and the destructor checks it so it never kills a child already reaped.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/spawn_signals.h"

extern char** environ;

namespace fhtest {

namespace {

// Copies environ, then for each change drops every entry whose text starts with "NAME=", and
// appends the change only if it holds '='. Example: "HOME=/t" replaces any HOME entry. "DISPLAY"
// has no '=', so its key is the whole text plus "=", and it only removes.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& change : changes) {
        const size_t equals = change.find('=');
        const std::string key = change.substr(0, equals) + "=";
        std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
        if (equals != std::string::npos) env.push_back(change);
    }
    return env;
}

// The pointers point into `texts`, which must stay alive and unresized until spawn has used them.
// The trailing null ends the array as exec expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const Options& options) {
    std::vector<std::string> argTexts = args;
    std::vector<std::string> envTexts = ChangedEnvironment(options.env);
    const std::vector<char*> argv = Pointers(argTexts);
    const std::vector<char*> envp = Pointers(envTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    platform::UniqueFd writeEnd;
    if (options.captureOutput) {
        int fds[2];
        // Both ends are close-on-exec. The dup2 action gives the child a copy on STDOUT_FILENO
        // without that flag, so the child holds the pipe only as its standard output. If the pipe
        // cannot be made, the child keeps this process's output and m_output stays invalid.
        if (pipe2(fds, O_CLOEXEC) == 0) {
            m_output = platform::UniqueFd(fds[0]);
            writeEnd = platform::UniqueFd(fds[1]);
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        }
    } else if (!options.outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (!options.errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    const DefaultStopSignals signals;
    // argv[0] is used as the path exactly as given, with no PATH search.
    if (posix_spawn(&m_pid, argv[0], &actions, signals.Get(), argv.data(), envp.data()) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (m_pid > 0) {
        // pidfd_open returns -1 on failure. That leaves m_exited invalid, so WaitStatus falls back
        // on a plain waitpid.
        m_exited = platform::UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0)));
    }
}

ChildProcess::~ChildProcess() {
    // Only a child not yet reaped is killed. The waitpid afterwards reaps it, so it is not left as
    // a zombie.
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

void ChildProcess::Signal(int signal) const {
    if (m_pid > 0) kill(m_pid, signal);
}

bool ChildProcess::WaitForLine(const std::string& line) {
    return !WaitForOneOf({line}).empty();
}

// Blocks on read with no time limit. After each read it checks `lines` in order and returns the
// first one that the accumulated text holds followed by a newline. It returns empty at end of
// output or on a read error.
std::string ChildProcess::WaitForOneOf(const std::vector<std::string>& lines) {
    if (!m_output.Valid()) return {};
    std::string text;
    char buffer[256];
    ssize_t count = 0;
    while ((count = read(m_output.Get(), buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(count));
        for (const std::string& line : lines) {
            if (text.find(line + "\n") != std::string::npos) return line;
        }
    }
    return {};
}

std::optional<int> ChildProcess::WaitStatus(std::chrono::milliseconds limit) {
    // A status already collected is returned again, because the pid cannot be waited for a second
    // time.
    if (m_status || m_pid <= 0) return m_status;
    if (m_exited.Valid()) {
        pollfd ended{m_exited.Get(), POLLIN, 0};
        // The descriptor turns readable when the child ends. Anything but exactly one ready
        // descriptor (time up or a poll error) reports nothing yet.
        if (poll(&ended, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    }
    int status = 0;
    // Without a process descriptor (old kernels) this waits without a bound.
    if (waitpid(m_pid, &status, 0) == m_pid) m_status = status;
    return m_status;
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds limit) {
    const std::optional<int> status = WaitStatus(limit);
    // Nothing is returned both when time runs out and when a signal ended the child.
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

}  // namespace fhtest
