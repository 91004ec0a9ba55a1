/*
 * Registers the message box's button class and then its icon class with the application.
 */
#include "kit/registry/register_svc.h"

#include "kit/app/application.h"
#include "kit/svc/msgbox_parts.h"

namespace kit {

void RegisterSvcControls(SApplication& app) {
    app.RegisterWindowClass<SMsgBoxButton>();
    app.RegisterWindowClass<SMsgBoxIcon>();
}

}  // namespace kit
