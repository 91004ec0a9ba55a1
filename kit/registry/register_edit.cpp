/*
 * Registers the rich edit control and then the plain edit control with the application.
 */
#include "kit/registry/register_edit.h"

#include "kit/app/application.h"
#include "kit/edit/sedit.h"
#include "kit/edit/srich_edit.h"

namespace kit {

void RegisterEditControls(SApplication& app) {
    app.RegisterWindowClass<SRichEdit>();
    app.RegisterWindowClass<SEdit>();
}

}  // namespace kit
