/*
 * Runs the progress window as a child process joined by a Unix socket pair and speaks its line
 * protocol. Open spawns the child with its end of the pair as standard input and output, keeps the
 * other end and starts a reader thread that turns "cancel" lines into the shared flag. Done,
 * Installing and Send write lines under m_sending while the reader runs beside them. Close does
 * nothing before a successful Open; after it, Close ends the stream, waits for the child, kills it
 * when needed, stops the reader and releases the socket. The destructor calls Close, so the child
 * is reaped even without an explicit Close.
 */
#include "programs/voup/progress_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace voup {

namespace {

// Progress lines are throttled to one per 200 ms, at most five a second.
constexpr int64_t kSendEveryMs = 200;
// How long Close waits for the window to exit by itself before killing it.
constexpr int kCloseWaitMs = 2000;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool HasDisplay() {
    // A set QT_QPA_PLATFORM also counts, even with neither display variable set.
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

ProgressWindow::ProgressWindow(std::string program, std::atomic<bool>& cancel)
    : m_program(std::move(program)), m_cancel(cancel) {}

ProgressWindow::~ProgressWindow() {
    Close();
}

bool ProgressWindow::Open(const std::string& version, uint64_t size) {
    // Refuses a second Open while a window runs, and shows nothing without a display or an
    // executable window program.
    if (m_pid > 0 || !HasDisplay() || ::access(m_program.c_str(), X_OK) != 0) return false;
    int pair[2];
    // SOCK_CLOEXEC keeps both ends out of other spawned programs; the dup2 copies in the child are
    // not marked close-on-exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    // Qt's own warnings are not for the user's terminal.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(m_program.c_str()), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, m_program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (error != 0) {
        ::close(pair[0]);
        return false;
    }
    m_pid = pid;
    m_socket = pair[0];
    // The reader takes the descriptor by value instead of reading m_socket, which Close later
    // resets to -1.
    m_reader = std::thread([this, fd = pair[0]] { ReadReplies(fd); });
    Send("version " + version + " " + std::to_string(size) + "\n");
    return true;
}

void ProgressWindow::Done(uint64_t bytes) {
    const int64_t now = NowMs();
    // For calls at 1000, 1100 and 1250 ms, lines go out at 1000 and 1250, while the 1100 one is
    // dropped.
    if (now - m_lastSentMs < kSendEveryMs) return;
    m_lastSentMs = now;
    Send("done " + std::to_string(bytes) + "\n");
}

void ProgressWindow::Installing() {
    Send("installing\n");
}

void ProgressWindow::Send(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_sending);
    if (m_socket < 0) return;
    // A window that has gone must not end the updater with SIGPIPE.
    for (size_t done = 0; done < line.size();) {
        // A short send leaves the rest for the next pass; an error or a zero-byte send drops the
        // rest of the line silently.
        const ssize_t sent = ::send(m_socket, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        done += static_cast<size_t>(sent);
    }
}

void ProgressWindow::ReadReplies(int fd) {
    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // Returns on end of stream or error, which is how Close stops this thread.
        if (got <= 0) return;
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            // Only a line that is exactly "cancel" sets the flag; every other line is discarded.
            if (pending.compare(0, end, "cancel") == 0) m_cancel = true;
            pending.erase(0, end + 1);
        }
        // A partial line longer than 1024 bytes is dropped, so the buffer cannot grow without
        // bound.
        if (pending.size() > 1024) pending.clear();
    }
}

void ProgressWindow::Close() {
    if (m_pid <= 0) return;
    {
        std::lock_guard<std::mutex> lock(m_sending);
        // Its end of the stream: the window closes itself.
        ::shutdown(m_socket, SHUT_WR);
    }
    // Waits up to kCloseWaitMs for the child's pidfd to become readable, that is, for the window
    // to exit.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (pidfd >= 0) {
        pollfd end{pidfd, POLLIN, 0};
        while (::poll(&end, 1, kCloseWaitMs) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
    }
    // A window still running after the wait is killed and then reaped, so no zombie remains.
    if (::waitpid(m_pid, nullptr, WNOHANG) != m_pid) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // The window's end closes its side, which ends the reader.
    ::shutdown(m_socket, SHUT_RDWR);
    // The join comes before close, so the reader never uses a closed or reused descriptor.
    if (m_reader.joinable()) m_reader.join();
    ::close(m_socket);
    m_socket = -1;
    // Resetting both makes a second Close or the destructor do nothing, and lets Open run again.
    m_pid = -1;
}

}  // namespace voup
