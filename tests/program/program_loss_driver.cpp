// The real program held at one moment of its start until its X connection
// has broken: a display that goes in the first second, at a moment the test
// chooses instead of a moment a sleep hopes for.
//
//   program_loss_driver MOMENT [signal]
//
// MOMENT is "map" (the main window's X window has just been made, while the
// window is being built: not mapped yet) or "paint" (its first paint,
// before the work queued behind it). The driver
// prints MOMENT on standard output, then holds the UI thread until the
// connection has broken and, with "signal", until a stop signal has been
// taken. At "map" it then asks the server one round trip through Xlib, as a
// library does in that gap: Xlib meets the break and ends the process with
// exit(1). At "paint" the program goes on by itself.

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/user_mgr.h"
#include "program/program_main.h"
#include "program/stop_signals.h"
#include "tests/support/poll_until.h"

// Xlib's macros last.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

constexpr char kMainTitle[] = "Fernhollow Video Compressor";

std::string g_moment;
bool g_waitForSignal = false;

xcb_connection_t* Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void HoldUntilTheDisplayHasGone() {
    std::printf("%s\n", g_moment.c_str());
    std::fflush(stdout);
    xcb_connection_t* connection = Connection();
    const bool gone = connection && fhtest::PollUntil(
                                        [&] {
                                            return xcb_connection_has_error(connection) != 0 &&
                                                   (!g_waitForSignal || FirstStopSignal() != 0);
                                        },
                                        fhtest::Scaled(60s));
    if (!gone) std::fputs("program_loss_driver: the display did not go\n", stderr);
}

class MomentWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (m_done || !target->isWidgetType() || !static_cast<QWidget*>(target)->isWindow()) {
            return false;
        }
        if (g_moment == "map" && event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated &&
            static_cast<QWidget*>(target)->windowTitle() == QLatin1String(kMainTitle)) {
            m_done = true;
            HoldUntilTheDisplayHasGone();
            const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
            if (Display* display = x11 ? x11->display() : nullptr) XSync(display, False);
        } else if (g_moment == "paint" && event->type() == QEvent::Paint) {
            m_done = true;
            HoldUntilTheDisplayHasGone();
        }
        return false;
    }

private:
    bool m_done = false;
};

void Arm() {
    QCoreApplication::instance()->installEventFilter(new MomentWatch(QCoreApplication::instance()));
}

}  // namespace

int main(int argc, char** argv) {
    const bool known =
        argc >= 2 && (std::strcmp(argv[1], "map") == 0 || std::strcmp(argv[1], "paint") == 0);
    if (!known || argc > 3 || (argc == 3 && std::strcmp(argv[2], "signal") != 0)) {
        std::fputs("usage: program_loss_driver map|paint [signal]\n", stderr);
        return 2;
    }
    g_moment = argv[1];
    g_waitForSignal = argc == 3;
    // The program's companion libraries live beside the real executable.
    CBLLUserMgr::SetLibraryPath(FH_ORVAN_LIBRARY);
    qAddPreRoutine(&Arm);
    char* programArgs[] = {argv[0], nullptr};
    return RunProgram(1, programArgs);
}
