/*
 * Builds the menu items purely from the window states, so the choice is testable without a menu.
 */
#include "mainui/tray/tray_menu.h"

std::vector<TrayMenuItem> ComposeTrayMenu(const TrayMenuState& state) {
    std::vector<TrayMenuItem> items;
    if (state.mainVisible)
        items.push_back({kTrayCmdHideMain, L"隐藏主窗口"});
    else
        items.push_back({kTrayCmdShowMain, L"打开主界面"});
    if (state.hasFloating && !state.floatingVisible)
        items.push_back({kTrayCmdShowFloating, L"显示悬浮球"});
    items.push_back({kTrayCmdExit, L"退出程序"});
    return items;
}
