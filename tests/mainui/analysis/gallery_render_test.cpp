// The add dialog's gallery states render at its window size at 100 % and at
// twice that at 200 %, with every visible text translated. With
// FH_ANALYSIS_PNG_DIR set the pictures are kept there for a look.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "kit/ctrl/sprogress.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/mainui/analysis/analysis_fixture.h"
#include "tests/mainui/analysis/analysis_gallery.h"
#include "tests/resources/resource_lint.h"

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
    const char* keep = std::getenv("FH_ANALYSIS_PNG_DIR");
    for (const State& s : states) {
        QSize at100;
        for (const int dpi : {96, 192}) {
            SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(dpi));
            UseDpi(dpi);
            std::unique_ptr<SDlgAnalyFile> host = s.open();
            ASSERT_NE(host, nullptr);
            EXPECT_EQ(analysistest::TextOf(*host, L"txt_filenum"), s.counter);
            EXPECT_EQ(analysistest::BarOf(*host), s.bar);
            const QImage image = RenderHost(host->GetHwnd());
            EXPECT_EQ(reslint::CountUntranslated(host->GetRoot()), 0);
            if (dpi == 96) {
                at100 = image.size();
                EXPECT_EQ(at100, QSize(374, 202));
            } else {
                EXPECT_EQ(image.size(), at100 * 2);
            }
            if (keep) {
                SaveHostPng(host->GetHwnd(),
                            (std::filesystem::path(keep) / (std::string("analyfile-") + s.name +
                                                            "-" + std::to_string(dpi) + ".png"))
                                .string());
            }
            host->DestroyWindow();
        }
    }
}

}  // namespace
