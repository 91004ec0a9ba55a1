#pragma once

// The items of the tray icon's menu, worked out from the main window's
// state. The menu resource has no items of its own; these are appended in
// this order, and the exit entry always comes last:
//
//   main window visible -> "隐藏主窗口" (41), else "打开主界面" (42)
//   a floating window exists and is hidden -> "显示悬浮球" (44)
//   always -> "退出程序" (43)
//
// The texts are the source texts; the menu translates them when it opens
// (context "menu_tray" of SMENUEX:menu_tray).

#include <string>
#include <vector>

inline constexpr int kTrayCmdHideMain = 41;
inline constexpr int kTrayCmdShowMain = 42;
inline constexpr int kTrayCmdExit = 43;
inline constexpr int kTrayCmdShowFloating = 44;

struct TrayMenuItem {
    int id = 0;
    std::wstring text;

    bool operator==(const TrayMenuItem&) const = default;
};

struct TrayMenuState {
    bool mainVisible = false;
    bool hasFloating = false;
    bool floatingVisible = false;
};

std::vector<TrayMenuItem> ComposeTrayMenu(const TrayMenuState& state);
