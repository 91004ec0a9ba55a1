/*
 * Wires CWndHookChain to a HookTable of its own, as CjHookWndProc is wired, except that Hook
 * demands both a pre- and a post-handler.
 */
#include "uiext/hooks/wnd_hook_chain.h"

#include <utility>

namespace kit {

namespace {

detail::HookTable& Table() {
    static detail::HookTable table(&CWndHookChain::HookProc);
    return table;
}

}  // namespace

CWndHookChain::~CWndHookChain() {
    Unhook();
}

int CWndHookChain::Hook(HWND window, Handler pre, Handler post) {
    if (m_window || !pre || !post || !IsWindow(window)) return -1;
    if (!Table().Add(window, this, std::move(pre), std::move(post))) return -1;
    m_window = window;
    return 0;
}

void CWndHookChain::Unhook() {
    if (!m_window) return;
    // m_window is cleared before Remove, so a second Unhook, or the destructor afterwards, does
    // nothing.
    Table().Remove(std::exchange(m_window, nullptr), this);
}

LRESULT CWndHookChain::HookProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Table().Dispatch(window, msg, wParam, lParam);
}

}  // namespace kit
