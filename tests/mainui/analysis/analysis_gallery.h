#pragma once

// The add dialog in its typical states, created (not shown) and initialised
// the way DoModal initialises them, for the tests and for ui_gallery. Its
// worker runs on made-up paths whose analysis waits until the state is
// reached; destroying the dialog lets it finish. The application, the
// program's resources, the translation and the global definitions must be
// in place.

#include <memory>

#include "mainui/analysis/dlg_analy_file.h"

namespace analysisgallery {

// Path `at` of `count` is being analysed, the ones before it are done.
std::unique_ptr<SDlgAnalyFile> OpenAnalysing(int at, int count);
// Every path is done: the last one's name and number, the bar full.
std::unique_ptr<SDlgAnalyFile> OpenDone(int count);

}  // namespace analysisgallery
