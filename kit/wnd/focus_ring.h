#pragma once

// The focus ring: a thin rounded ring in the accent colour around the
// focused window, drawn over the tree while its container shows focus cues
// (after keyboard use). The ring sits a small gap outside the window where
// its ancestors leave room for it (plain layout boxes that draw nothing do
// not count), else the same gap inside.

#include "kit/core/color.h"
#include "kit/core/geometry.h"

namespace kit {

class IRenderTarget;
class SWindow;

// The UI definition's colour "accent" when it names one, else the kit's
// accent.
COLORREF FocusRingColor();
// What the ring around `window` covers, in host client coordinates.
CRect FocusRingRect(const SWindow& window);
// Draws the ring around `window` (a window of the tree being painted).
void DrawFocusRing(IRenderTarget* rt, const SWindow& window);

}  // namespace kit
