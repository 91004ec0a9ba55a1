#pragma once

// Where the floating window sits on the desktop and how it slides at the
// desktop's left and right edges. Pure geometry in desktop pixels; the
// window runs DockStep on its 10 ms timer while the left button is up.
//
//   one 1920-wide monitor, window 178 wide:
//     start x 1920 - 178 - 10 = 1732 (not docked: stays)
//     dragged to 1900, cursor away -> 1905, 1910 (10 px left showing)
//     cursor over it               -> ... 1742 (fully on the desktop)

#include <vector>

inline constexpr int kFlowDockTimer = 3;
inline constexpr int kFlowDockIntervalMs = 10;
inline constexpr int kFlowSlideStep = 5;
inline constexpr int kFlowVisibleWhenHidden = 10;

struct FlowWorkArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct FlowBounds {
    int left = 0;   // smallest of 0 and every work area's left
    int right = 0;  // largest of 0 and every work area's right
};

struct FlowPoint {
    int x = 0;
    int y = 0;

    bool operator==(const FlowPoint&) const = default;
};

FlowBounds FlowDesktopBounds(const std::vector<FlowWorkArea>& workAreas);

// Near the first monitor's top-right corner; (0, 0) without monitors.
FlowPoint FlowStartPosition(const std::vector<FlowWorkArea>& workAreas, int windowWidth);

// The window's next left edge after one tick.
int FlowDockStep(const FlowBounds& bounds, int windowLeft, int windowWidth, bool cursorOver);
