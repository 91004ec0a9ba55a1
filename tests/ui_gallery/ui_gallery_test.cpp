// ui_gallery rendered offscreen at 100 % and 200 %: one PNG per window and
// state, each exactly twice as large at 200 %, with every text translated.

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
        run.pictures[(*m)[2]] = {(*m)[1], std::stoi((*m)[3]), std::stoi((*m)[4]), std::stoi((*m)[5])};
    }
    return run;
}

TEST(UiGalleryTest, EveryWindowAtTwiceTheScaleIsExactlyTwiceTheSize) {
    fhtest::TempDir normalDir;
    fhtest::TempDir doubleDir;
    const GalleryRun normal =
        RunGallery({"--scale", "100", "--png-dir", QString::fromStdString(normalDir.path().string())});
    // A folder that does not exist yet is made.
    const GalleryRun doubled = RunGallery(
        {"--scale", "200", "--png-dir", QString::fromStdString((doubleDir.path() / "new").string())});
    ASSERT_EQ(normal.exitCode, 0);
    ASSERT_EQ(doubled.exitCode, 0);
    ASSERT_FALSE(normal.pictures.empty());
    EXPECT_TRUE(normal.pictures.count("globals-normal"));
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

TEST(UiGalleryTest, RefusesUnknownOptions) {
    EXPECT_EQ(RunGallery({"--scale", "90"}).exitCode, 2);
    EXPECT_EQ(RunGallery({"--png-dir"}).exitCode, 2);
    EXPECT_EQ(RunGallery({"--bogus"}).exitCode, 2);
}

}  // namespace
