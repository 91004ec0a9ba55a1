#pragma once

// Kit window handles: a platform handle with a replaceable window procedure
// and one object pointer. The procedure can be read and replaced per handle
// (subclassing); messages for a handle always reach its current procedure.
// A handle belongs to the thread that created it; only that thread destroys
// it or changes its procedure. Posting, IsWindow and timers work from any
// thread.

#include "kit/core/winshim.h"

namespace kit {

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A new handle on the calling thread; `object` is kept for the procedure.
HWND CreateWindowHandle(WNDPROC proc, void* object = nullptr);
bool IsWindow(HWND window);
// Sends WM_DESTROY, then WM_NCDESTROY, then ends the handle: later messages
// to it are dropped and its timers stop. False for a dead handle, from
// another thread, and while the handle is already being destroyed.
bool DestroyWindow(HWND window);

WNDPROC GetWindowProc(HWND window);
// Returns the previous procedure; nothing happens (and null is returned) for
// a null procedure or a handle that is not a live kit handle of this thread.
WNDPROC SetWindowProc(HWND window, WNDPROC proc);
void* GetWindowObject(HWND window);
void SetWindowObject(HWND window, void* object);

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure of last resort: WM_CLOSE destroys the window, the rest
// answers 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// On the owning thread the current procedure is called at once; from another
// thread the call waits until the owning thread has handled it. 0 when the
// handle is gone.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Thread-safe; false for a dead handle (the message is dropped).
bool PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// WM_TIMER (wParam = id) every `elapseMs` until KillTimer; setting an id
// again restarts it. From another thread the request is handed to the
// owning thread.
bool SetTimer(HWND window, UINT_PTR id, UINT elapseMs);
bool KillTimer(HWND window, UINT_PTR id);

}  // namespace kit
