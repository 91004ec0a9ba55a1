/*
 * Gathers each window's scene-adding function into one X-macro list, then uses that list twice: to
 * declare every function and to call them in list order on one SceneList. The list order is the
 * order in which scenes are added, so the gallery goes through the windows in that order. It also
 * counts the untranslated texts under a host's root.
 */
#include "tests/resources/resource_lint.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

// One line per window, in gallery order: the function that adds its scenes
// (defined in its scene_<window>.cpp).
#define UI_GALLERY_WINDOWS(X) \
    X(AddGlobalScenes)        \
    X(AddTipScenes)           \
    X(AddListViewScenes)      \
    X(AddComboExScenes)       \
    X(AddPartScenes)          \
    X(AddEditExScenes)        \
    X(AddImageExScenes)       \
    X(AddStarScenes)          \
    X(AddArtScenes)           \
    X(AddSettingsScenes)      \
    X(AddBarScenes)           \
    X(AddMainScenes)          \
    X(AddWebDialogScenes)     \
    X(AddResultScenes)        \
    X(AddFileListScenes)      \
    X(AddAnalysisScenes)      \
    X(AddInviteScenes)        \
    X(AddTrayScenes)          \
    X(AddFloatingScenes)      \
    X(AddTipBoxScenes)

// Expands to one declaration per listed function, because each is defined in its own scene file
// and this file includes no header for them.
#define UI_GALLERY_DECLARE(add) void add(SceneList& scenes);
UI_GALLERY_WINDOWS(UI_GALLERY_DECLARE)
#undef UI_GALLERY_DECLARE

void AddAllScenes(SceneList& scenes) {
#define UI_GALLERY_ADD(add) add(scenes);
    UI_GALLERY_WINDOWS(UI_GALLERY_ADD)
#undef UI_GALLERY_ADD
}

// Hands the host's root window to the resource lint, which does the counting.
int CountUntranslated(const kit::SHostWnd& host) {
    return reslint::CountUntranslated(host.GetRoot());
}

}  // namespace uigallery
