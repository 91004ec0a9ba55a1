#pragma once

// The result dialogs in their typical states, created (not shown) and
// initialised the way DoModal initialises them, for the tests and for
// ui_gallery. The application, the program's resources, the translation
// and the global definitions must be in place.

#include <memory>
#include <string>
#include <vector>

#include "mainui/result/dlg_all_success.h"
#include "mainui/result/dlg_filter_result.h"

namespace resultgallery {

std::unique_ptr<SDlgAllSuccess> OpenAllSuccess();
std::unique_ptr<SDlgFilterResult> OpenFilterResult(std::vector<std::wstring> messages,
                                                   bool exportFlag, int failed, int succeeded);
// The box of a batch the user cancelled in part.
std::unique_ptr<SDlgFilterResult> OpenCancelledResult(std::vector<std::wstring> messages,
                                                      int failed, int succeeded);

// What the file-adding dialog rejects from a dropped folder: four reasons,
// one of them with many paths, more rows than the list shows at once.
std::vector<std::wstring> RejectedWhileAdding();
// Paths too long for a row: one a little too long, one whose file name
// alone is too long, and one deeper than any file system takes.
std::vector<std::wstring> LongPaths();
// The failures of a batch as the job manager reports them (one reason
// still in the source language, which the list translates).
std::vector<std::wstring> BatchFailures();

}  // namespace resultgallery
