#pragma once

namespace kit {

class SApplication;

// Registers "div" (SPanel), "scrollview" (SScrollView), "caption"
// (SCaption) and "gifplayer" (SGifPlayer).
void RegisterPanelControls(SApplication& app);

}  // namespace kit
