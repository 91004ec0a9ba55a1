#pragma once

// A fault while Qt's platform starts, caused by a display that went: Qt's
// screen set-up reads the server's replies without checking them, so a
// server that ends at that moment faults inside Qt. Held from before the
// QApplication until the program has something of its own to give up (the
// single-instance lock), a fault (SIGSEGV, SIGBUS) while one of the
// process's X connections has been closed by its server ends the process
// with one line "PROGRAM: the display went while the program started" on
// standard error and exit code 1, as a start without a display does; no
// crash. Any other fault goes on as it would have without the guard.
//
//   auto faults = std::make_unique<kit::qt::StartFaultGuard>("Program");
//   QApplication app(argc, argv);
//   ...                                   // the lock taken
//   faults.reset();
//
// One at a time, UI thread only.

namespace kit::qt {

class StartFaultGuard {
public:
    explicit StartFaultGuard(const char* program);
    ~StartFaultGuard();
    StartFaultGuard(const StartFaultGuard&) = delete;
    StartFaultGuard& operator=(const StartFaultGuard&) = delete;
};

// Whether a socket of this process to an X server (a local display's
// socket, or TCP ports 6000 to 6099) has been closed or shut down by the
// server. It reads the socket's state as the kernel keeps it, asks the
// server nothing and consumes nothing. Async-signal-safe.
bool XConnectionClosedByServer();

}  // namespace kit::qt
