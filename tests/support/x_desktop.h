#pragma once

// A desktop on a test's X server: a window manager (openbox) and, when
// asked, a compositing manager (picom with its plain xrender backend), each
// a child process that ends with the object. Ready() once the window
// manager has announced itself and the compositor owns its selection.

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace fhtest {

class XDesktop {
public:
    enum class Compositor { none, picom };

    // `display`: an open connection to the server at `name` (":N").
    XDesktop(Display* display, const std::string& name, Compositor compositor);
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // The program of such a desktop that is not installed here, or empty:
    // a test skips rather than fails on a machine without it.
    static std::string Missing(Compositor compositor);

    // Empty when ready, else what is missing or did not start in time.
    const std::string& Problem() const { return m_problem; }

private:
    std::unique_ptr<ChildProcess> m_windowManager;
    std::unique_ptr<ChildProcess> m_compositor;
    std::string m_problem;
};

// Whether the screen's compositing-manager selection has an owner.
bool CompositorRuns(Display* display);

// The colour of one pixel of the screen as 0xRRGGBB.
unsigned long ScreenPixel(Display* display, int x, int y);
// One pixel of the window's own picture (window coordinates): what it has
// drawn, also where a compositor has not yet put it on the screen.
unsigned long WindowPixel(Display* display, Window window, int x, int y);

}  // namespace fhtest
