#pragma once

// Whether the screen blends translucent windows with what lies under them.
// An X screen does so only while a compositing manager runs (the owner of
// the selection _NET_WM_CM_S<screen>); without one it shows a translucent
// window's colour values as they are, so transparent turns black. Other
// platforms (Wayland, offscreen) always blend.
//
// Asked afresh each time: compositors come and go while the program runs.

#include <optional>

namespace kit::qt {

bool ScreenComposites();

// Tests put in an answer of their own (nullopt: ask the window system).
void SetScreenCompositesForTest(std::optional<bool> answer);

}  // namespace kit::qt
