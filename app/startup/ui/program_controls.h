#pragma once

// Registers every control the program's layouts use: the kit's own (through
// the application's default registrar) and the program's extensions, in the
// fixed order start-up uses.

namespace kit {
class SApplication;
}

void RegisterProgramControls(kit::SApplication& app);
