#pragma once

// The older form of window hooks: one overridable handler per object.
// WndProc answers 1 to pass the message on (the default), 0 to stop it with
// the result 0, or any other value to stop it with that value. Handlers of
// several objects on one window run in the order the objects hooked it.
// The last Unhook puts the window's procedure back; a destroyed window drops
// its hooks by itself; the destructor unhooks. UI thread only.

#include "uiext/hooks/hook_table.h"

namespace kit {

class CjHookWndProc : private detail::IHookOwner {
public:
    using Handler = detail::HookHandler;

    CjHookWndProc() = default;
    // Hooks the window with a handler that calls WndProc.
    explicit CjHookWndProc(HWND window);
    ~CjHookWndProc() override;
    CjHookWndProc(const CjHookWndProc&) = delete;
    CjHookWndProc& operator=(const CjHookWndProc&) = delete;

    virtual LRESULT WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

    // 0 when hooked; -1 when the handle is no window, this object already
    // hooks one, or the handler is empty.
    int Hook(HWND window, Handler handler);
    void Unhook();
    HWND GetHookedWindow() const { return m_window; }

    static LRESULT HookProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    void OnHookedWindowGone() override { m_window = nullptr; }

    HWND m_window = nullptr;
};

}  // namespace kit
