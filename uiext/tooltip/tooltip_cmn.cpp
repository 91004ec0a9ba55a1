/*
 * Implements IToolTip on its own small host window. RelayEvent follows the host's mouse messages,
 * remembering the last pointer and hiding the popup outside the tool rectangle. Arm restarts the
 * show timer and moves the still hidden popup under the pointer. OnTimer shows it and starts the
 * hide timer, which Hide stops. Show(false) also forgets the text and rectangle, so moves do
 * nothing until the next UpdateTip brings a text.
 */
#include "uiext/tooltip/tooltip_cmn.h"

#include "kit/msg/screen_service.h"
#include "kit/msg/timer_source.h"
#include "uiext/tooltip/tip_placement.h"

namespace kit {

STooltipCmn::STooltipCmn(HWND host) : SDlgBaseWnd(L"LAYOUTGLOBAL:dlg_tooltip"), m_host(host) {
    SetOwnToolTip(false);
}

STooltipCmn::~STooltipCmn() {
    if (IsWindow()) DestroyWindow();
}

BOOL STooltipCmn::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                       LRESULT& lResult, DWORD dwMsgMapID) {
    if (dwMsgMapID == 0) {
        switch (uMsg) {
            case WM_CREATE:
                // Before the kit asks the tooltip factory, which gives a
                // window of this title none.
                SetWindowText(kTooltipTemplateTitle);
                break;
            case WM_INITDIALOG:
                // SMgrTooltip sends WM_INITDIALOG right after creation. The text window's handle
                // is kept and looked up again on each show.
                if (SWindow* text = FindChildByName(L"txt_tip")) m_textWnd = text->GetSwnd();
                break;
            // Timer messages end here and are not passed to the base window.
            case WM_TIMER:
                OnTimer(static_cast<UINT_PTR>(wParam));
                lResult = 0;
                return TRUE;
            case WM_DESTROY:
                m_textWnd = 0;
                break;
            default:
                break;
        }
    }
    return SDlgBaseWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

BOOL STooltipCmn::PreTranslateMessage(MSG* pMsg) {
    // Always FALSE, so the message goes on to the other filters and to its window.
    if (IsWindow()) RelayEvent(pMsg);
    return FALSE;
}

void STooltipCmn::UpdateTip(const TIPID& id, const CRect& rect, LPCWSTR text, int) {
    m_tipId = id;
    m_toolRect = rect;
    m_text = text ? text : L"";
    // A visible popup is re-laid out with the new text in place. A hidden one is armed at once if
    // the last move left the pointer inside the new rectangle, since no further move may come.
    if (IsWindowVisible()) {
        Show(true);
    } else if (m_pointerHost && !m_text.empty() &&
               (m_toolRect.IsRectEmpty() || m_toolRect.PtInRect(m_pointer))) {
        Arm(m_pointerHost, m_pointer);
    }
}

void STooltipCmn::ClearTip() {
    m_tipId = TIPID{};
    Show(false);
}

void STooltipCmn::RelayEvent(const MSG* msg) {
    if (!msg || !IsWindow()) return;
    // The rectangle is in the host's client coordinates: another window's
    // points say nothing about it.
    if (m_host && msg->hwnd != m_host) return;
    switch (msg->message) {
        case WM_MOUSEMOVE: {
            const CPoint pt = CPoint::FromLParam(msg->lParam);
            m_pointerHost = msg->hwnd;
            m_pointer = pt;
            // An empty or zero-height rectangle counts the whole host as inside.
            const bool inside =
                m_toolRect.IsRectEmpty() || m_toolRect.Height() == 0 || m_toolRect.PtInRect(pt);
            if (!inside) {
                Hide();
                return;
            }
            // Moves within the rectangle neither restart the delay while the popup shows nor arm
            // it without a text.
            if (IsWindowVisible() || m_text.empty()) return;
            Arm(msg->hwnd, pt);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            Hide();
            break;
        default:
            break;
    }
}

void STooltipCmn::Arm(HWND host, const CPoint& pt) {
    // Stopping first makes the delay count from the latest move, not the first.
    StopDelayTimer(m_hWnd, TIMER_TIP_SHOW);
    StartDelayTimer(m_hWnd, TIMER_TIP_SHOW, static_cast<UINT>(m_showDelay));
    CPoint screen = pt;
    // A window that is not a kit host keeps the client point as the screen point.
    if (const SHostWnd* owner = SHostWnd::FromHwnd(host)) screen = owner->ClientToScreen(pt);
    m_anchor = screen;
    SetWindowPos(nullptr, screen.x, screen.y + kTipBelowPointer, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

void STooltipCmn::OnTimer(UINT_PTR id) {
    if (id == TIMER_TIP_SHOW) {
        // The show timer is stopped so it fires only once per arming.
        StopDelayTimer(m_hWnd, TIMER_TIP_SHOW);
        Show(true);
        StartDelayTimer(m_hWnd, TIMER_TIP_HIDE, static_cast<UINT>(m_hideDelay));
    } else if (id == TIMER_TIP_HIDE) {
        Hide();
    }
}

void STooltipCmn::Hide() {
    Show(false);
    StopDelayTimer(m_hWnd, TIMER_TIP_HIDE);
}

void STooltipCmn::Show(bool show) {
    if (!IsWindow()) return;
    if (!show) {
        ShowWindow(SW_HIDE);
        // The rectangle and text are forgotten, so later moves count as inside but find no text
        // and do not re-arm.
        m_toolRect.SetRectEmpty();
        m_text.clear();
        return;
    }
    if (m_text.empty()) return;
    if (SWindow* text = SWindowMgr::GetWindow(m_textWnd)) text->SetWindowText(m_text);
    UpdateLayout();
    const CRect laidOut = GetWindowRect();
    std::vector<ScreenInfo> monitors;
    if (IScreenService* screens = GetScreenService()) monitors = screens->GetScreens();
    // Shown without a pointer (a gallery): it lies below where it is.
    const CPoint pointer =
        m_anchor ? *m_anchor : CPoint(laidOut.left, laidOut.top - kTipBelowPointer);
    const CRect rect = PlaceTip(laidOut.Size(), pointer, monitors);
    SetWindowPos(HWND_TOPMOST, rect.left, rect.top, rect.Width(), rect.Height(),
                 SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

}  // namespace kit
