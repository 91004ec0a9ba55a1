/*
 * Registers the kit's base window class and its built-in skin classes with the application's class
 * factory, then every basic control.
 */
#include "kit/app/application.h"
#include "kit/registry/register_controls.h"
#include "kit/skin/skin_color.h"
#include "kit/skin/skin_gif.h"
#include "kit/skin/skin_imglist.h"
#include "kit/skin/skin_scrollbar.h"
#include "kit/wnd/swindow.h"

namespace kit {

void SObjectDefaultRegister::RegisterAll(SApplication& app) const {
    app.RegisterWindowClass<SWindow>();
    app.RegisterSkinClass<SSkinImgList>();
    app.RegisterSkinClass<SSkinImgFrame>();
    app.RegisterSkinClass<SSkinColorRect>();
    app.RegisterSkinClass<SSkinScrollbar>();
    app.RegisterSkinClass<SSkinGif>();
    // Registers the single controls and then the panel, edit, combo, list, menu and service
    // groups.
    RegisterBasicControls(app);
}

}  // namespace kit
