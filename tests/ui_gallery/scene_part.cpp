// A part filled from its layout resource: a title bar with the logo, the
// title and the close button.

#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"
#include "tests/uiext/part/part_states.h"

namespace uigallery {

void AddPartScenes(SceneList& scenes) {
    scenes.Add("part", "caption", []() -> std::unique_ptr<kit::SHostWnd> {
        auto panel = MakePanel(360, 40);
        if (!panel || !uiexttest::BuildPartStates(panel->Area(), L"LAYOUT:XML_GALLERY_PART")) {
            return nullptr;
        }
        return panel;
    });
}

}  // namespace uigallery
