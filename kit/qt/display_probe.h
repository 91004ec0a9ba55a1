#pragma once

// Whether Qt will reach a window system, asked before the QApplication
// exists: Qt ends the process with abort() when its platform cannot start,
// so a program started outside a graphical session checks first and says
// so plainly.
//
//   if (!kit::qt::DisplayUsableOrSay(argc, argv, "Program")) return 1;

#include <string>
#include <vector>

namespace kit::qt {

// What Qt reads to choose and reach its platform.
struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string waylandSocket;   // WAYLAND_SOCKET
    std::string runtimeDir;      // XDG_RUNTIME_DIR

    static DisplayEnvironment FromProcess();
};

// Empty when one of the platforms Qt would try can start: one without a
// display server (offscreen, vnc, ...) always can, xcb when the X display
// accepts a connection, wayland when the compositor's socket does. Else one
// English sentence why not. The platforms tried are the "-platform"
// argument's, else QT_QPA_PLATFORM's (a ";" list), else xcb, and wayland
// when WAYLAND_DISPLAY names a compositor.
std::string DisplayProblem(const std::vector<std::string>& args, const DisplayEnvironment& env);

// True when the start can go on; otherwise one line "PROGRAM: why; run it
// inside a graphical session" goes to standard error.
bool DisplayUsableOrSay(int argc, char** argv, const char* program);

}  // namespace kit::qt
