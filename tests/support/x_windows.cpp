#include "tests/support/x_windows.h"

namespace fhtest {

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

Window FindWindow(Display* display, const std::string& title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window result = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !result; ++i) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable) {
            continue;
        }
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name) result = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return result;
}

}  // namespace fhtest
