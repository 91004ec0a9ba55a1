#pragma once

// The kit's edit controls, registered by their XML names: "richedit"
// (SRichEdit) and "edit" (SEdit).

namespace kit {

class SApplication;

// First registration of a name wins, so a program may register its own
// class under one of these names before.
void RegisterEditControls(SApplication& app);

}  // namespace kit
