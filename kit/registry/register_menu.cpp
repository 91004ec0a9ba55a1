/*
 * Registers the single menu view class with the given application.
 */
#include "kit/registry/register_menu.h"

#include "kit/app/application.h"
#include "kit/menu/smenu_ex_popup.h"

namespace kit {

void RegisterMenuControls(SApplication& app) {
    app.RegisterWindowClass<SMenuExView>();
}

}  // namespace kit
