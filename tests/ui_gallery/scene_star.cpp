// The star rating: all five chosen, three of five, and one without skins.

#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"
#include "tests/uiext/star/star_states.h"

namespace uigallery {

void AddStarScenes(SceneList& scenes) {
    scenes.Add("star", "states", []() -> std::unique_ptr<kit::SHostWnd> {
        auto panel = MakePanel(160, 100);
        if (!panel) return nullptr;
        uiexttest::BuildStarStates(panel->Area(), L"gs_star1", L"gs_star2");
        return panel;
    });
}

}  // namespace uigallery
