#include "kit/host/fake_host_backend.h"

#include <utility>
#include <vector>

#include "kit/host/shost_wnd.h"
#include "kit/msg/message_loop.h"
#include "kit/msg/native_window.h"

namespace kit {

// --- SFakeHostNative ---

SFakeHostNative::SFakeHostNative(SFakeHostBackend& backend, HWND hwnd,
                                 const SHostNativeParams& params)
    : m_backend(backend),
      m_hwnd(hwnd),
      m_params(params),
      m_rect(params.rect),
      m_title(params.title),
      m_owner(params.owner),
      m_buffer(SAutoRefPtr<SRecordingRenderTarget>::Adopt(
          new SRecordingRenderTarget(params.rect.Size()))) {}

SFakeHostNative::~SFakeHostNative() {
    m_backend.Forget(this);
}

// Returns the earlier visibility. The minimise commands show the window iconic and never activate
// it. Hiding an active window clears the active window. Any other command shows the window and
// activates it, except for SW_SHOWNOACTIVATE, SW_SHOWNA and WS_EX_NOACTIVATE windows.
bool SFakeHostNative::Show(int command) {
    const bool was = m_visible;
    switch (command) {
        case SW_HIDE:
            m_visible = false;
            if (m_backend.m_active == m_hwnd) m_backend.SetActive(nullptr);
            return was;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            m_visible = true;
            m_iconic = true;
            return was;
        case SW_MAXIMIZE:
            m_zoomed = true;
            m_iconic = false;
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            m_zoomed = false;
            m_iconic = false;
            break;
        default:
            break;
    }
    m_visible = true;
    const bool activates = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA;
    if (activates && !(m_params.exStyle & WS_EX_NOACTIVATE)) m_backend.SetActive(m_hwnd);
    return was;
}

void SFakeHostNative::Activate() {
    if (!(m_params.exStyle & WS_EX_NOACTIVATE)) m_backend.SetActive(m_hwnd);
}

void SFakeHostNative::Invalidate(const CRect& rect) {
    m_invalid.UnionRect(m_invalid, rect);
}

void SFakeHostNative::Update() {
    if (m_invalid.IsRectEmpty()) return;
    // Only this paint is recorded: the buffer follows the window's current size and drops earlier
    // operations.
    m_buffer->Resize(m_rect.Size());
    m_buffer->ClearOps();
    // The invalid area is reset before WM_PAINT, so an invalidation made during the paint waits
    // for the next Update.
    const RECT area = std::exchange(m_invalid, CRect());
    m_buffer->ClearRect(area, 0);
    ++m_paints;
    ::kit::SendMessage(m_hwnd, WM_PAINT, reinterpret_cast<WPARAM>(m_buffer.get()),
                       reinterpret_cast<LPARAM>(&area));
}

bool SFakeHostNative::StartMove() {
    ++m_moveStarts;
    return true;
}

bool SFakeHostNative::StartResize(int hitCode) {
    m_resizeHit = hitCode;
    return true;
}

// --- SFakeHostBackend ---

std::unique_ptr<IHostNative> SFakeHostBackend::CreateNative(HWND hwnd,
                                                            const SHostNativeParams& params) {
    auto native = std::make_unique<SFakeHostNative>(*this, hwnd, params);
    // The map holds plain pointers; the native's destructor calls Forget, so entries never outlive
    // their natives.
    m_natives[hwnd] = native.get();
    return native;
}

SFakeHostNative* SFakeHostBackend::Native(HWND hwnd) const {
    const auto found = m_natives.find(hwnd);
    return found == m_natives.end() ? nullptr : found->second;
}

void SFakeHostBackend::Forget(SFakeHostNative* native) {
    if (m_active == native->Hwnd()) m_active = nullptr;
    m_natives.erase(native->Hwnd());
}

void SFakeHostBackend::SetActive(HWND hwnd) {
    if (hwnd == m_active) return;
    const HWND old = m_active;
    // m_active changes before any message, so focus handlers already see the new active window.
    // Each message's wParam names the other window, and the old window is told only if its native
    // still exists.
    m_active = hwnd;
    if (old && Native(old)) ::kit::SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd));
    if (hwnd) ::kit::SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old));
}

bool SFakeHostBackend::Accepts(HWND hwnd) const {
    const SFakeHostNative* native = Native(hwnd);
    // Mouse, wheel and key input need a live, visible, enabled window; MouseLeave and Close need
    // only a live one.
    return native && ::kit::IsWindow(hwnd) && native->IsVisible() && native->IsEnabled();
}

bool SFakeHostBackend::Mouse(HWND hwnd, UINT message, CPoint pt, WPARAM keys) {
    if (!Accepts(hwnd)) return false;
    // The cursor is kept in screen coordinates: a window at (100, 50) clicked at client (10, 20)
    // puts it at (110, 70). The message itself keeps client coordinates.
    m_cursor = pt + Native(hwnd)->GetRect().TopLeft();
    if (IsKeyDown(VK_SHIFT)) keys |= MK_SHIFT;
    if (IsKeyDown(VK_CONTROL)) keys |= MK_CONTROL;
    DispatchMessage(MSG{hwnd, message, keys, MAKELPARAM(pt.x, pt.y)});
    return true;
}

