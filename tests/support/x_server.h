#pragma once

// An X server of the test's own (Xvfb) on a free display, found through
// -displayfd; stopped when the object goes. Name() is empty when it did not
// start within 30 s (or Xvfb is missing).

#include <sys/types.h>

#include <string>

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

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// ":N" of a display that no X server on this machine holds (neither its
// socket nor its lock file exists), for runs that must find no display.
std::string UnusedDisplayName();

}  // namespace fhtest
