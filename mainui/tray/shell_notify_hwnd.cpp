/*
 * Relays the tray's messages through a hidden native window. Its timers go to the icon's animation
 * and tray watch. WM_COMMAND and WM_TRAY_NOTIFY go first through the host window's message map,
 * and a tray notification the host leaves alone goes to the icon. Create registers the window with
 * CMgrDlgRecall; Close unregisters it before destroying it, and the destructor calls Close.
 */
#include "mainui/tray/shell_notify_hwnd.h"

#include "kit/host/shost_wnd.h"
#include "uiext/dialog/mgr_dlg_recall.h"

using namespace kit;

CShellNotifyHwnd2::CShellNotifyHwnd2(HWND host, SShellNotifyIcon* icon)
    : m_host(host), m_icon(icon) {}

CShellNotifyHwnd2::~CShellNotifyHwnd2() {
    Close();
}

bool CShellNotifyHwnd2::Create() {
    if (!CreateNative(L"shell_nofity_msg_windows")) return false;
    CMgrDlgRecall::Instance().AddWindow(m_hWnd, true);
    return true;
}

void CShellNotifyHwnd2::Close() {
    if (!m_hWnd) return;
    CMgrDlgRecall::Instance().RemoveWindow(m_hWnd);
    DestroyWindow();
}

void CShellNotifyHwnd2::OnTimer(UINT_PTR id) {
    if (id == TIMER_TRAY_ANIMATE) {
        m_icon->NextFrame();
    } else if (id == TIMER_TRAY_WATCH) {
        m_icon->OnTrayWatch();
    } else {
        // Other timer ids are left unhandled so default processing still sees them.
        SetMsgHandled(FALSE);
    }
}

LRESULT CShellNotifyHwnd2::OnHostFirst(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The host's own map, as if the message were its own: the menu's
    // commands are its commands.
    if (SHostWnd* host = SHostWnd::FromHwnd(m_host)) {
        LRESULT result = 0;
        if (host->ProcessWindowMessage(m_host, msg, wParam, lParam, result)) return result;
    }
    // A WM_COMMAND the host did not take is dropped and answered with 0.
    if (msg == WM_TRAY_NOTIFY) m_icon->OnTrayNotify(lParam);
    return 0;
}
