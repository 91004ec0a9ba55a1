#include "uiext/tooltip/tip_placement.h"

#include <algorithm>

namespace kit {

CRect PlaceTip(const CSize& size, const CPoint& pointer, const std::vector<ScreenInfo>& screens) {
    CRect rect(CPoint(pointer.x, pointer.y + kTipBelowPointer), size);
    ScreenInfo monitor;
    if (!NearestScreen(screens, rect, monitor)) return rect;
    const CRect& edge = monitor.rect;
    const int width = std::min(size.cx, edge.Width());
    int height = std::min(size.cy, edge.Height());
    const int roomBelow = edge.bottom - (pointer.y + kTipBelowPointer);
    const int roomAbove = pointer.y - kTipAbovePointer - edge.top;
    int top = rect.top;
    // Only a pointer on this monitor has rooms to weigh; a popup it lies
    // above or below is merely brought onto it.
    if (edge.PtInRect(pointer) && height > roomBelow) {
        if (height <= roomAbove || roomAbove > roomBelow) {
            height = std::clamp(roomAbove, 0, height);
            top = pointer.y - kTipAbovePointer - height;
        } else {
            height = std::max(roomBelow, 0);
        }
    }
    rect = CRect(CPoint(pointer.x, top), CSize(width, height));
    // A tip left of, right of, above or below the monitor comes onto it.
    if (rect.right > edge.right) rect.OffsetRect(edge.right - rect.right, 0);
    if (rect.left < edge.left) rect.OffsetRect(edge.left - rect.left, 0);
    if (rect.bottom > edge.bottom) rect.OffsetRect(0, edge.bottom - rect.bottom);
    if (rect.top < edge.top) rect.OffsetRect(0, edge.top - rect.top);
    return rect;
}

}  // namespace kit
