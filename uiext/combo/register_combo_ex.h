#pragma once

// Registers "comboboxEx" and "listboxEx" with the application's factory.

namespace kit {

class SApplication;

void RegisterComboExControls(SApplication& app);

}  // namespace kit
