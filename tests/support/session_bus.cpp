/*
 * Runs a private dbus-daemon from a configuration written into its own temporary folder. It reads
 * the address the daemon prints on a pipe and keeps it for EnvEntry. Any step that fails leaves a
 * reason in m_problem and no address. The destructor stops the daemon and reaps it.
 */
#include "tests/support/session_bus.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

extern char** environ;

namespace fhtest {

namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

// A session bus that listens in `folder`, lets every peer talk to every
// other and names no service folders (no activation).
std::string Configuration(const std::string& folder) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           folder +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

}  // namespace

SessionBus::SessionBus() {
    if (access(kDaemon, X_OK) != 0) {
        m_problem = "dbus-daemon is not installed (scripts/deps.sh)";
        return;
    }
    const std::string config = m_dir.File("session.conf");
    std::ofstream(config) << Configuration(m_dir.path().string());
    int fds[2];
    // A plain pipe, not close-on-exec, because the daemon must inherit the write end;
    // --print-address tells it that descriptor's number.
    if (pipe(fds) != 0) {
        m_problem = "no pipe for the bus address";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child has no use for the read end.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args{kDaemon, "--config-file=" + config, "--nofork", "--nopidfile",
                                  "--print-address=" + std::to_string(fds[1])};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Once only the daemon holds the write end, read sees end of file if the daemon exits without
    // printing.
    close(fds[1]);
    // Bounded: a daemon that never says its address fails the test instead
    // of hanging it.
    std::string address;
    char c = 0;
    pollfd ready{fds[0], POLLIN, 0};
    // Reads one byte at a time up to the newline, with each wait bounded at 30 s. A failed spawn
    // skips the loop and leaves the address empty.
    while (m_pid > 0 && poll(&ready, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
        address += c;
    }
    close(fds[0]);
    if (address.empty()) {
        m_problem = "dbus-daemon did not say its address";
        return;
    }
    m_address = address;
}

SessionBus::~SessionBus() {
    if (m_pid > 0) {
        // Sends SIGTERM, then calls waitpid so the daemon is reaped before the object goes.
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

}  // namespace fhtest
