// The icon extension at two sizes and the in-place editor.

#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"
#include "tests/uiext/edit/edit_ex_states.h"

namespace uigallery {

void AddEditExScenes(SceneList& scenes) {
    scenes.Add("editex", "states", []() -> std::unique_ptr<kit::SHostWnd> {
        auto panel = MakePanel(180, 96);
        if (!panel) return nullptr;
        uiexttest::BuildEditExStates(panel->Area(), L"ICON_LOGO");
        return panel;
    });
}

}  // namespace uigallery
