#include "kit/combo/sdropdown_wnd.h"

#include <algorithm>

namespace kit {

namespace {

// The frame of a drop-down whose root draws none.
constexpr COLORREF kFrameColor = RGBOPAQUE(0xA0, 0xA0, 0xA0);

bool IsPress(UINT msg) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            return true;
        default:
            return false;
    }
}

}  // namespace

SDropDownWnd::SDropDownWnd(ISDropDownOwner* pOwner) : m_pOwner(pOwner) {}

SDropDownWnd::~SDropDownWnd() {
    // Destroyed while still this class, so that the owner hears of it.
    if (IsWindow()) DestroyWindow();
}

BOOL SDropDownWnd::Create(const CRect& rc, void*) {
    SWindow* owner = m_pOwner ? m_pOwner->GetDropDownOwner() : nullptr;
    ISwndContainer* container = owner ? owner->GetContainer() : nullptr;
    const HWND ownerHost = container ? container->GetHostHwnd() : nullptr;
    m_filterLoop = container ? container->GetMsgLoop() : nullptr;
    if (!m_filterLoop) m_filterLoop = SMessageLoop::GetCurrent();
    if (!m_filterLoop) m_filterLoop = SHostWnd::GetMsgLoop();
    const HWND hwnd = CreateEx(
        ownerHost, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, rc.left, rc.top,
        std::max(1, static_cast<int>(rc.Width())), std::max(1, static_cast<int>(rc.Height())));
    if (!hwnd) return FALSE;
    m_ownsSelf = true;
    ShowWindow(SW_SHOWNOACTIVATE);
    return TRUE;
}

SMessageLoop* SDropDownWnd::GetMsgLoop() {
    return m_filterLoop ? m_filterLoop : SHostWnd::GetMsgLoop();
}

void SDropDownWnd::EndDropDown(UINT code) {
    if (m_ending || !IsWindow()) return;
    m_ending = true;
    m_exitCode = code;
    DestroyWindow();
}

int SDropDownWnd::OnCreate(LPCREATESTRUCT cs) {
    const int result = SHostWnd::OnCreate(cs);
    if (result != 0) return result;
    // At the owner's scale, so that what the owner lends keeps its size.
    SWindow* owner = m_pOwner ? m_pOwner->GetDropDownOwner() : nullptr;
    if (owner && owner->GetScale() != GetRoot()->GetScale()) {
        GetRoot()->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(owner->GetScale()));
    }
    if (SMessageLoop* loop = GetMsgLoop()) loop->AddMessageFilter(this);
    m_notified = true;
    if (m_pOwner) m_pOwner->OnCreateDropDown(this);
    return 0;
}

void SDropDownWnd::OnDestroy() {
    if (SMessageLoop* loop = GetMsgLoop()) loop->RemoveMessageFilter(this);
    m_ending = true;
    // The owner takes back what it lent the root before the tree goes.
    if (m_notified && m_pOwner) {
        m_notified = false;
        m_pOwner->OnDestroyDropDown(this);
    }
    SHostWnd::OnDestroy();
}

void SDropDownWnd::OnClose() {
    EndDropDown(IDCANCEL);
}

void SDropDownWnd::OnFinalMessage(HWND hWnd) {
    SHostWnd::OnFinalMessage(hWnd);
    // A drop-down that was shown owns itself (see the header).
    if (m_ownsSelf) delete this;
}

BOOL SDropDownWnd::OnDropDownKey(UINT vk, BOOL alt) {
    if (vk == VK_ESCAPE && !alt) {
        EndDropDown(IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

LRESULT SDropDownWnd::OnKeyDownMsg(UINT msg, WPARAM wParam, LPARAM) {
    if (!OnDropDownKey(static_cast<UINT>(wParam), msg == WM_SYSKEYDOWN)) SetMsgHandled(FALSE);
    return 0;
}

LRESULT SDropDownWnd::OnActivateAppMsg(UINT, WPARAM wParam, LPARAM) {
    if (!wParam) EndDropDown(IDCANCEL);
    SetMsgHandled(FALSE);
    return 0;
}

LRESULT SDropDownWnd::OnPaintFrame(UINT msg, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = OnPaintMsg(msg, wParam, lParam);
    auto* rt = reinterpret_cast<IRenderTarget*>(wParam);
    const SwndStyle& style = GetRoot()->GetStyle();
    if (rt && style.GetBorderColor() == CR_INVALID && style.GetNcSkinName().empty()) {
        rt->DrawRectangle(GetClientRect(), kFrameColor);
    }
    return result;
}

BOOL SDropDownWnd::PreTranslateMessage(MSG* pMsg) {
    if (m_ending || !IsWindow() || !pMsg || pMsg->hwnd == m_hWnd) return FALSE;
    const UINT msg = pMsg->message;
    if (IsPress(msg)) {
        // The press only closes the drop-down; the window under it does
        // not hear of it (as with the system's own drop-downs).
        EndDropDown(IDCANCEL);
        return TRUE;
    }
    if ((msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || msg == WM_MOUSEWHEEL) {
        // The drop-down never has the keyboard: the keys of the window that
        // has it are its keys while it is open.
        SendMessage(msg, pMsg->wParam, pMsg->lParam);
        return TRUE;
    }
    return FALSE;
}

BOOL SDropDownWnd_ComboBox::OnDropDownKey(UINT vk, BOOL alt) {
    const bool closeKey = alt ? (vk == VK_UP || vk == VK_DOWN) : (vk == VK_RETURN || vk == VK_F4);
    if (closeKey) {
        EndDropDown(IDOK);
        return TRUE;
    }
    return SDropDownWnd::OnDropDownKey(vk, alt);
}

}  // namespace kit
