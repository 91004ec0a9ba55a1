#pragma once

// exit() called by a library while the main window lives: Qt's xcb backend
// and Xlib end the process with exit(1) when the X connection breaks (the
// server ended at logout, the client killed through the server). exit()
// does not unwind: the window, its jobs and the single-instance lock would
// stay as they are while the static objects went under threads still using
// them.
//
// While an ExitWatch has an end set, exit() on the UI thread runs that end
// there before any static object is destroyed (the exiting thread's
// thread-local objects go first, and the watch keeps one on the UI thread),
// then the process ends with _exit and the code the end returned. exit() on
// another thread hands the end to the UI thread's event loop, and that
// thread waits there for the process to end. Once everything that matters
// is written (EndWith), exit() on any thread ends the process at once with
// the code decided: no loop runs any more to take an end. Without an end, or
// once the watch is gone, exit() goes its usual way.
//
//   ExitWatch watch;                          // on the UI thread
//   watch.SetEnd([&] { return EndWindow(1); });
//   result = EndWindow(app.Run(...));
//   watch.EndWith(result);                    // all written: end at once
//
// One watch at a time; UI thread only.

#include <functional>

class ExitWatch {
public:
    ExitWatch();
    ~ExitWatch();
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;

    // What an exit() runs on the UI thread; it returns the code the process
    // ends with. A later call (or EndWith) replaces it.
    void SetEnd(std::function<int()> end);
    // Nothing is left to do: an exit() on any thread ends the process at once
    // with `code`.
    void EndWith(int code);
};
