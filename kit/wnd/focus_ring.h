#pragma once

// The focus ring: a thin rounded ring in the accent colour, lined inside
// with a light line so that it shows on any face (a blue button too),
// around the focused window or the part of it its IFocusRectSource names,
// drawn over the tree while its container shows focus cues (after keyboard
// use). The ring sits a small gap outside where the ancestors (and the
// window, for a part) leave room for it (plain layout boxes that draw
// nothing do not count), else the same gap inside.

#include "kit/core/color.h"
#include "kit/core/geometry.h"

namespace kit {

class IRenderTarget;
class SWindow;

// A window whose ring goes around a part of it (a list's current row)
// rather than around the whole window.
class IFocusRectSource {
public:
    // In host client coordinates; the window's rectangle for the whole.
    virtual CRect GetFocusRect() const = 0;

protected:
    ~IFocusRectSource() = default;
};

// The UI definition's colour "accent" when it names one, else the kit's
// accent.
COLORREF FocusRingColor();
// The gap between a window and its ring at `scale` (percent).
int FocusRingGap(int scale);
// What the ring around `window` covers, in host client coordinates.
CRect FocusRingRect(const SWindow& window);
// Draws the ring around `window` (a window of the tree being painted).
void DrawFocusRing(IRenderTarget* rt, const SWindow& window);

}  // namespace kit
