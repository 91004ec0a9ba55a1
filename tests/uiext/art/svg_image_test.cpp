// Vector pictures on the Qt backend: SVG bytes decode at the size the
// document asks for, scale by being drawn afresh, and skins made of them
// give every scale whole, exact state cells and margins.

#include "kit/qt/svg_image.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit/gfx/render_factory.h"
#include "kit/qt/qt_backend.h"
#include "kit/qt/qt_bitmap.h"
#include "kit/skin/skin_gif.h"
#include "kit/skin/skin_imglist.h"

namespace arttest {
namespace {

using namespace kit;

// Three states of 10 x 6 side by side: red, green, blue.
const char kStrip[] =
    R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="30" height="6" viewBox="0 0 30 6">
<rect x="0" y="0" width="10" height="6" fill="#FF0000"/>
<rect x="10" y="0" width="10" height="6" fill="#00FF00"/>
<rect x="20" y="0" width="10" height="6" fill="#0000FF"/>
</svg>)";

// The same states stacked.
const char kStack[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="18">
<rect x="0" y="0" width="10" height="6" fill="#FF0000"/>
<rect x="0" y="6" width="10" height="6" fill="#00FF00"/>
<rect x="0" y="12" width="10" height="6" fill="#0000FF"/>
</svg>)";

// A nine-grid of 8 x 8: a red border 2 pixels wide round blue.
const char kFrame[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">
<rect width="8" height="8" fill="#FF0000"/><rect x="2" y="2" width="4" height="4" fill="#0000FF"/>
</svg>)";

SAutoRefPtr<qt::QtBitmap> Decode(const char* text) {
    auto bitmap = SAutoRefPtr<qt::QtBitmap>::Adopt(new qt::QtBitmap());
    bitmap->LoadFromMemory(text, std::strlen(text));
    return bitmap;
}

QColor Pixel(const QImage& image, int x, int y) {
    return image.convertToFormat(QImage::Format_ARGB32).pixelColor(x, y);
}

// Straight-alpha pixels of a skin state drawn into a rectangle of `size`.
QImage Draw(const ISkinObj* skin, int state, CSize size) {
    IRenderFactory* factory = qt::QtBackend::Current()->RenderFactory();
    SAutoRefPtr<IRenderTarget> rt = factory->CreateRenderTarget(size.cx, size.cy);
    skin->DrawByState(rt, CRect(0, 0, size.cx, size.cy), state);
    return qt::ImageOf(rt->GetBitmap()).convertToFormat(QImage::Format_ARGB32);
}

// Every pixel of the image is `colour`, opaque.
bool Solid(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != colour) return false;
        }
    }
    return !image.isNull();
}

