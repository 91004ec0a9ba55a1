#pragma once

// Looking at the program's windows on a real X server from a test.

#include <X11/Xlib.h>

#include <string>

namespace fhtest {

// Windows of the program come and go while a test looks at them: a request
// about one that is gone fails (and is skipped) instead of ending the test
// process through Xlib's default handler. Install with XSetErrorHandler.
int IgnoreXErrors(Display*, XErrorEvent*);

// A mapped window with this title, or 0: a top-level one, or one that a
// window manager keeps in its frame.
Window FindWindow(Display* display, const std::string& title);

}  // namespace fhtest
