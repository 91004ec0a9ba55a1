#pragma once

// Registers "part" and "captionex" with the application's factory.

namespace kit {

class SApplication;

void RegisterPartControls(SApplication& app);

}  // namespace kit
