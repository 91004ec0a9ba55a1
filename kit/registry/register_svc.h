#pragma once

namespace kit {

class SApplication;

// Registers the message box's window classes ("msgboxbtn", "msgboxicon").
// The message box registers them itself when first shown.
void RegisterSvcControls(SApplication& app);

}  // namespace kit
