#pragma once

// The kit's basic controls, registered by their XML names.

namespace kit {

class SApplication;

// First registration of a name wins, so a program may register its own
// class under one of these names before the application is created.
void RegisterBasicControls(SApplication& app);

}  // namespace kit
