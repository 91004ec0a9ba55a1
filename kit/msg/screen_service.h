#pragma once

// The screens the windows live on: their rectangles, work areas (the screen
// less panels and docks) and logical DPI. The Qt backend installs the real
// service; tests install fixed screens. Only the UI thread calls it.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kit/core/geometry.h"

namespace kit {

struct ScreenInfo {
    std::wstring name;
    CRect rect;      // screen coordinates
    CRect workArea;  // screen coordinates, inside rect
    int dpi = 96;    // logical dots per inch; 96 is scale 100
    bool primary = false;
};

class IScreenService {
public:
    virtual ~IScreenService() = default;
    // Every screen, the primary one first; empty when there is none.
    virtual std::vector<ScreenInfo> GetScreens() = 0;
    // The screen showing most of the window, else the one nearest to it;
    // false when there is no screen or the handle is no host window.
    virtual bool GetWindowScreen(HWND window, ScreenInfo& screen) = 0;
};

// The screen sharing most area with `rect`, else the one nearest to it
// (MONITOR_DEFAULTTONEAREST); false for an empty list.
inline bool NearestScreen(const std::vector<ScreenInfo>& screens, const CRect& rect,
                          ScreenInfo& out) {
    const ScreenInfo* best = nullptr;
    std::int64_t bestArea = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (const ScreenInfo& screen : screens) {
        const std::int64_t w =
            std::min(rect.right, screen.rect.right) - std::max(rect.left, screen.rect.left);
        const std::int64_t h =
            std::min(rect.bottom, screen.rect.bottom) - std::max(rect.top, screen.rect.top);
        const std::int64_t area = (w > 0 && h > 0) ? w * h : 0;
        // Gap between the rectangles along each axis (0 when they overlap).
        const std::int64_t dx = std::max<std::int64_t>(
            {0, screen.rect.left - rect.right, rect.left - screen.rect.right});
        const std::int64_t dy = std::max<std::int64_t>(
            {0, screen.rect.top - rect.bottom, rect.top - screen.rect.bottom});
        const std::int64_t distance = dx * dx + dy * dy;
        if (area > bestArea || (bestArea == 0 && area == 0 && distance < bestDistance)) {
            best = &screen;
            bestArea = area;
            bestDistance = distance;
        }
    }
    if (!best) {
        return false;
    }
    out = *best;
    return true;
}

namespace detail {
inline IScreenService*& ScreenServiceSlot() {
    static IScreenService* service = nullptr;
    return service;
}
}  // namespace detail

// Installs the service (null removes it) and returns the previous one; the
// caller keeps it alive while it is installed.
inline IScreenService* SetScreenService(IScreenService* service) {
    IScreenService* previous = detail::ScreenServiceSlot();
    detail::ScreenServiceSlot() = service;
    return previous;
}

// The installed service, or null.
inline IScreenService* GetScreenService() {
    return detail::ScreenServiceSlot();
}

}  // namespace kit
