// ui_gallery rendered offscreen at 100 % and 200 %: one PNG per window and
// state, each exactly twice as large at 200 %, with every text translated;
// pop-ups drawn over their owners.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <map>
#include <regex>
#include <string>

#include "tests/support/test_media.h"

namespace {

struct Picture {
    std::string file;
    int width = 0;
    int height = 0;
    int untranslated = -1;
};

struct GalleryRun {
    int exitCode = -1;
    std::map<std::string, Picture> pictures;  // by window-state
};

GalleryRun RunGallery(const QStringList& args) {
    GalleryRun run;
    QProcess process;
    process.start(QStringLiteral(FH_UI_GALLERY), args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    static const std::regex kLine(R"(png=(\S+) window=(\S+) size=(\d+)x(\d+) untranslated=(\d+))");
    const std::string output = process.readAllStandardOutput().toStdString();
    for (std::sregex_iterator m(output.begin(), output.end(), kLine), end; m != end; ++m) {
        run.pictures[(*m)[2]] = {(*m)[1], std::stoi((*m)[3]), std::stoi((*m)[4]),
                                 std::stoi((*m)[5])};
    }
    return run;
}

// One run at 100 % and one at 200 % for the tests that look at pictures.
struct GalleryRuns {
    GalleryRuns() {
        normal = RunGallery(
            {"--scale", "100", "--png-dir", QString::fromStdString(normalDir.path().string())});
        // A folder that does not exist yet is made.
        doubled = RunGallery({"--scale", "200", "--png-dir",
                              QString::fromStdString((doubleDir.path() / "new").string())});
    }
    fhtest::TempDir normalDir;
    fhtest::TempDir doubleDir;
    GalleryRun normal;
    GalleryRun doubled;
};

const GalleryRuns& Runs() {
    static const GalleryRuns runs;
    return runs;
}

TEST(UiGalleryTest, EveryWindowAtTwiceTheScaleIsExactlyTwiceTheSize) {
    const GalleryRun& normal = Runs().normal;
    const GalleryRun& doubled = Runs().doubled;
    ASSERT_EQ(normal.exitCode, 0);
    ASSERT_EQ(doubled.exitCode, 0);
    // A scene of each kind of window: plain hosts, hosts with pop-ups over
    // them, pictures.
    for (const char* scene :
         {"globals-normal", "tip-question", "tip-empty", "mask-question", "tooltip-shown",
          "listview-selection", "listview-drag", "comboex-open", "part-caption", "editex-states",
          "imageex-loaded", "star-states", "art-skins1", "art-system"}) {
        EXPECT_TRUE(normal.pictures.count(scene)) << scene;
    }
    ASSERT_EQ(normal.pictures.size(), doubled.pictures.size());

    for (const auto& [scene, small] : normal.pictures) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(doubled.pictures.count(scene));
        const Picture& large = doubled.pictures.at(scene);
        const QImage smallImage(QString::fromStdString(small.file));
        const QImage largeImage(QString::fromStdString(large.file));
        ASSERT_FALSE(smallImage.isNull());
        ASSERT_FALSE(largeImage.isNull());
        EXPECT_EQ(smallImage.width(), small.width);
        EXPECT_EQ(smallImage.height(), small.height);
        EXPECT_GT(small.width, 0);
        EXPECT_EQ(largeImage.width(), 2 * smallImage.width());
        EXPECT_EQ(largeImage.height(), 2 * smallImage.height());
        EXPECT_EQ(small.untranslated, 0);
        EXPECT_EQ(large.untranslated, 0);
    }
}

// Brightness (0 to 255) of a pixel of a scene's picture; -1 without one.
int Lightness(const GalleryRun& run, const std::string& scene, int x, int y) {
    const auto found = run.pictures.find(scene);
    if (found == run.pictures.end()) return -1;
    const QImage image(QString::fromStdString(found->second.file));
    if (image.isNull() || !image.valid(x, y)) return -1;
    return qGray(image.pixel(x, y));
}

TEST(UiGalleryTest, PopUpsAreDrawnOverTheirOwner) {
    const GalleryRun& normal = Runs().normal;
    ASSERT_EQ(normal.exitCode, 0);
    // The mask darkens the owner's white rows around the dialog, which is
    // white in the middle.
    EXPECT_GE(Lightness(normal, "listview-rows", 30, 150), 240);
    const int masked = Lightness(normal, "mask-question", 30, 150);
    EXPECT_GE(masked, 0);
    EXPECT_LT(masked, 200);
    EXPECT_GE(Lightness(normal, "mask-question", 237, 137), 240);
    // The open drop-down's selected row covers the light first row of the
    // check list below the combo.
    const int closed = Lightness(normal, "comboex-closed", 190, 72);
    const int open = Lightness(normal, "comboex-open", 190, 72);
    EXPECT_GE(closed, 200);
    EXPECT_GE(open, 0);
    EXPECT_LT(open, 200);
}

TEST(UiGalleryOptions, RefusesUnknownOptions) {
    EXPECT_EQ(RunGallery({"--scale", "90"}).exitCode, 2);
    EXPECT_EQ(RunGallery({"--png-dir"}).exitCode, 2);
    EXPECT_EQ(RunGallery({"--bogus"}).exitCode, 2);
}

}  // namespace
