/*
 * Registers the part and caption-extension window classes with the application, so layouts can
 * create them by name.
 */
#include "uiext/part/register_part.h"

#include "kit/app/application.h"
#include "uiext/part/scaption_ex.h"
#include "uiext/part/sctrl_part.h"

namespace kit {

void RegisterPartControls(SApplication& app) {
    app.RegisterWindowClass<SCtrlPart>();
    app.RegisterWindowClass<SCaptionEx>();
}

}  // namespace kit
