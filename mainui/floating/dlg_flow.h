#pragma once

// SDlgFlow ("LAYOUT:XML_FLOW"): the floating window, a small always-on-top
// tool window that docks to the desktop's left or right edge. Dragging it
// anywhere moves it; at an edge it slides out until 10 pixels show and back
// in while the pointer is over it (flow_dock.h). Its right-click menu
// hides it (45), brings up the main window (46) or closes the main window
// (47). Closing it through the window system only hides it.
//
//   SDlgFlow* flow = GetFlowDlg(mainWindow);   // made, placed and shown
//
// UI thread only.

#include <string>

#include "kit/msg/message_crackers.h"
#include "mainui/floating/flow_dock.h"
#include "uiext/dialog/dlg_base_wnd.h"

namespace kit {
class SMenuEx;
}

// The menu's commands.
inline constexpr int kFlowCmdHide = 45;
inline constexpr int kFlowCmdShowMain = 46;
inline constexpr int kFlowCmdExit = 47;

// Appends the floating window's menu items to `menu`.
void AppendFlowMenuItems(kit::SMenuEx& menu);

class SDlgFlow : public kit::SDlgBaseWnd {
public:
    SDlgFlow();
    ~SDlgFlow() override;

    // The window the menu's commands act on; without one they do nothing.
    void SetMainWindow(kit::HWND main) { m_main = main; }
    // 1 shows it on top of every window without a taskbar button; any other
    // value hides it.
    void Show(int show);
    // Near the first screen's top-right corner; starts the docking timer.
    void PlaceOnDesktop();
    // The docking timer's tick: one slide step at an edge.
    void DockStep();

    // The window made by GetFlowDlg goes with its native window.
    void OnFinalMessage(kit::HWND hwnd) override;

    // clang-format off
    BEGIN_MSG_MAP_EX(SDlgFlow)
        MSG_WM_INITDIALOG(OnInitDialog)
        MSG_WM_TIMER(OnTimer)
        MSG_WM_LBUTTONDBLCLK(OnLButtonDblClk)
        MSG_WM_RBUTTONUP(OnContextMenu)
        MSG_WM_COMMAND(OnCommand)
        MSG_WM_SYSCOMMAND(OnSysCommand)
        MSG_WM_CLOSE(OnClose)
        CHAIN_MSG_MAP(kit::SDlgBaseWnd)
    END_MSG_MAP()
    // clang-format on

private:
    kit::BOOL OnInitDialog(kit::HWND focus, kit::LPARAM param);
    void OnTimer(kit::UINT_PTR id);
    void OnLButtonDblClk(kit::UINT, kit::CPoint) {}
    void OnContextMenu(kit::UINT flags, kit::CPoint pt);
    void OnCommand(kit::UINT notifyCode, int id, kit::HWND control);
    void OnSysCommand(kit::UINT code, kit::CPoint pt);
    void OnClose() { Show(0); }

    kit::HWND m_main = nullptr;
    FlowBounds m_bounds;
};

// The one floating window, made, placed and shown on the first call (a
// window destroyed since is made again); `main` is the window its menu acts
// on.
SDlgFlow* GetFlowDlg(kit::HWND main);
// The floating window when there is one, else null; makes none.
SDlgFlow* FindFlowDlg();
