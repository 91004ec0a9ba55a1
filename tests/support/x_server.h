#pragma once

// An X server of the test's own (Xvfb) on a free display, found through
// -displayfd, with a session bus of its own as a desktop session has; both
// stopped when the object goes. Name() is empty when the server did not
// start within 30 s (or Xvfb is missing).

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/session_bus.h"

namespace fhtest {

class XServer {
public:
    // `screen`: WIDTHxHEIGHTxDEPTH.
    explicit XServer(const std::string& screen = "1280x800x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty.
    const std::string& Name() const { return m_display; }
    // Ends the server now, as a display manager does at logout: every
    // client's connection breaks. The session bus stays.
    void Stop();
    // Why the session bus does not run, or empty.
    const std::string& BusProblem() const { return m_bus.Problem(); }
    // DISPLAY and DBUS_SESSION_BUS_ADDRESS for a client's environment.
    std::vector<std::string> ClientEnv() const;
    // The server's and the bus's processes.
    std::vector<pid_t> Pids() const { return {m_pid, m_bus.Pid()}; }

private:
    SessionBus m_bus;
    pid_t m_pid = -1;
    std::string m_display;
};

// ":N" of a display that no X server on this machine holds (neither its
// socket nor its lock file exists), for runs that must find no display.
std::string UnusedDisplayName();

}  // namespace fhtest
