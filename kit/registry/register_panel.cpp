/*
 * Registers four classes with the application in a fixed order: the panel, the scroll view, the
 * caption and the GIF player, one RegisterWindowClass call each.
 */
#include "kit/registry/register_panel.h"

#include "kit/app/application.h"
#include "kit/ctrl/scaption.h"
#include "kit/ctrl/sgif_player.h"
#include "kit/panel/spanel.h"
#include "kit/panel/sscroll_view.h"

namespace kit {

void RegisterPanelControls(SApplication& app) {
    app.RegisterWindowClass<SPanel>();
    app.RegisterWindowClass<SScrollView>();
    app.RegisterWindowClass<SCaption>();
    app.RegisterWindowClass<SGifPlayer>();
}

}  // namespace kit
