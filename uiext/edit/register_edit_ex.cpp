/*
 * Makes SCtrlIConEx creatable from layouts through the application's window class factory.
 */
#include "uiext/edit/register_edit_ex.h"

#include "kit/app/application.h"
#include "uiext/edit/sctrl_icon_ex.h"

namespace kit {

void RegisterIconExControl(SApplication& app) {
    app.RegisterWindowClass<SCtrlIConEx>();
}

}  // namespace kit
