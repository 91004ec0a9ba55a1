// Qt's own file picker, as the kit opens it, on a screen at 100 % (96 DPI)
// and on one at 200 % (192 DPI), each in a run of its own on an offscreen
// screen of that DPI, in a folder with a video and a sub-folder. At 200 %
// its text is twice as large, and so is every part of it: the dialog, the
// look-in box, the side bar and the list's columns, each measured in
// lengths of the dialog's font, are as at 100 %. At both scales the size,
// type and date columns are as wide as their texts. With
// FH_KEEP_PICKER_PNG naming a folder, the pictures of both stay there.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_media.h"

namespace {

using Measures = std::map<std::string, int>;

Measures PickerAt(int dpi, const fhtest::TempDir& dir) {
    const std::string file = dir.File("measures-" + std::to_string(dpi));
    const char* keep = std::getenv("FH_KEEP_PICKER_PNG");
    const std::filesystem::path folder = dir.path() / "clips";
    std::filesystem::create_directories(folder / "Holiday videos");
    std::ofstream(folder / "A long evening by the sea in late summer.mp4", std::ios::binary)
        << std::string(1536 * 1024, 'x');
    std::vector<std::string> args = {FH_PICKER_PROBE_PATH, file, folder.string()};
    if (keep) {
        args.push_back(
            (std::filesystem::path(keep) / ("picker-" + std::to_string(dpi) + ".png")).string());
    }
    // One screen of that DPI, large enough for the dialog at 200 %.
    const std::string screens = dir.File("screen-" + std::to_string(dpi) + ".json");
    std::ofstream(screens) << R"({"screens": [{"name": "only", "x": 0, "y": 0, "width": 2560,)"
                           << R"( "height": 1600, "logicalDpi": )" << dpi
                           << R"(, "logicalBaseDpi": 96, "dpr": 1}]})";
    fhtest::ChildProcess probe(
        args, {.env = {"QT_QPA_PLATFORM=offscreen:configfile=" + screens,
                       "XDG_RUNTIME_DIR=" + dir.path().string(), "HOME=" + dir.path().string()}});
    EXPECT_EQ(probe.WaitExit(std::chrono::seconds(30)), 0) << "the picker probe at " << dpi;
    Measures measures;
    std::ifstream in(file);
    std::string part;
    int length = 0;
    while (in >> part >> length) measures[part] = length;
    return measures;
}

TEST(PickerScale, AtTwoHundredPercentThePickerIsItsHundredPercentLookScaledAsAWhole) {
    fhtest::TempDir dir;
    const Measures at100 = PickerAt(96, dir);
    const Measures at200 = PickerAt(192, dir);
    ASSERT_GT(at100.count("font"), 0u);
    ASSERT_GT(at200.count("font"), 0u);
    EXPECT_EQ(at200.at("font"), 2 * at100.at("font")) << "Qt's fonts follow the screen";
    ASSERT_EQ(at100.size(), at200.size());
    for (const auto& [part, length100] : at100) {
        if (part == "font") continue;
        const double em100 = double(length100) / at100.at("font");
        const double em200 = double(at200.at(part)) / at200.at("font");
        EXPECT_NEAR(em200 / em100, 1.0, 0.1)
            << part << ": " << length100 << " px at 100 %, " << at200.at(part) << " px at 200 %";
    }
    for (const Measures* at : {&at100, &at200}) {
        for (const char* column : {"size-column", "type-column", "date-column"}) {
            ASSERT_GT(at->count(column), 0u);
            EXPECT_GE(at->at(column), at->at(std::string(column) + "-needs"))
                << column << " cut at " << at->at("font") << " px text";
        }
    }
}

}  // namespace
