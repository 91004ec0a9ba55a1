#pragma once

// Registers the menus' window class ("menuview", the view of one open menu
// level) with the application, so that UI definitions can give it default
// attributes and code can ask IsClass.

namespace kit {

class SApplication;

void RegisterMenuControls(SApplication& app);

}  // namespace kit
