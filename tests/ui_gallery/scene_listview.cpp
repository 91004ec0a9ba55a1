// The multi-selection list view with its header: rows, a selection made
// with Ctrl, a box being drawn, rows being dragged to a new place. The
// gestures run at the scale: a box or a drag in progress keeps its pixels.

#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"
#include "tests/uiext/list/mclist_gallery.h"

namespace uigallery {

namespace {

SceneWindows MakeList(mclisttest::McListState state, int scale) {
    SceneWindows windows;
    auto panel = MakePanel(300, 200);
    if (!panel) return windows;
    kit::SMCListViewEx* list = mclisttest::CreateSampleMcList(panel->Area());
    if (!list) return windows;
    panel->SetScale(scale);
    mclisttest::ShowMcListState(list, state);
    windows.host = std::move(panel);
    return windows;
}

}  // namespace

void AddListViewScenes(SceneList& scenes) {
    using mclisttest::McListState;
    for (const McListState state :
         {McListState::Rows, McListState::Selection, McListState::Box, McListState::Drag}) {
        scenes.AddLayered("listview", mclisttest::McListStateName(state),
                          [state](int scale) { return MakeList(state, scale); });
    }
}

}  // namespace uigallery
