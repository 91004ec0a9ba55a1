#pragma once

// Where a tooltip popup of a given size goes for a pointer: below it, on
// the monitor that holds most of it there; above it when the room below is
// too small; cut to the larger of the two rooms when it fits in neither, so
// that it never lies under the pointer (the pointer would leave its control
// for the popup, which would hide it at once) and never runs off the
// monitor. Kept on the monitor sideways too, and no wider than it.

#include <vector>

#include "kit/core/geometry.h"
#include "kit/msg/screen_service.h"

namespace kit {

// Its top below the pointer, and its bottom above it.
inline constexpr int kTipBelowPointer = 24;
inline constexpr int kTipAbovePointer = 4;

// The popup's rectangle in screen coordinates; `size` as it is where no
// monitor is known.
CRect PlaceTip(const CSize& size, const CPoint& pointer, const std::vector<ScreenInfo>& screens);

}  // namespace kit
