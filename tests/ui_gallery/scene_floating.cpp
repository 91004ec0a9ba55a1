// The floating window, and its menu as a right click opens it.

#include "kit/app/application.h"
#include "kit/menu/smenu_ex_popup.h"
#include "kit/registry/register_menu.h"
#include "mainui/floating/dlg_flow.h"
#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

namespace {

// Creates the floating dialog as a popup with no parent and zero position and size; if CreateEx
// fails the scene gets null instead of a window.
std::unique_ptr<kit::SHostWnd> FlowWindow() {
    auto flow = std::make_unique<SDlgFlow>();
    if (!flow->CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0))
        return nullptr;
    return flow;
}

std::unique_ptr<kit::SHostWnd> FlowMenu() {
    // Menu controls are registered only when an application singleton exists, before the menuview
    // tag below is parsed.
    if (kit::SApplication* app = kit::SApplication::getSingletonPtr())
        kit::RegisterMenuControls(*app);
    std::unique_ptr<GalleryPanel> panel = MakePanel(240, 170);
    if (!panel) return nullptr;
    kit::SWindow* view = panel->Area()->CreateChildrenFromXml(
        L"<menuview pos=\"20,15\" size=\"-1,-1\" menu=\"SMENUEX:XML_MENU_PAGE\"/>");
    // The cast takes the created child to be the menu view the XML names; a failed creation leaves
    // it null and the scene null.
    auto* menu = view ? static_cast<kit::SMenuExView*>(view) : nullptr;
    if (!menu || !menu->GetMenu()) return nullptr;
    // The flow items go after those loaded from the menu resource. Row 1 is highlighted to show
    // the hover look, and relayout lets the view take in the added rows.
    AppendFlowMenuItems(*menu->GetMenu());
    menu->SetHighlight(1);
    menu->RequestRelayout();
    return panel;
}

}  // namespace

void AddFloatingScenes(SceneList& scenes) {
    scenes.Add("flow", "normal", [] { return FlowWindow(); });
    scenes.Add("flow", "menu", [] { return FlowMenu(); });
}

}  // namespace uigallery
