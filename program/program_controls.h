#pragma once

// Registers every control the program's layouts use, in the fixed order of
// start-up: the kit's own (through the application's default registrar),
// then the list view, header, part host and caption, combo and list box
// extensions; then `startWebEngine` runs (the program arranges the web
// engine's start there, so that no web view can be made without it); then
// the web view, image window, icon and star rating controls. Tests leave
// `startWebEngine` empty.

#include <functional>

namespace kit {
class SApplication;
}

void RegisterProgramControls(kit::SApplication& app,
                             const std::function<void()>& startWebEngine = {});
