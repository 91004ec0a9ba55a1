#pragma once

// Whether Qt will reach a window system, asked before the QApplication
// exists: Qt ends the process with abort() when its platform cannot start,
// so a program started outside a graphical session checks first and says
// so plainly. A display server that takes the connection but never answers
// is given up after kDisplayAnswerBound.
//
//   if (!kit::qt::DisplayUsableOrSay(argc, argv, "Program")) return 1;
//   auto guard = std::make_unique<kit::qt::PlatformStartGuard>(argc, argv, "Program");
//   QApplication app(argc, argv);
//   guard.reset();

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <string>
#include <vector>

namespace kit::qt {

inline constexpr std::chrono::milliseconds kDisplayAnswerBound{2000};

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
// opens a connection, wayland when the compositor answers a round trip,
// each within `answerBound`. Else one English sentence why not. The
// platforms tried are the "-platform" argument's, else QT_QPA_PLATFORM's (a
// ";" list), else xcb, and wayland when WAYLAND_DISPLAY names a compositor.
std::string DisplayProblem(const std::vector<std::string>& args, const DisplayEnvironment& env,
                           std::chrono::milliseconds answerBound = kDisplayAnswerBound);

// True when the start can go on; otherwise one line "PROGRAM: why; run it
// inside a graphical session" goes to standard error.
bool DisplayUsableOrSay(int argc, char** argv, const char* program);

// Held while the QApplication is made: when Qt finds no platform plugin that
// starts (an unknown name, a plugin that fails) or ends the start otherwise,
// the process ends with one line "PROGRAM: Qt cannot start the platform
// "NAME" (Qt: REASON); run it inside a graphical session" and exit code 1
// instead of Qt's abort. REASON is what Qt said of its platform plugins, else
// its fatal message. Qt's other lines meanwhile are held and passed on when
// the guard goes. One at a time, UI thread only.
class PlatformStartGuard {
public:
    PlatformStartGuard(int argc, char** argv, const char* program);
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

private:
    static void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);

    struct Held {
        QtMsgType type;
        std::string category;
        QString text;
    };
    std::string m_line;
    std::vector<Held> m_held;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace kit::qt
