/*
 * Computes the floating window's desktop span, its start place and one docking move per call, all
 * as plain functions over work-area rectangles. FlowDockStep takes the span from FlowDesktopBounds
 * and moves at most kFlowSlideStep each time, so a caller repeats it to slide the window.
 */
#include "mainui/floating/flow_dock.h"

#include <algorithm>

FlowBounds FlowDesktopBounds(const std::vector<FlowWorkArea>& workAreas) {
    FlowBounds bounds;
    for (const FlowWorkArea& area : workAreas) {
        bounds.left = std::min(bounds.left, area.left);
        bounds.right = std::max(bounds.right, area.right);
    }
    return bounds;
}

FlowPoint FlowStartPosition(const std::vector<FlowWorkArea>& workAreas, int windowWidth) {
    if (workAreas.empty()) return {};
    const FlowWorkArea& first = workAreas.front();
    return {first.right - windowWidth - 10, first.top + 60};
}

namespace {

// One step of at most kFlowSlideStep towards target, snapping onto it.
int SlideTowards(int left, int target) {
    if (left < target) return std::min(left + kFlowSlideStep, target);
    return std::max(left - kFlowSlideStep, target);
}

}  // namespace

int FlowDockStep(const FlowBounds& bounds, int windowLeft, int windowWidth, bool cursorOver) {
    // Counts as docked left within 20 px of the span's left; hidden leaves kFlowVisibleWhenHidden
    // px showing, so a 178-wide window on a span starting at 0 heads for 10 - 178 = -168.
    if (windowLeft < bounds.left + 20) {
        const int target =
            cursorOver ? bounds.left : bounds.left + kFlowVisibleWhenHidden - windowWidth;
        return SlideTowards(windowLeft, target);
    }
    // The right side is tested only when the left rule did not apply; less than 10 px of room to
    // the right counts as docked.
    if (bounds.right - windowWidth - windowLeft < 10) {
        const int target =
            cursorOver ? bounds.right - windowWidth : bounds.right - kFlowVisibleWhenHidden;
        return SlideTowards(windowLeft, target);
    }
    return windowLeft;
}