bool SFakeHostBackend::Click(HWND hwnd, CPoint pt) {
    // Each step runs only if the one before was accepted.
    return MouseMove(hwnd, pt) && Mouse(hwnd, WM_LBUTTONDOWN, pt, MK_LBUTTON) &&
           Mouse(hwnd, WM_LBUTTONUP, pt);
}

bool SFakeHostBackend::DoubleClick(HWND hwnd, CPoint pt) {
    // Produces the sequence down, up, double-click, up.
    return Click(hwnd, pt) && Mouse(hwnd, WM_LBUTTONDBLCLK, pt, MK_LBUTTON) &&
           Mouse(hwnd, WM_LBUTTONUP, pt);
}

bool SFakeHostBackend::Wheel(HWND hwnd, CPoint pt, int delta) {
    if (!Accepts(hwnd)) return false;
    const CPoint screen = pt + Native(hwnd)->GetRect().TopLeft();
    m_cursor = screen;
    // Unlike the other mouse messages, the wheel carries screen coordinates in lParam and the
    // delta in the high word of wParam.
    DispatchMessage(MSG{hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(screen.x, screen.y)});
    return true;
}

bool SFakeHostBackend::MouseLeave(HWND hwnd) {
    if (!Native(hwnd) || !::kit::IsWindow(hwnd)) return false;
    DispatchMessage(MSG{hwnd, WM_MOUSELEAVE, 0, 0});
    return true;
}

bool SFakeHostBackend::Key(HWND hwnd, UINT vk) {
    if (!Accepts(hwnd)) return false;
    const bool alt = IsKeyDown(VK_MENU);
    const bool ctrl = IsKeyDown(VK_CONTROL);
    // The repeat count is 1, and bit 29 marks Alt held; the key-up message adds bits 30 and 31.
    const LPARAM down = 1 | (alt ? (LPARAM{1} << 29) : 0);
    DispatchMessage(MSG{hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down});
    // A handler can hide, disable or destroy the window, so acceptance is checked again before the
    // next message is sent.
    if (!Accepts(hwnd)) return true;
    wchar_t ch = 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Letters are lower case unless Shift is held: 'A' without Shift gives 'A' - 'A' + 'a',
        // that is 'a'. While Control is held, no character message is sent.
        ch = static_cast<wchar_t>(IsKeyDown(VK_SHIFT) ? vk : vk - 'A' + 'a');
    } else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) {
        ch = static_cast<wchar_t>(vk);
    } else if (vk == VK_RETURN) {
        ch = L'\r';
    } else if (vk == VK_ESCAPE) {
        ch = 0x1B;
    } else if (vk == VK_TAB) {
        ch = L'\t';
    } else if (vk == VK_BACK) {
        ch = 0x08;
    }
    if (ch && !ctrl) {
        DispatchMessage(MSG{hwnd, alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ch), down});
        if (!Accepts(hwnd)) return true;
    }
    DispatchMessage(MSG{hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, vk, down | (LPARAM{3} << 30)});
    return true;
}

void SFakeHostBackend::HoldKey(UINT vk, bool down) {
    if (down) {
        m_keys.insert(vk);
    } else {
        m_keys.erase(vk);
    }
}

bool SFakeHostBackend::Close(HWND hwnd) {
    if (!Native(hwnd) || !::kit::IsWindow(hwnd)) return false;
    DispatchMessage(MSG{hwnd, WM_CLOSE, 0, 0});
    return true;
}

void SFakeHostBackend::UserSetRect(HWND hwnd, const CRect& rect) {
    SFakeHostNative* native = Native(hwnd);
    if (!native) return;
    const CRect old = native->GetRect();
    // The new rectangle is set first, so WM_MOVE and WM_SIZE handlers read it; each message is
    // sent only when its part changed.
    native->SetRect(rect);
    if (rect.TopLeft() != old.TopLeft()) {
        ::kit::SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
    }
    if (rect.Size() != old.Size()) {
        ::kit::SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.Width(), rect.Height()));
    }
}

void SFakeHostBackend::PaintAll() {
    std::vector<HWND> windows;
    // The handles are copied first because painting can create or destroy natives and change
    // m_natives; each one is then looked up again.
    for (const auto& [hwnd, native] : m_natives) windows.push_back(hwnd);
    for (HWND hwnd : windows) {
        if (SFakeHostNative* native = Native(hwnd)) native->Update();
    }
}

// --- SFakeScreens ---

bool SFakeScreens::GetWindowScreen(HWND window, ScreenInfo& screen) {
    // Windows that are not hosts get false; otherwise the screen nearest the host's window
    // rectangle is chosen.
    const SHostWnd* host = SHostWnd::FromHwnd(window);
    return host && NearestScreen(m_screens, host->GetWindowRect(), screen);
}

}  // namespace kit
