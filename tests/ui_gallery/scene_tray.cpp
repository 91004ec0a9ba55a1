// The tray icon's menu as it opens: with the main window shown and a hidden
// floating window, and with the main window hidden.

#include "kit/app/application.h"
#include "kit/menu/smenu_ex_popup.h"
#include "kit/registry/register_menu.h"
#include "mainui/tray/shell_notify_icon.h"
#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

namespace {

std::unique_ptr<kit::SHostWnd> TrayMenu(const TrayMenuState& state, int highlight) {
    if (kit::SApplication* app = kit::SApplication::getSingletonPtr())
        kit::RegisterMenuControls(*app);
    std::unique_ptr<GalleryPanel> panel = MakePanel(200, 150);
    if (!panel) return nullptr;
    kit::SWindow* view = panel->Area()->CreateChildrenFromXml(
        L"<menuview pos=\"20,15\" size=\"-1,-1\" menu=\"SMENUEX:menu_tray\"/>");
    auto* menu = view ? static_cast<kit::SMenuExView*>(view) : nullptr;
    if (!menu || !menu->GetMenu()) return nullptr;
    AppendTrayMenuItems(*menu->GetMenu(), state);
    menu->SetHighlight(highlight);
    menu->RequestRelayout();
    return panel;
}

}  // namespace

void AddTrayScenes(SceneList& scenes) {
    scenes.Add("tray", "menu-main-shown",
               [] { return TrayMenu({.mainVisible = true, .hasFloating = true}, 0); });
    scenes.Add("tray", "menu-main-hidden", [] { return TrayMenu({}, 1); });
}

}  // namespace uigallery
