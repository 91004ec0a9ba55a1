// The add dialog: a file being analysed part way through the batch, and the
// batch done.

#include "tests/mainui/analysis/analysis_gallery.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

void AddAnalysisScenes(SceneList& scenes) {
    scenes.Add("analyfile", "analysing", [] { return analysisgallery::OpenAnalysing(8, 20); });
    scenes.Add("analyfile", "done", [] { return analysisgallery::OpenDone(20); });
}

}  // namespace uigallery
