#pragma once

// CShellNotifyHwnd2: the tray icon's hidden message window. It gets the
// icon's clicks (WM_TRAY_NOTIFY), the animation and tray-watch timers and
// the tray menu's commands. The icon's clicks and the menu's commands go to
// the host window's message map first; what the host leaves alone goes to
// the icon. It is one of the windows the modal registry keeps disabled.
// Owned by its SShellNotifyIcon; UI thread only.

#include "kit/msg/message_crackers.h"
#include "kit/msg/native_wnd.h"
#include "mainui/tray/shell_notify_icon.h"

class CShellNotifyHwnd2 : public kit::CSimpleWnd {
public:
    // `host`: the window holding the icon's control (may be null).
    CShellNotifyHwnd2(kit::HWND host, SShellNotifyIcon* icon);
    ~CShellNotifyHwnd2() override;
    CShellNotifyHwnd2(const CShellNotifyHwnd2&) = delete;
    CShellNotifyHwnd2& operator=(const CShellNotifyHwnd2&) = delete;

    // Creates the window and registers it with the modal registry.
    bool Create();
    // Unregisters and destroys it.
    void Close();
    kit::HWND GetHostHwnd() const { return m_host; }

    // clang-format off
    BEGIN_MSG_MAP_EX(CShellNotifyHwnd2)
        MSG_WM_TIMER(OnTimer)
        MSG_WM_CLOSE(Close)
        MESSAGE_HANDLER_EX(kit::WM_COMMAND, OnHostFirst)
        MESSAGE_HANDLER_EX(WM_TRAY_NOTIFY, OnHostFirst)
    END_MSG_MAP()
    // clang-format on

private:
    void OnTimer(kit::UINT_PTR id);
    kit::LRESULT OnHostFirst(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam);

    kit::HWND m_host;
    SShellNotifyIcon* m_icon;
};
