/*
 * Finds a mapped window by its title by walking the X window tree depth first from the root. It
 * descends into every viewable child, so windows that a reparenting window manager wraps in frames
 * are still reached. The error handler lets a test ignore X errors for windows that vanish during
 * the walk.
 */
#include "tests/support/x_windows.h"

namespace fhtest {

namespace {

// Depth first below `parent`: a window manager that reparents keeps the
// program's windows inside frames of its own.
Window FindBelow(Display* display, Window parent, const std::string& title) {
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window result = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !result; ++i) {
        XWindowAttributes attrs;
        // A window that is not viewable is skipped along with its whole subtree. A window that
        // vanished mid-walk fails this call and is skipped the same way.
        if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable) {
            continue;
        }
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) result = children[i];
            XFree(name);
        }
        // A child's subtree is searched before later siblings, so the first match in depth-first
        // order wins.
        if (!result) result = FindBelow(display, children[i], title);
    }
    if (children) XFree(children);
    return result;
}

}  // namespace

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

Window FindWindow(Display* display, const std::string& title) {
    return FindBelow(display, DefaultRootWindow(display), title);
}

}  // namespace fhtest
