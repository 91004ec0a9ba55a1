// The result dialogs: every job succeeded; files rejected while adding
// (several reasons, more rows than fit); a batch with failures and
// successes.

#include "tests/mainui/result/result_gallery.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

void AddResultScenes(SceneList& scenes) {
    scenes.Add("allsuccess", "normal", [] { return resultgallery::OpenAllSuccess(); });
    scenes.Add("filterresult", "added", [] {
        return resultgallery::OpenFilterResult(resultgallery::RejectedWhileAdding(), false, 0, 0);
    });
    scenes.Add("filterresult", "batch", [] {
        return resultgallery::OpenFilterResult(resultgallery::BatchFailures(), true, 3, 2);
    });
    scenes.Add("filterresult", "batch-all-failed", [] {
        return resultgallery::OpenFilterResult(resultgallery::BatchFailures(), true, 0, 0);
    });
}

}  // namespace uigallery
