#pragma once

// Window handles and window messages. A handle is an opaque id that is never
// reused; it belongs to the thread that created it, and that thread's Qt event
// loop delivers the handle's messages and timers to its window procedure.
// Messages keep their Windows numbers. A message to a destroyed handle is
// dropped. Messages carry numbers and ids, never pointers to objects that may
// be gone by the time they arrive.

#include <cstdint>
#include <functional>
#include <memory>

// Declared outside the namespace, like its Win32 model, so that argument-
// dependent lookup does not tie calls on handles to this namespace (the UI
// kit has its own SendMessage and friends over these handles).
struct HWND__;

namespace platform {

using HWND = ::HWND__*;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;

constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

using WindowProc = std::function<LRESULT(UINT message, WPARAM wparam, LPARAM lparam)>;

// A new handle owned by the calling thread, which must run a Qt event loop
// (QCoreApplication's on the UI thread, or a QEventLoop) for posted and sent
// messages and timers to arrive.
HWND CreateWindowHandle(WindowProc proc);
// Only the owning thread destroys a handle. Messages still queued for it are
// dropped, sends waiting for it fail, its timers stop.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);

// Queues the message for the owning thread; callable from any thread.
bool PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// On the owning thread, calls the window procedure at once. From another
// thread, waits until the owning thread has handled the message, ahead of
// its posted messages. False, without waiting, when the handle is gone or
// its thread no longer answers sends; a waiting send also returns false when
// that happens while it waits.
bool SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                 LRESULT* result = nullptr);

// Sends WM_TIMER (wparam = id) to the window every `intervalMs` (at least
// 10 ms) until KillTimer; setting an id again restarts it with the new
// interval. Callable from any thread.
bool SetTimer(HWND window, UINT_PTR id, std::uint32_t intervalMs);
bool KillTimer(HWND window, UINT_PTR id);

// The calling thread stops answering sends: every send waiting for one of its
// windows returns false, and later sends fail at once. Posted messages are
// still delivered while its loop runs. Call it before the thread blocks for
// good (joining workers at shut-down, for example). Happens by itself when
// the application's event loop quits, for the UI thread, and when a thread
// that created handles ends.
void CloseThreadMessages();

// Runs on the owning thread before the window procedure for every posted
// message and timer tick of the calling thread's windows; returning true
// consumes the message. Sent messages do not pass it. One filter per thread;
// an empty function removes it. The filter may run nested event loops.
using PostedMessageFilter =
    std::function<bool(HWND window, UINT message, WPARAM wparam, LPARAM lparam)>;
void SetPostedMessageFilter(PostedMessageFilter filter);

// A loop over the calling thread's events (posted messages, sends, timers and
// everything else of its Qt event loop). Loops nest: a loop told to quit while
// a loop started inside it still runs returns after that one.
class EventLoop {
public:
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Returns the code given to Quit; -1 when the thread cannot run a loop
    // (no QCoreApplication).
    int Run();
    // Ends the running Run with `code`, from the loop's thread. False when
    // the loop is not running.
    bool Quit(int code);
    bool IsRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
