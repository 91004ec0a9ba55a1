/*
 * Binds CjHookWndProc to a HookTable of its own. Hook registers a single pre-handler, HookProc
 * hands every message of a hooked window to Dispatch, and Unhook or the destructor take the entry
 * off.
 */
#include "uiext/hooks/hook_wnd_proc.h"

#include <utility>

namespace kit {

namespace {

detail::HookTable& Table() {
    static detail::HookTable table(&CjHookWndProc::HookProc);
    return table;
}

}  // namespace

CjHookWndProc::CjHookWndProc(HWND window) {
    // The lambda calls the virtual WndProc, so an override in a derived class answers. A failed
    // Hook leaves the object hooking nothing.
    Hook(window, [this](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
        return WndProc(w, msg, wParam, lParam);
    });
}

CjHookWndProc::~CjHookWndProc() {
    Unhook();
}

LRESULT CjHookWndProc::WndProc(HWND, UINT, WPARAM, LPARAM) {
    return 1;
}

int CjHookWndProc::Hook(HWND window, Handler handler) {
    if (m_window || !handler || !IsWindow(window)) return -1;
    if (!Table().Add(window, this, std::move(handler), nullptr)) return -1;
    m_window = window;
    return 0;
}

void CjHookWndProc::Unhook() {
    if (!m_window) return;
    Table().Remove(std::exchange(m_window, nullptr), this);
}

LRESULT CjHookWndProc::HookProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Table().Dispatch(window, msg, wParam, lParam);
}

}  // namespace kit
