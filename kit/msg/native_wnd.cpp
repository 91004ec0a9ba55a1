/*
 * Binds an SNativeWnd to one kit handle whose procedure is WindowProc and whose object pointer is
 * the instance. WindowProc tracks the current message and the nesting depth, and routes each
 * message through ProcessWindowMessage, then DefWindowProc. It detaches the object on WM_NCDESTROY
 * and holds OnFinalMessage back until the outermost message has returned.
 */
#include "kit/msg/native_wnd.h"

namespace kit {

SNativeWnd::~SNativeWnd() {
    if (::kit::IsWindow(m_hWnd)) {
        const HWND window = m_hWnd;
        // Detaching object and procedure first means WM_DESTROY and WM_NCDESTROY reach only
        // DefWindowProc, never this object while it is being destroyed.
        SetWindowObject(window, nullptr);
        SetWindowProc(window, &::kit::DefWindowProc);
        m_hWnd = nullptr;
        ::kit::DestroyWindow(window);
    }
}

HWND SNativeWnd::CreateNative(LPCWSTR title, DWORD style, DWORD exStyle, int x, int y, int cx,
                              int cy, HWND parent, void* createParams) {
    // One handle per object: a second call fails and keeps the first handle.
    if (m_hWnd) {
        return nullptr;
    }
    m_hWnd = CreateWindowHandle(&SNativeWnd::WindowProc, this);
    CREATESTRUCT create;
    create.lpCreateParams = createParams;
    create.hwndParent = parent;
    create.x = x;
    create.y = y;
    create.cx = cx;
    create.cy = cy;
    create.style = style;
    create.lpszName = title;
    create.dwExStyle = exStyle;
    // Kept in a local because a WM_CREATE handler that destroys the window clears m_hWnd through
    // WM_NCDESTROY.
    const HWND window = m_hWnd;
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        ::kit::DestroyWindow(window);
        return nullptr;
    }
    return window;
}

BOOL SNativeWnd::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD) {
    return FALSE;
}

void SNativeWnd::OnFinalMessage(HWND) {}

LRESULT SNativeWnd::DefWindowProc() {
    if (!m_currentMsg) {
        return 0;
    }
    return ::kit::DefWindowProc(m_currentMsg->hwnd, m_currentMsg->message, m_currentMsg->wParam,
                                m_currentMsg->lParam);
}

LRESULT SNativeWnd::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Null once the object is detached (destructor or WM_NCDESTROY), so late messages get only the
    // default handling.
    auto* self = static_cast<SNativeWnd*>(GetWindowObject(hWnd));
    if (!self) {
        return ::kit::DefWindowProc(hWnd, uMsg, wParam, lParam);
    }
    const MSG msg{hWnd, uMsg, wParam, lParam};
    // The outer message is saved and restored, so GetCurrentMessage and DefWindowProc() refer to
    // the innermost message during nested sends.
    const MSG* const outer = self->m_currentMsg;
    self->m_currentMsg = &msg;
    ++self->m_msgDepth;
    LRESULT result = 0;
    if (!self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, result, 0)) {
        result = ::kit::DefWindowProc(hWnd, uMsg, wParam, lParam);
    }
    self->m_currentMsg = outer;
    --self->m_msgDepth;
    if (uMsg == WM_NCDESTROY) {
        SetWindowObject(hWnd, nullptr);
        self->m_hWnd = nullptr;
        self->m_finalPending = true;
    }
    // A window destroyed inside one of its own messages (WM_CLOSE, a click)
    // hears its final message when that outermost message returns: the
    // object may delete itself there, and nothing may touch it after.
    if (self->m_finalPending && self->m_msgDepth == 0) {
        self->m_finalPending = false;
        self->OnFinalMessage(hWnd);
    }
    return result;
}

}  // namespace kit
