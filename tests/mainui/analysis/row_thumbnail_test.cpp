// Row thumbnails from the first picture of real media, at the row's
// height: higher pictures shrink in proportion, lower ones stay as they are
// (they used to be dropped), unreadable sources give an empty picture. The
// picture is turned and shaped as it is displayed.

#include "mainui/analysis/row_thumbnail.h"

#include <gtest/gtest.h>

#include <cstdint>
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const SAutoRefPtr<IBitmap> picture = MakeThumbnail(factory, platform::Utf8ToWide(c.source));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->Width(), c.width);
        EXPECT_EQ(picture->Height(), c.height);
    }
}

// A 640 x 360 picture, red with a blue top-left quarter, so every turn and
// mirror shows; `rotate` goes into the display matrix, `sar` widens pixels.
std::string Quartered(const fhtest::TempDir& dir, int rotate, const std::string& sar) {
    const std::string name = "quartered_" + std::to_string(rotate) + "_" + sar.substr(0, 1);
    const std::string coded = dir.File(name + "_coded.mp4");
    const std::string path = dir.File(name + ".mp4");
    const std::string encode =
        "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=red:s=640x360:r=5:d=1,"
        "drawbox=x=0:y=0:w=320:h=180:color=blue:t=fill,setsar=" +
        sar + "' -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + coded + "'";
    const std::string tag = "ffmpeg -nostdin -v error -y -i '" + coded +
                            "' -c copy -metadata:s:v:0 rotate=" + std::to_string(rotate) + " '" +
                            path + "'";
    EXPECT_EQ(std::system(encode.c_str()), 0);
    EXPECT_EQ(std::system(tag.c_str()), 0);
    return path;
}

// The colour at a share of the width and height: 'b' blue, 'r' red, '?'.
char ColourAt(const IBitmap& picture, double across, double down) {
    const auto* pixels = static_cast<const uint32_t*>(picture.GetPixelBits());
    const int x = static_cast<int>(across * picture.Width());
    const int y = static_cast<int>(down * picture.Height());
    const uint32_t pixel = pixels[static_cast<size_t>(y) * picture.Width() + x];
    const int red = static_cast<int>((pixel >> 16) & 0xFF);
    const int blue = static_cast<int>(pixel & 0xFF);
    if (blue > 200 && red < 60) return 'b';
    if (red > 200 && blue < 60) return 'r';
    return '?';
}

// Turned by the display matrix (a "rotate=90" tag turns it a quarter
// counter-clockwise, as the one-frame cut did) and widened by the pixel shape: the size and the
// place of the blue quarter show both.
TEST(RowThumbnail, SameAsTheOneFrameCut) {
    fhtest::TempDir dir;
    struct Case {
        int rotate;
        std::string sar;
        int width;
        int height;
        std::string blueCorner;  // top-left, top-right, bottom-right, bottom-left
    };
    const Case cases[] = {
        {0, "1", 195, 110, "brrr"},  {90, "1", 61, 110, "rrrb"}, {180, "1", 195, 110, "rrbr"},
        {270, "1", 61, 110, "rbrr"}, {0, "2", 391, 110, "brrr"},
    };
    IRenderFactory* factory = kit::qt::QtBackend::Current()->RenderFactory();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotate " << c.rotate << " sar " << c.sar);
        const std::string source = Quartered(dir, c.rotate, c.sar);
        const SAutoRefPtr<IBitmap> picture = MakeThumbnail(factory, platform::Utf8ToWide(source));
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->Width(), c.width);
        ASSERT_EQ(picture->Height(), c.height);
        const std::string corners = {ColourAt(*picture, 0.1, 0.1), ColourAt(*picture, 0.9, 0.1),
                                     ColourAt(*picture, 0.9, 0.9), ColourAt(*picture, 0.1, 0.9)};
        EXPECT_EQ(corners, c.blueCorner);
    }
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
