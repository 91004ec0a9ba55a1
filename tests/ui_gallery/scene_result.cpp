// The result dialogs: every job succeeded (also with the ring after Tab);
// files rejected while adding (several reasons, more rows than fit), and
// with paths too long for their rows; a batch with failures and successes;
// a batch cancelled in part.

#include "tests/mainui/result/result_gallery.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

void AddResultScenes(SceneList& scenes) {
    scenes.Add("allsuccess", "normal", [] { return resultgallery::OpenAllSuccess(); });
    // After Tab: the ring around the button that has the keyboard.
    scenes.Add("allsuccess", "keyboard", [] {
        auto dlg = resultgallery::OpenAllSuccess();
        if (dlg) {
            dlg->SendMessage(kit::WM_KEYDOWN, kit::VK_TAB);
            dlg->SendMessage(kit::WM_KEYUP, kit::VK_TAB);
        }
        return dlg;
    });
    scenes.Add("filterresult", "added", [] {
        return resultgallery::OpenFilterResult(resultgallery::RejectedWhileAdding(), false, 0, 0);
    });
    scenes.Add("filterresult", "long-paths", [] {
        return resultgallery::OpenFilterResult(resultgallery::LongPaths(), false, 0, 0);
    });
    scenes.Add("filterresult", "batch", [] {
        return resultgallery::OpenFilterResult(resultgallery::BatchFailures(), true, 3, 2);
    });
    scenes.Add("filterresult", "batch-all-failed", [] {
        return resultgallery::OpenFilterResult(resultgallery::BatchFailures(), true, 0, 0);
    });
    // Cancelled in part: nothing failed, and with failures.
    scenes.Add("filterresult", "batch-cancelled",
               [] { return resultgallery::OpenCancelledResult({}, 0, 2); });
    scenes.Add("filterresult", "batch-cancelled-failed", [] {
        return resultgallery::OpenCancelledResult(
            {L"Error: The output file could not be created\n/home/ana/Videos/lecture-02.mkv"}, 1,
            2);
    });
}

}  // namespace uigallery
