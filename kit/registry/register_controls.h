#pragma once

// Every control of the kit, registered by its XML name: the basic controls
// here and those of the panel, edit, list, combo, menu and service areas.

namespace kit {

class SApplication;

// First registration of a name wins, so a program may register its own
// class under one of these names before the application is created.
void RegisterBasicControls(SApplication& app);

}  // namespace kit
