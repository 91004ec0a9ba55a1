// The file list with one row in every state (pending, queued, running,
// stopped, stopping, done, failed), in the video and in the GIF session.

#include "tests/mainui/filelist/filelist_states.h"
#include "tests/ui_gallery/gallery_panel.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

namespace {

SceneWindows MakeFileList(bool gif, int scale) {
    SceneWindows windows;
    auto panel = MakePanel(760, 660);
    if (!panel) return windows;
    kit::SMCListViewEx* list = filelisttest::CreateFileList(panel->Area());
    if (!list) return windows;
    panel->SetScale(scale);
    // The list lets its adapter go before the rows and their owner do.
    std::shared_ptr<filelisttest::ListSetup> setup(new filelisttest::ListSetup(list),
                                                   [list](filelisttest::ListSetup* gone) {
                                                       list->SetAdapter(nullptr);
                                                       delete gone;
                                                   });
    list->SetAdapter(&setup->Adapter());
    filelisttest::ShowEveryState(*setup, gif);
    windows.keep.push_back(setup);
    windows.host = std::move(panel);
    return windows;
}

}  // namespace

void AddFileListScenes(SceneList& scenes) {
    scenes.AddLayered("filelist", "video", [](int scale) { return MakeFileList(false, scale); });
    scenes.AddLayered("filelist", "gif", [](int scale) { return MakeFileList(true, scale); });
}

}  // namespace uigallery
