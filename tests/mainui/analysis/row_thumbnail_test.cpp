// Row thumbnails cut from the first picture of real media, at the row's
// height: higher pictures shrink in proportion, lower ones stay as they are
// (they used to be dropped), unreadable sources give an empty picture.

#include "mainui/analysis/row_thumbnail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/qt/qt_backend.h"
#include "mainui/analysis/analy_texts.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

using namespace kit;

std::string Still(const fhtest::TempDir& dir, int width, int height) {
    const std::string path =
        dir.File("still_" + std::to_string(width) + "x" + std::to_string(height) + ".mp4");
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
        std::to_string(height) +
        ":rate=1:duration=1 -frames:v 1 -c:v libx264 -preset ultrafast "
        "-pix_fmt yuv420p '" +
        path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
}

TEST(RowThumbnail, FirstPictureAtTheRowsHeight) {
    fhtest::TempDir dir;
    struct Case {
        std::string source;
        int width;
        int height;
    };
    const Case cases[] = {
        {Still(dir, 1920, 1080), 195, 110},
        {fhtest::MediaPath("row_160x120_30fps.mp4"), 146, 110},
        {Still(dir, 160, 110), 160, 110},
        {Still(dir, 160, 90), 160, 90},
        {fhtest::MediaPath("animated.gif"), 146, 110},
        {fhtest::MediaPath("row_random_bytes.mp4"), 0, 0},
        {fhtest::MediaPath("row_audio_only.m4a"), 0, 0},
    };
    IRenderFactory* factory = kit::qt::QtBackend::Current()->RenderFactory();
    const std::wstring folder = platform::Utf8ToWide(dir.File("thumbs")) + L"/";
    std::filesystem::create_directories(dir.File("thumbs"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const SAutoRefPtr<IBitmap> picture =
            MakeThumbnail(factory, folder, platform::Utf8ToWide(c.source));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Width(), c.width);
        EXPECT_EQ(picture->Height(), c.height);
    }
    // The PNGs were only a step on the way.
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("thumbs")));
}

// PNG names go on counting, across batches too.
TEST(RowThumbnail, PngNamesNeverRepeat) {
    const std::wstring first = NextThumbnailPng(L"/t/");
    const std::wstring second = NextThumbnailPng(L"/t/");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(L"/t/", 0), 0u);
    EXPECT_EQ(second.substr(second.size() - 4), L".png");
}

// The overall percent adds the share of the file being done to the share of
// the files done; a conversion that reports no total adds nothing.
TEST(AnalyPercent, AddsTheFileBeingDoneToTheFilesDone) {
    struct Case {
        int current;
        int total;
        int processed;
        size_t count;
        int percent;
    };
    const Case cases[] = {
        {50, 100, 2, 4, 62},  // the third of four at half
        {0, 100, 3, 4, 75},  {100, 100, 3, 4, 100}, {7, 0, 1, 2, 50},
        {7, -3, 1, 2, 50},   {50, 100, 0, 0, 0},    {2, 3, 0, 1, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << "/" << c.total << " after " << c.processed
                                        << " of " << c.count);
        EXPECT_EQ(AnalyPercent(AnalyFilePercent(c.current, c.total), c.processed, c.count),
                  c.percent);
    }
}

}  // namespace
