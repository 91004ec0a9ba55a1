#pragma once

// Watching or intercepting the messages of a window without deriving from
// its class. A window is subclassed once however many objects hook it; each
// object adds a pre-handler, run before the window's own procedure, and a
// post-handler, run after it.
//
//   CWndHookChain m_hook;
//   m_hook.Hook(hwnd, [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
//       return msg == WM_CLOSE ? 0 : 1;   // 0 stops WM_CLOSE here
//   }, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
//
// Pre-handlers run in the order their objects hooked the window; a handler
// answering 1 lets the message go on, 0 stops it with the result 0, any
// other value stops it with that result. The window's procedure runs when
// the pre-handlers' last answer is 1; then the post-handlers run, until one
// answers 0 (their answers do not change the result). With no handler left
// the message goes straight to the window's procedure.
//
// The last Unhook puts the window's procedure back; a destroyed window
// drops its hooks by itself (its objects then hook nothing). The destructor
// unhooks. UI thread only; a handler may unhook (its own object's hook too).

#include "uiext/hooks/hook_table.h"

namespace kit {

class CWndHookChain : private detail::IHookOwner {
public:
    using Handler = detail::HookHandler;

    CWndHookChain() = default;
    ~CWndHookChain() override;
    CWndHookChain(const CWndHookChain&) = delete;
    CWndHookChain& operator=(const CWndHookChain&) = delete;

    // 0 when hooked; -1 when the handle is no window, this object already
    // hooks one, or a handler is empty.
    int Hook(HWND window, Handler pre, Handler post);
    // Harmless when nothing is hooked.
    void Unhook();
    HWND GetHookedWindow() const { return m_window; }

    // The procedure every hooked window gets.
    static LRESULT HookProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    void OnHookedWindowGone() override { m_window = nullptr; }

    HWND m_window = nullptr;
};

}  // namespace kit
