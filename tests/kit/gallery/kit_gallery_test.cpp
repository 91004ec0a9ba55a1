// The gallery tool rendered offscreen to PNG files at two scales.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <string>

#include "tests/kit/qt/qt_test_support.h"
#include "tests/support/test_media.h"

namespace {

// Runs the gallery with the arguments; its exit code.
int RunGallery(const QStringList& args) {
    // Runs the gallery tool as a child process, so a crash there cannot take down the test.
    QProcess process;
    process.start(QStringLiteral(FH_KIT_GALLERY), args);
    // Gives up after 60 seconds, kills the process and returns -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        return -1;
    }
    // A crash also yields -1 rather than an exit code.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Writes the PNG into the temporary folder; if rendering failed, the loaded image is null, and the
// test asserts on that.
QImage Render(const fhtest::TempDir& dir, int scale) {
    const std::string file = dir.File("gallery_" + std::to_string(scale) + ".png");
    EXPECT_EQ(
        RunGallery({"--scale", QString::number(scale), "--png", QString::fromStdString(file)}), 0);
    return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32);
}

// Counts only exact colour matches, so anti-aliased edge pixels are left out.
int CountColour(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour ? 1 : 0;
    }
    return count;
}

TEST(KitGalleryTest, RendersEveryScaleToTheSameLayout) {
    fhtest::TempDir dir;
    const QImage normal = Render(dir, 100);
    const QImage doubled = Render(dir, 200);
    ASSERT_FALSE(normal.isNull());
    ASSERT_FALSE(doubled.isNull());
    // A doubled scale must double both sides exactly.
    EXPECT_EQ(doubled.width(), 2 * normal.width());
    EXPECT_EQ(doubled.height(), 2 * normal.height());
    EXPECT_GT(normal.width(), 300);

    // The caption bar over a white page, the swatch 24 dp square (rounded
    // corners cost a few pixels).
    EXPECT_EQ(normal.pixel(2, 2), qRgb(0xF3, 0xF5, 0xF8));
    // The bottom-left probe sits 4 pixels in at scale 100 and 8 pixels in at scale 200, so both
    // land on the same spot of the page.
    EXPECT_EQ(normal.pixel(4, normal.height() - 4), qRgb(255, 255, 255));
    EXPECT_EQ(doubled.pixel(8, doubled.height() - 8), qRgb(255, 255, 255));
    const QRgb accent = qRgb(0xC2, 0x18, 0x5B);
    const int swatch = CountColour(normal, accent);
    // A 24-by-24 swatch has 576 pixels; with integer arithmetic 576 * 8 / 10 = 460, which leaves
    // room for the rounded corners.
    EXPECT_GT(swatch, 24 * 24 * 8 / 10);
    // Doubling each side quadruples the area, so the doubled image should have about 4 * swatch
    // accent pixels, give or take one swatch.
    EXPECT_NEAR(CountColour(doubled, accent), 4 * swatch, swatch);
}

TEST(KitGalleryTest, RefusesUnknownOptions) {
    // The tool accepts only 100, 125, 150 and 200 as scales; the parse failure prints the usage
    // line and exits with 2.
    EXPECT_EQ(RunGallery({"--scale", "90"}), 2);
    EXPECT_EQ(RunGallery({"--bogus"}), 2);
}

}  // namespace
