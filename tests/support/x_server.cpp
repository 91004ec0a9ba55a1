/*
 * Starts Xvfb with -displayfd, so the server picks a free display itself and writes its number and
 * a newline to a pipe. The constructor reads that number into m_display, and Stop or the
 * destructor terminates and reaps the process. A failed pipe, spawn or read leaves m_display
 * empty.
 */
#include "support/x_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

extern char** environ;

namespace fhtest {

XServer::XServer(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child must not hold the read end. Only the write end is handed over, by its number, in
    // the arguments.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", fd,   "-screen", "0",
                                  screen,          "-nolisten",  "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's copy of the write end lets read return 0 when Xvfb exits without
    // writing, instead of blocking.
    close(fds[1]);
    std::string number;
    char c = 0;
    // Bounded: an X server that never says its display fails the test
    // instead of hanging it.
    pollfd ready{fds[0], POLLIN, 0};
    // Reads one character at a time up to the newline, so "212\n" becomes ":212". Each character
    // waits at most 30 s.
    while (m_pid > 0 && poll(&ready, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
}

std::vector<std::string> XServer::ClientEnv() const {
    return {"DISPLAY=" + m_display, m_bus.EnvEntry()};
}

XServer::~XServer() {
    Stop();
}

void XServer::Stop() {
    // m_pid is -1 after a first Stop or a failed spawn, so a second Stop or the destructor does
    // nothing.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

std::string UnusedDisplayName() {
    namespace fs = std::filesystem;
    // Far above the numbers Xvfb -displayfd hands out first.
    for (int number = 211;; ++number) {
        const std::string n = std::to_string(number);
        std::error_code ignored;
        if (!fs::exists("/tmp/.X11-unix/X" + n, ignored) &&
            !fs::exists("/tmp/.X" + n + "-lock", ignored)) {
            return ":" + n;
        }
    }
}

}  // namespace fhtest
