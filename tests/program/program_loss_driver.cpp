// The real program held at one moment of its start until its X connection
// has broken: a display that goes in the first seconds, at a moment the test
// chooses instead of a moment a sleep hopes for.
//
//   program_loss_driver MOMENT [signal]
//
// MOMENT is one of
//   screen  Qt's screen set-up inside the QApplication (its question for the
//           root window's colour profile), before anything is written;
//   map     the main window's X window has just been made, while the window
//           is being built (not mapped yet);
//   pipe    as map, then a request written on the connection after the
//           server closed it, as a flush would (SIGPIPE's way);
//   paint   the main window's first paint, before the work queued behind it;
//   engine  the web engine's library loads, its start under way;
//   gl      the GL driver's set-up (glXChooseFBConfig), or the engine's
//           library when no GL was set up before it ("engine" is printed
//           then).
// The driver prints the moment's name on standard output, then holds that
// thread until the connection has broken and, with "signal", until a stop
// signal has been taken. At "map", "pipe" and "paint" the break is the
// one xcb has met (its error state); at the other moments, where the
// program's own code runs next, only the server's end of the socket
// (the kernel's state, nothing read), so the program meets the break itself.
// At "map" the driver then asks the server one round trip through Xlib, as a
// library does in that gap: Xlib meets the break and ends the process with
// exit(1). Elsewhere the program goes on by itself.

#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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
constexpr char kEngineLibrary[] = "/libnode.so";

std::string g_moment;
bool g_waitForSignal = false;
bool g_glSetUp = false;

xcb_connection_t* Connection() {
    if (!qGuiApp) return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void Say(const char* moment) {
    std::printf("%s\n", moment);
    std::fflush(stdout);
}

bool SignalTaken() {
    return !g_waitForSignal || FirstStopSignal() != 0;
}

void Hold(const std::function<bool()>& gone) {
    if (!fhtest::PollUntil([&] { return gone() && SignalTaken(); }, fhtest::Scaled(60s)))
        std::fputs("program_loss_driver: the display did not go\n", stderr);
}

// Until xcb has met the break.
void HoldUntilXcbMetTheBreak(const char* moment) {
    Say(moment);
    xcb_connection_t* connection = Connection();
    Hold([&] { return connection && xcb_connection_has_error(connection) != 0; });
}

// Until the server has closed the socket, whatever xcb has seen of it.
void HoldUntilTheServerClosed(const char* moment, xcb_connection_t* connection) {
    Say(moment);
    const int fd = connection ? xcb_get_file_descriptor(connection) : -1;
    Hold([fd] {
        pollfd state{fd, POLLRDHUP, 0};
        return fd >= 0 && ::poll(&state, 1, 0) == 1 &&
               (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    });
}

template <typename Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

class MomentWatch : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (m_done || !target->isWidgetType() || !static_cast<QWidget*>(target)->isWindow()) {
            return false;
        }
        const bool made = event->type() == QEvent::PlatformSurface &&
                          static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                              QPlatformSurfaceEvent::SurfaceCreated &&
                          static_cast<QWidget*>(target)->windowTitle() == QLatin1String(kMainTitle);
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (g_moment == "map" && made) {
            m_done = true;
            HoldUntilXcbMetTheBreak("map");
            if (Display* display = x11 ? x11->display() : nullptr) XSync(display, False);
        } else if (g_moment == "pipe" && made) {
            m_done = true;
            HoldUntilTheServerClosed("pipe", Connection());
            // NoOperation, as a flush of the window's requests would write it.
            const unsigned char request[] = {127, 0, 1, 0};
            [[maybe_unused]] const ssize_t written =
                ::write(xcb_get_file_descriptor(Connection()), request, sizeof request);
            if (Display* display = x11 ? x11->display() : nullptr) XSync(display, False);
        } else if (g_moment == "paint" && event->type() == QEvent::Paint) {
            m_done = true;
            HoldUntilXcbMetTheBreak("paint");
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

// The seams below stand in for the libraries' own functions for the whole
// process (exported from this executable) and hand every call on.

// Qt's screen set-up asks the root window's colour profile with this.
extern "C" xcb_get_property_cookie_t xcb_get_property_unchecked(xcb_connection_t* c, uint8_t remove,
                                                                xcb_window_t window,
                                                                xcb_atom_t property,
                                                                xcb_atom_t type, uint32_t offset,
                                                                uint32_t length) {
    using Fn = xcb_get_property_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_atom_t,
                                             xcb_atom_t, uint32_t, uint32_t);
    static const Fn next = Next<Fn>("xcb_get_property_unchecked");
    static bool done = false;
    if (g_moment == "screen" && !done) {
        constexpr char kProfile[] = "_ICC_PROFILE";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kProfile - 1, kProfile), nullptr);
        if (atom && atom->atom == property) {
            done = true;
            HoldUntilTheServerClosed("screen", c);
        }
        std::free(atom);
    }
    return next(c, remove, window, property, type, offset, length);
}

// The GL driver's first question when a context is made.
extern "C" void* glXChooseFBConfig(Display* display, int screen, const int* attributes,
                                   int* count) {
    using Fn = void* (*)(Display*, int, const int*, int*);
    static const Fn next = Next<Fn>("glXChooseFBConfig");
    if (g_moment == "gl" && !g_glSetUp) {
        g_glSetUp = true;
        HoldUntilTheServerClosed("gl", Connection());
    }
    return next(display, screen, attributes, count);
}

// The program loads the web engine's library as the engine starts.
extern "C" void* dlopen(const char* file, int mode) noexcept {
    using Fn = void* (*)(const char*, int);
    static const Fn next = Next<Fn>("dlopen");
    const size_t size = file ? std::strlen(file) : 0;
    const size_t suffix = sizeof kEngineLibrary - 1;
    static bool done = false;
    if (!done && (g_moment == "engine" || (g_moment == "gl" && !g_glSetUp)) && size >= suffix &&
        std::strcmp(file + size - suffix, kEngineLibrary) == 0) {
        done = true;
        HoldUntilTheServerClosed("engine", Connection());
    }
    return next(file, mode);
}

int main(int argc, char** argv) {
    bool known = false;
    for (const char* moment : {"screen", "map", "pipe", "paint", "engine", "gl"}) {
        known = known || (argc >= 2 && std::strcmp(argv[1], moment) == 0);
    }
    if (!known || argc > 3 || (argc == 3 && std::strcmp(argv[2], "signal") != 0)) {
        std::fputs("usage: program_loss_driver screen|map|pipe|paint|engine|gl [signal]\n", stderr);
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
