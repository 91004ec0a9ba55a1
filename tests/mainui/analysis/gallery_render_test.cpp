// The add dialog's gallery states render at its window size at 100 % and at
// twice that at 200 %, with every visible text translated. With
// FH_ANALYSIS_PNG_DIR set the pictures are kept there for a look.

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "kit/ctrl/sprogress.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/mainui/analysis/analysis_fixture.h"
#include "tests/mainui/analysis/analysis_gallery.h"
#include "tests/mainui/render_check.h"

namespace {

using namespace kit;
using namespace kittest::qt;

using AnalysisGallery = analysistest::AnalysisDialog;

TEST_F(AnalysisGallery, StatesRenderTranslatedAtTwiceTheSizeAt200) {
    struct State {
        const char* name;
        std::function<std::unique_ptr<SDlgAnalyFile>()> open;
        std::wstring counter;
        int bar;
    };
    const State states[] = {
        {"analysing", [] { return analysisgallery::OpenAnalysing(8, 20); }, L"08/20", 35},
        {"done", [] { return analysisgallery::OpenDone(20); }, L"20/20", 100},
    };
    for (const State& s : states) {
        mainuitest::CheckRendersAtBothScales<SDlgAnalyFile>(
            std::string("analyfile-") + s.name, s.open, [this](int dpi) { UseDpi(dpi); },
            "FH_ANALYSIS_PNG_DIR",
            [&s](SDlgAnalyFile& dialog, const QImage& image, int dpi) {
                EXPECT_EQ(analysistest::TextOf(dialog, L"txt_filenum"), s.counter);
                EXPECT_EQ(analysistest::BarOf(dialog), s.bar);
                if (dpi == 96) {
                    EXPECT_EQ(image.size(), QSize(374, 202));
                }
            });
    }
}

}  // namespace
