/*
 * Keeps a single floating window in a function-local unique_ptr. GetFlowDlg builds it on demand,
 * and it frees itself when its native window's final message arrives. On init it moves to its
 * start position and starts a timer. Each tick calls DockStep, which asks FlowDockStep for the
 * next left edge unless the left button is held. The menu commands act on the main window given
 * through SetMainWindow, and a system close only hides the window.
 */
#include "mainui/floating/dlg_flow.h"

#include <memory>
#include <vector>

#include "base/system/window_helpers.h"
#include "kit/host/host_backend.h"
#include "kit/menu/smenu_ex.h"
#include "kit/msg/screen_service.h"

using namespace kit;

namespace {

// The owner of the one floating window: GetFlowDlg fills it and OnFinalMessage empties it.
std::unique_ptr<SDlgFlow>& TheFlow() {
    static std::unique_ptr<SDlgFlow> flow;
    return flow;
}

// Each screen's work area, or an empty list when there is no screen service. The dock bounds and
// the start point are computed from this list.
std::vector<FlowWorkArea> WorkAreas() {
    std::vector<FlowWorkArea> areas;
    if (IScreenService* screens = GetScreenService()) {
        for (const ScreenInfo& screen : screens->GetScreens()) {
            const CRect& work = screen.workArea;
            areas.push_back({work.left, work.top, work.right, work.bottom});
        }
    }
    return areas;
}

}  // namespace

void AppendFlowMenuItems(SMenuEx& menu) {
    struct Entry {
        int id;
        const wchar_t* text;
        int icon;
    };
    // Commands 45 to 47 with their texts; the last field is the icon index passed to InsertMenu.
    static constexpr Entry kEntries[] = {
        {kFlowCmdHide, L"隐藏悬浮球", 0},
        {kFlowCmdShowMain, L"打开主界面", 1},
        {kFlowCmdExit, L"退出程序", 2},
    };
    for (const Entry& entry : kEntries) {
        // Position -1 with MF_BYPOSITION appends each item after the loaded menu's own items.
        menu.InsertMenu(static_cast<UINT>(-1), MF_BYPOSITION, static_cast<UINT_PTR>(entry.id),
                        entry.text, entry.icon);
    }
}

SDlgFlow::SDlgFlow() : SDlgBaseWnd(L"LAYOUT:XML_FLOW") {}

SDlgFlow::~SDlgFlow() = default;

void SDlgFlow::OnFinalMessage(HWND hwnd) {
    SDlgBaseWnd::OnFinalMessage(hwnd);
    std::unique_ptr<SDlgFlow>& flow = TheFlow();
    // Only the instance held in the slot frees itself; any other instance is left alone.
    if (flow.get() != this) return;
    // Nothing may touch this object after it.
    const std::unique_ptr<SDlgFlow> self = std::move(flow);
}

void SDlgFlow::Show(int show) {
    if (show != 1) {
        ShowWindow(SW_HIDE);
        return;
    }
    // A tool window: no taskbar button.
    ShowWindow(SW_SHOWNOACTIVATE);
    // HWND_TOPMOST keeps it above normal windows; the flags keep its position, size and owner
    // order.
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
}

BOOL SDlgFlow::OnInitDialog(HWND, LPARAM) {
    // SetMsgHandled(FALSE) lets the chained base dialog handle the init message as well.
    SetMsgHandled(FALSE);
    PlaceOnDesktop();
    return TRUE;
}

void SDlgFlow::PlaceOnDesktop() {
    const std::vector<FlowWorkArea> areas = WorkAreas();
    // Stored for every later DockStep tick.
    m_bounds = FlowDesktopBounds(areas);
    const CRect rect = GetWindowRect();
    const FlowPoint at = FlowStartPosition(areas, rect.Width());
    SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetTimer(kFlowDockTimer, kFlowDockIntervalMs);
}

void SDlgFlow::OnTimer(UINT_PTR id) {
    if (id != kFlowDockTimer) {
        SetMsgHandled(FALSE);
        return;
    }
    DockStep();
}

void SDlgFlow::DockStep() {
    IHostBackend* backend = GetHostBackend();
    // A drag is under way: the user places it.
    if (!backend || backend->IsKeyDown(VK_LBUTTON)) return;
    const CRect rect = GetWindowRect();
    const bool cursorOver = rect.PtInRect(backend->GetCursorPos()) != FALSE;
    const int left = FlowDockStep(m_bounds, rect.left, rect.Width(), cursorOver);
    // Moves only when the step changes the left edge, and keeps the top as it is.
    if (left != rect.left) {
        SetWindowPos(nullptr, left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void SDlgFlow::OnContextMenu(UINT, CPoint pt) {
    SMenuEx menu;
    if (!menu.LoadMenu(L"SMENUEX:XML_MENU_PAGE")) return;
    AppendFlowMenuItems(menu);
    const CPoint at = ClientToScreen(pt);
    menu.TrackPopupMenu(0, at.x, at.y, m_hWnd, GetScale());
}

void SDlgFlow::OnCommand(UINT, int id, HWND) {
    // Without a live main window every command goes on to the base handlers, so a stale handle is
    // never raised or sent a close.
    if (!::kit::IsWindow(m_main)) {
        SetMsgHandled(FALSE);
        return;
    }
    switch (id) {
        case kFlowCmdHide:
            Show(0);
            break;
        case kFlowCmdShowMain:
            ShareCode::RaiseWindow(m_main);
            break;
        case kFlowCmdExit:
            // The main window asks and closes the way its own button does.
            ::kit::PostMessage(m_main, WM_CLOSE, 0, 0);
            break;
        default:
            SetMsgHandled(FALSE);
            break;
    }
}

void SDlgFlow::OnSysCommand(UINT code, CPoint) {
    // The low four bits of a system command are for the system's own use, so they are masked off
    // before the compare with SC_CLOSE.
    if ((code & 0xFFF0) == SC_CLOSE) {
        Show(0);
        return;
    }
    SetMsgHandled(FALSE);
}

SDlgFlow* GetFlowDlg(HWND main) {
    std::unique_ptr<SDlgFlow>& flow = TheFlow();
    // A held object whose native window is gone is dropped, and a new window is made.
    if (flow && !flow->IsWindow()) flow.reset();
    if (!flow) {
        auto made = std::make_unique<SDlgFlow>();
        // On a failed create nothing is stored and null is returned, so the next call tries again.
        if (!made->CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return nullptr;
        // WM_INITDIALOG is sent by hand, so OnInitDialog places the window and starts the dock
        // timer before the first Show.
        made->SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(made->GetHwnd()));
        made->Show(1);
        flow = std::move(made);
    }
    // The main window is set on every call, for a new window and an existing one alike.
    flow->SetMainWindow(main);
    return flow.get();
}

SDlgFlow* FindFlowDlg() {
    std::unique_ptr<SDlgFlow>& flow = TheFlow();
    return flow && flow->IsWindow() ? flow.get() : nullptr;
}