TEST(SvgImage, RecognisedByItsBytesAndDecodedAtItsOwnSize) {
    EXPECT_TRUE(qt::LooksLikeSvg(kStrip, sizeof(kStrip) - 1));
    EXPECT_TRUE(qt::LooksLikeSvg(kFrame, sizeof(kFrame) - 1));
    const std::string withMark = "\xEF\xBB\xBF  \n<!-- art -->" + std::string(kFrame);
    EXPECT_TRUE(qt::LooksLikeSvg(withMark.data(), withMark.size()));
    for (const std::string& other : {std::string("\x89PNG\r\n\x1a\n"), std::string("<html></html>"),
                                     std::string("GIF89a"), std::string()}) {
        EXPECT_FALSE(qt::LooksLikeSvg(other.data(), other.size())) << other;
    }

    auto strip = Decode(kStrip);
    ASSERT_EQ(strip->Size(), CSize(30, 6));
    EXPECT_TRUE(strip->IsScalable());
    EXPECT_EQ(Pixel(strip->Image(), 5, 3), QColor(255, 0, 0));
    EXPECT_EQ(Pixel(strip->Image(), 15, 3), QColor(0, 255, 0));
    EXPECT_EQ(Pixel(strip->Image(), 25, 3), QColor(0, 0, 255));

    // A broken document is an undecodable image: empty, and not scalable.
    const char broken[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\"><rect";
    auto bad = Decode(broken);
    EXPECT_TRUE(bad->IsEmpty());
    EXPECT_FALSE(bad->IsScalable());

    // A document asking for 60000 x 60000 pixels (14 GB) is refused, not
    // allocated; so is scaling a small one that far.
    const char huge[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="60000" height="60000">
<rect width="10" height="10"/></svg>)";
    auto big = Decode(huge);
    EXPECT_TRUE(big->IsEmpty());
    EXPECT_EQ(big->LoadFromMemory(huge, sizeof(huge) - 1), E_FAIL);
    EXPECT_TRUE(Decode(kFrame)->Scale(60000, 60000, FilterLevel::High)->IsEmpty());
}

TEST(SvgImage, ScalesByDrawingAfreshUntilItsPixelsAreWritten) {
    auto strip = Decode(kStrip);
    // 20 pixels per state: resampling 10 pixels would blur the boundary,
    // drawing afresh keeps it on a pixel edge.
    SAutoRefPtr<IBitmap> wide = strip->Scale(60, 12, FilterLevel::Low);
    ASSERT_EQ(wide->Size(), CSize(60, 12));
    EXPECT_TRUE(wide->IsScalable());
    const QImage pixels = qt::ImageOf(wide);
    EXPECT_EQ(Pixel(pixels, 19, 6), QColor(255, 0, 0));
    EXPECT_EQ(Pixel(pixels, 20, 6), QColor(0, 255, 0));

    // Written pixels are no longer what the document draws.
    strip->LockPixelBits();
    strip->UnlockPixelBits(nullptr);
    EXPECT_FALSE(strip->IsScalable());
    auto other = Decode(kStrip);
    other->Init(2, 2, nullptr);
    EXPECT_FALSE(other->IsScalable());
}

TEST(SvgImage, ImageListStatesAreWholeCellsAtEveryScale) {
    const std::vector<QColor> colours{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (const bool vertical : {false, true}) {
        auto source = SAutoRefPtr<SSkinImgList>::Adopt(new SSkinImgList());
        source->SetName(L"strip");
        source->SetStates(3);
        source->SetVertical(vertical);
        source->SetImage(Decode(vertical ? kStack : kStrip));
        struct Case {
            int scale;
            CSize size;  // of one state
        };
        for (const Case& c : {Case{100, {10, 6}}, Case{125, {13, 8}}, Case{150, {15, 9}},
                              Case{200, {20, 12}}, Case{250, {25, 15}}, Case{300, {30, 18}}}) {
            SCOPED_TRACE(std::string(vertical ? "stacked" : "side by side") + " at " +
                         std::to_string(c.scale));
            SAutoRefPtr<ISkinObj> skin = source->Scale(c.scale);
            ASSERT_EQ(skin->GetSkinSize(), c.size);
            if (c.scale != 100) {
                // Drawn for the scale, not stretched from the 100 % pixels.
                const IBitmap* pixels = static_cast<SSkinImgList*>(skin.get())->Pixels();
                EXPECT_EQ(pixels->Size(), vertical ? CSize(c.size.cx, c.size.cy * 3)
                                                   : CSize(c.size.cx * 3, c.size.cy));
            }
            for (int state = 0; state < 3; ++state) {
                // No neighbour bleeds into a state's edge pixels.
                EXPECT_TRUE(Solid(Draw(skin, state, c.size), colours[state])) << "state " << state;
            }
        }
    }
}

TEST(SvgImage, NineGridMarginsScaleWithThePicture) {
    auto source = SAutoRefPtr<SSkinImgFrame>::Adopt(new SSkinImgFrame());
    source->SetName(L"frame");
    source->SetMargin(CRect(2, 2, 2, 2));
    source->SetImage(Decode(kFrame));
    const QColor red(255, 0, 0), blue(0, 0, 255);
    struct Case {
        int scale;
        int border;  // pixels of red at each edge
    };
    for (const Case& c : {Case{100, 2}, Case{150, 3}, Case{200, 4}, Case{300, 6}}) {
        SAutoRefPtr<ISkinObj> skin = source->Scale(c.scale);
        const QImage image = Draw(skin, 0, CSize(40, 30));
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{c.border - 1, 15},
                                                                   {39 - (c.border - 1), 15},
                                                                   {20, c.border - 1},
                                                                   {20, 29 - (c.border - 1)}}) {
            EXPECT_EQ(image.pixelColor(x, y), red)
                << "scale " << c.scale << " at " << x << "," << y;
        }
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                 {c.border, 15}, {39 - c.border, 15}, {20, c.border}, {20, 29 - c.border}}) {
            EXPECT_EQ(image.pixelColor(x, y), blue)
                << "scale " << c.scale << " at " << x << "," << y;
        }
    }
}

TEST(SvgImage, GifFramesMadeLargeAreShrunkOnceForSmallerScales) {
    // One frame of 6 x 6 one-pixel black and white squares, made for 300 %.
    QImage checks(6, 6, QImage::Format_ARGB32);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) checks.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    }
    auto gif = SAutoRefPtr<SSkinGif>::Adopt(new SSkinGif());
    gif->SetName(L"checks");
    ASSERT_EQ(gif->SetAttribute(L"scale", L"300", TRUE), S_FALSE);
    gif->SetFrames({SImageFrame{SAutoRefPtr<IBitmap>::Adopt(new qt::QtBitmap(checks)), 100}});
    SAutoRefPtr<ISkinObj> at100 = gif->Scale(100);
    ASSERT_EQ(at100->GetSkinSize(), CSize(2, 2));
    // Every pixel averages its 3 x 3 squares: grey, neither black nor white.
    const QImage image = Draw(at100, 0, CSize(2, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            const int grey = image.pixelColor(x, y).red();
            EXPECT_GT(grey, 80) << x << "," << y;
            EXPECT_LT(grey, 175) << x << "," << y;
        }
    }
    EXPECT_EQ(gif->Scale(600)->GetSkinSize(), CSize(12, 12));
}

}  // namespace
}  // namespace arttest
