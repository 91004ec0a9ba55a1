/*
 * Brings up a desktop on a test's X server and reads pixels from it. The constructor checks that
 * openbox is installed, starts it as a child process with DISPLAY set to the server, and polls
 * until it announces itself on the root window. When picom is asked for, it then does the same for
 * picom and waits until the screen's compositing selection has an owner. Any step that fails stops
 * the constructor early with its reason in m_problem, so no later step runs. The pixel helpers
 * read a single pixel through XGetImage, and the screen is read through the root window.
 */
#include "tests/support/x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/poll_until.h"

namespace fhtest {

namespace {

// Each wait, one for the window manager and one for the compositor, may take up to 20 s before the
// constructor gives up on it.
constexpr auto kStartLimit = std::chrono::seconds(20);

// The window manager has announced itself on the root window.
bool WindowManagerRuns(Display* display) {
    // The property holds a single window id when set, so reading at most one long of type
    // XA_WINDOW and requiring count == 1 treats an absent or differently typed property as not
    // running yet.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool set =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        count == 1;
    // The buffer is freed whenever the call handed one back, whether or not the check passed.
    if (data) XFree(data);
    return set;
}

}  // namespace

bool CompositorRuns(Display* display) {
    // The selection is named per screen: on screen 0 it is _NET_WM_CM_S0.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

unsigned long WindowPixel(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    // Masking keeps the low 24 bits as 0xRRGGBB and drops any bits above them. A failed XGetImage
    // reads as 0, the same value as black.
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
    XDestroyImage(image);
    return pixel;
}

unsigned long ScreenPixel(Display* display, int x, int y) {
    return WindowPixel(display, DefaultRootWindow(display), x, y);
}

std::string XDesktop::Missing(Compositor compositor) {
    // Checked in the same order as the constructor, so openbox is reported first when both are
    // absent. With Compositor::none, picom is never asked for.
    if (access("/usr/bin/openbox", X_OK) != 0) return "openbox";
    if (compositor == Compositor::picom && access("/usr/bin/picom", X_OK) != 0) return "picom";
    return "";
}

XDesktop::XDesktop(Display* display, const std::string& name, Compositor compositor) {
    // Both children are given this DISPLAY so they run on the test's server named by `name`.
    const std::vector<std::string> env{"DISPLAY=" + name};
    if (access("/usr/bin/openbox", X_OK) != 0) {
        m_problem = "openbox is not installed (scripts/deps.sh)";
        return;
    }
    m_windowManager =
        std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                       ChildProcess::Options{.env = env, .errorFile = "/dev/null"});
    // On a timeout the started openbox stays in m_windowManager and ends with the object.
    if (!PollUntil([&] { return WindowManagerRuns(display); }, kStartLimit)) {
        m_problem = "openbox did not start";
        return;
    }
    if (compositor == Compositor::none) return;
    if (access("/usr/bin/picom", X_OK) != 0) {
        m_problem = "picom is not installed (scripts/deps.sh)";
        return;
    }
    // No configuration of the machine's; no fading, so that what a test
    // reads is the final picture.
    m_compositor = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/picom", "--config", "/dev/null", "--backend", "xrender",
                                 "--no-fading-openclose"},
        ChildProcess::Options{.env = env, .errorFile = "/dev/null"});
    // As with openbox, a picom that never takes the selection is still ended by the destructor.
    if (!PollUntil([&] { return CompositorRuns(display); }, kStartLimit)) {
        m_problem = "picom did not take the compositing selection";
    }
}

XDesktop::~XDesktop() {
    // The compositor first: it gives the screen back to the window manager.
    m_compositor.reset();
    m_windowManager.reset();
}

}  // namespace fhtest
