#pragma once

// A D-Bus session bus of the test's own: a private dbus-daemon that
// activates no services, so nothing it starts outlives it; stopped when
// the object goes. Programs under test get it through EnvEntry(), which
// also keeps their D-Bus library from launching a bus of its own through
// the X server (dbus-launch --autolaunch), one that would outlive them.

#include <sys/types.h>

#include <string>

#include "tests/support/test_media.h"

namespace fhtest {

class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when the bus runs, else why it does not.
    const std::string& Problem() const { return m_problem; }
    pid_t Pid() const { return m_pid; }
    // "DBUS_SESSION_BUS_ADDRESS=..." for a child's environment.
    std::string EnvEntry() const { return "DBUS_SESSION_BUS_ADDRESS=" + m_address; }

private:
    TempDir m_dir;  // its configuration and socket
    pid_t m_pid = -1;
    std::string m_address;
    std::string m_problem;
};

}  // namespace fhtest
