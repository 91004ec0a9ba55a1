#pragma once

// Registers "iconex" with the application's factory ("edit2" stays
// unregistered, as the program has it).

namespace kit {

class SApplication;

void RegisterIconExControl(SApplication& app);

}  // namespace kit
