// Drawing probes on the Qt render target: fills, outlines, lines, text,
// bitmaps and clips, at scale 100 and 200 (the kit scales coordinates and
// font sizes itself; the target draws what it is given, pixel for pixel).

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>

#include "kit/qt/fonts.h"
#include "kit/qt/qt_render_factory.h"
#include "kit/qt/qt_render_target.h"
#include "tests/kit/qt/qt_test_support.h"

namespace kittest::qt {
namespace {

using namespace kit;
using kit::qt::QtRenderTarget;

constexpr COLORREF kRed = RGBOPAQUE(255, 0, 0);
constexpr COLORREF kGreen = RGBOPAQUE(0, 255, 0);
constexpr COLORREF kBlue = RGBOPAQUE(0, 0, 255);
constexpr COLORREF kClear = 0;

// Each test runs once per scale in percent (100 and 200, from the instantiation below), so the
// same expectations are written once at scale 100 and checked at both.
class RenderTargetTest : public ::testing::TestWithParam<int> {
protected:
    // Integer scaling of a coordinate: at 200, S(15) = 15 * 200 / 100 = 30; at 100 a value stays
    // as it is, so both scales are exact for every value used here.
    int S(int v) const { return v * GetParam() / 100; }
    CRect R(int l, int t, int r, int b) const { return CRect(S(l), S(t), S(r), S(b)); }

    // The surface gets the scaled size: Target(40, 40) is 80 x 80 at scale 200.
    SAutoRefPtr<IRenderTarget> Target(int w, int h) {
        return m_factory->CreateRenderTarget(S(w), S(h));
    }
    // Converts to Format_ARGB32, which holds straight alpha, so colour channels can be compared
    // without undoing premultiplication first.
    static QImage Pixels(IRenderTarget* rt) {
        return kit::qt::ImageOf(rt->GetBitmap()).convertToFormat(QImage::Format_ARGB32);
    }
    // The bounding box of pixels with any alpha inside `area`.
    static QRect Inked(const QImage& image, const QRect& area) {
        // A default QRect is null, and uniting a null rect with a pixel gives that pixel, so an
        // area without ink returns a null rect, which callers test with isNull.
        QRect box;
        // QRect's bottom() and right() are inclusive, hence <= in both loops.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (qAlpha(image.pixel(x, y)) != 0) box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    SAutoRefPtr<kit::qt::QtRenderFactory> m_factory =
        SAutoRefPtr<kit::qt::QtRenderFactory>::Adopt(new kit::qt::QtRenderFactory());
};

// Blue fills 10..30, half red fills 20..40 and overlaps the blue on 20..30, and the clear covers
// 0..12, including the blue corner at 10..12.
TEST_P(RenderTargetTest, FillsBlendAndClearsReplace) {
    auto rt = Target(40, 40);
    EXPECT_EQ(rt->GetSize(), CSize(S(40), S(40)));
    rt->FillSolidRect(R(10, 10, 30, 30), kBlue);
    rt->FillSolidRect(R(20, 20, 40, 40), RGBA(255, 0, 0, 128));
    rt->ClearRect(R(0, 0, 12, 12), RGBA(0, 255, 0, 64));
    const QImage img = Pixels(rt);
    EXPECT_EQ(PixelAt(img, S(15), S(15)), kBlue);
    EXPECT_EQ(PixelAt(img, S(5), S(35)), kClear);  // untouched stays transparent
    // Half red over blue.
    const COLORREF mixed = PixelAt(img, S(25), S(25));
    // Red at alpha 128 over opaque blue: red is about 255 * 128 / 255 = 128, blue about 255 * (1 -
    // 128 / 255) = 127, and the result stays opaque; the tolerance covers rounding.
    EXPECT_NEAR(GetRValue(mixed), 128, 2);
    EXPECT_NEAR(GetBValue(mixed), 127, 2);
    EXPECT_EQ(GetAValue(mixed), 255);
    // Half red over nothing keeps its own alpha.
    EXPECT_NEAR(GetAValue(PixelAt(img, S(35), S(35))), 128, 1);
    // Clear replaces colour and alpha, also over the blue.
    EXPECT_NEAR(GetGValue(PixelAt(img, S(11), S(11))), 255, 4);
    // Exactly 64 shows replacement: source-over blending with alpha 64 over the opaque blue would
    // give 64 + 255 * (1 - 64 / 255) = 255.
    EXPECT_EQ(GetAValue(PixelAt(img, S(11), S(11))), 64);
}

// The band of width w lies inside the rectangle, from its left edge to left + w - 1, and its right
// and bottom edges are exclusive; at scale 200, w is 4, so x 20..23 are red and x 24 is clear.
TEST_P(RenderTargetTest, OutlinesLieInsideAndLinesStopBeforeTheirEnd) {
    auto rt = Target(40, 40);
    const int w = S(2);
    rt->DrawRectangle(R(10, 10, 30, 30), kRed, w);
    // The line width stays 1 at both scales, so the check at S(36) is the row just below the line
    // at scale 100 and two rows below it at 200.
    rt->DrawLine(CPoint(S(0), S(35)), CPoint(S(20), S(35)), kGreen, 1);
    const QImage img = Pixels(rt);
    EXPECT_EQ(PixelAt(img, S(10), S(10)), kRed);
    EXPECT_EQ(PixelAt(img, S(10) + w - 1, S(20)), kRed);
    EXPECT_EQ(PixelAt(img, S(10) + w, S(20)), kClear);  // just inside the band
    EXPECT_EQ(PixelAt(img, S(30) - 1, S(30) - 1), kRed);
    EXPECT_EQ(PixelAt(img, S(30), S(20)), kClear);  // the far edge is outside
    EXPECT_EQ(PixelAt(img, S(9), S(20)), kClear);
    EXPECT_EQ(PixelAt(img, S(20) - 1, S(35)), kGreen);
    EXPECT_EQ(PixelAt(img, S(20), S(35)), kClear);
    EXPECT_EQ(PixelAt(img, S(0), S(35)), kGreen);
    EXPECT_EQ(PixelAt(img, S(5), S(36)), kClear);  // one pixel thick
}

TEST_P(RenderTargetTest, TextRendersPixelsInsideItsLineBoxAtItsScale) {
    auto rt = Target(200, 40);
    // The size is scaled here because the target draws a font at the size it is given.
    auto font = m_factory->CreateFont(SFontDesc{L"微软雅黑", S(14)});
    rt->SelectFont(font);
    rt->SetTextColor(kBlue);
    const std::wstring text = L"Hi 中文";
    const CSize measured = rt->MeasureText(text);
    EXPECT_GT(measured.cx, S(30));
    EXPECT_GE(measured.cy, S(14));
    rt->TextOut(S(5), S(5), text);
    const QImage img = Pixels(rt);
    const QRect ink = Inked(img, img.rect());
    ASSERT_FALSE(ink.isNull()) << "no text pixels";
    // The line box starts at the TextOut origin and has the measured size; one pixel of slack on
    // each side allows for antialiased edges.
    const QRect lineBox(S(5), S(5), measured.cx, measured.cy);
    EXPECT_TRUE(lineBox.adjusted(-1, -1, 1, 1).contains(ink)) << "ink outside the line box";
    // Ink must cover at least three quarters of the measured width, so a measurement much wider
    // than what is drawn fails.
    EXPECT_GT(ink.width(), measured.cx * 3 / 4);
    // The CJK part has ink of its own (no missing-glyph boxes checked here,
    // but the mapped face is one that has the glyphs).
    const int cjkLeft = S(5) + rt->MeasureText(L"Hi ").cx;
    EXPECT_FALSE(
        Inked(img, QRect(cjkLeft, S(5), measured.cx - (cjkLeft - S(5)), measured.cy)).isNull());
    // Fully covered pixels (the stems of "H") are the text colour itself.
    int solid = 0;
    int offColour = 0;
    // Counts the fully opaque pixels in the ink box; every one of them must be exactly kBlue, and
    // at least one must exist.
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        for (int x = ink.left(); x <= ink.right(); ++x) {
            if (qAlpha(img.pixel(x, y)) != 255) continue;
            ++solid;
            offColour += PixelAt(img, x, y) == kBlue ? 0 : 1;
        }
    }
    EXPECT_GT(solid, 0);
    EXPECT_EQ(offColour, 0);
}

TEST_P(RenderTargetTest, FormattedTextIsPlacedByItsFlags) {
    auto rt = Target(200, 60);
    rt->SelectFont(m_factory->CreateFont(SFontDesc{L"微软雅黑", S(14)}));
    CRect box = R(0, 0, 200, 60);
    rt->DrawText(L"Centre", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const QImage img = Pixels(rt);
    const QRect ink = Inked(img, img.rect());
    ASSERT_FALSE(ink.isNull());
    // Tolerances scale as well: glyph bearings and the ascent and descent keep the centre of the
    // ink a few pixels from the centre of the box.
    EXPECT_NEAR(ink.center().x(), S(100), S(3));
    EXPECT_NEAR(ink.center().y(), S(30), S(4));
    CRect measure = R(0, 0, 200, 60);
    // DT_CALCRECT sets the rectangle to the text's size; its width must agree with MeasureText,
    // which keeps the two ways of measuring consistent.
    rt->DrawText(L"Centre", measure, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(measure.Width(), rt->MeasureText(L"Centre").cx);
}

TEST_P(RenderTargetTest, BitmapsStretchWithOrWithoutSmoothingAndAlpha) {
    // 2 x 2: red, green / blue, white.
    const std::uint32_t pixels[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto bitmap = m_factory->CreateBitmap();
    ASSERT_EQ(bitmap->Init(2, 2, pixels), S_OK);
    auto rt = Target(40, 40);
    // The whole 2 x 2 source is stretched to a 20 x 20 area (scaled), opaque and unsmoothed, so
    // each source pixel becomes a 10 x 10 block at scale 100.
    rt->DrawBitmap(R(0, 0, 20, 20), bitmap, CRect(0, 0, 2, 2), 0xFF, FilterLevel::None);
    // Only the top-left (red) source pixel is stretched, at alpha 128; smoothing a single colour
    // still gives red, and over transparent pixels it reads back as red 255 with alpha about 128
    // in straight alpha.
    rt->DrawBitmap(R(20, 20, 40, 40), bitmap, CRect(0, 0, 1, 1), 128, FilterLevel::High);
    const QImage img = Pixels(rt);
    EXPECT_EQ(PixelAt(img, S(1), S(1)), kRed);
    EXPECT_EQ(PixelAt(img, S(19), S(1)), kGreen);
    EXPECT_EQ(PixelAt(img, S(1), S(19)), kBlue);
    EXPECT_EQ(PixelAt(img, S(19), S(19)), RGBOPAQUE(255, 255, 255));
    // Exactly at the middle, nearest-pixel stretching makes a hard edge.
    EXPECT_EQ(PixelAt(img, S(10) - 1, S(1)), kRed);
    EXPECT_EQ(PixelAt(img, S(10), S(1)), kGreen);
    const COLORREF faded = PixelAt(img, S(30), S(30));
    EXPECT_NEAR(GetAValue(faded), 128, 2);
    EXPECT_NEAR(GetRValue(faded), 255, 3);
}

// Pushed clips intersect: 10..30 and 0..20 give 10..20, and each PopClip restores the clip before
// it, so the full-surface red fill lands only on 10..20.
TEST_P(RenderTargetTest, ClipsNarrowAndPopBack) {
    auto rt = Target(40, 40);
    EXPECT_EQ(rt->GetClipBox(), R(0, 0, 40, 40));
    rt->PushClipRect(R(10, 10, 30, 30));
    rt->PushClipRect(R(0, 0, 20, 20));
    EXPECT_EQ(rt->GetClipBox(), R(10, 10, 20, 20));
    rt->FillSolidRect(R(0, 0, 40, 40), kRed);
    rt->PopClip();
    EXPECT_EQ(rt->GetClipBox(), R(10, 10, 30, 30));
    rt->PopClip();
    // Radii of 10 on a 20 x 20 rectangle make a circle, so its centre (10, 30) is blue while the
    // corners (0, 20) and (19, 39) stay clear.
    rt->PushClipRoundRect(R(0, 20, 20, 40), CSize(S(10), S(10)));  // a circle
    rt->FillSolidRect(R(0, 20, 20, 40), kBlue);
    rt->PopClip();
    const QImage img = Pixels(rt);
    EXPECT_EQ(PixelAt(img, S(15), S(15)), kRed);
    EXPECT_EQ(PixelAt(img, S(25), S(15)), kClear);
    EXPECT_EQ(PixelAt(img, S(5), S(5)), kClear);
    EXPECT_EQ(PixelAt(img, S(10), S(30)), kBlue);  // circle centre
    EXPECT_EQ(PixelAt(img, S(0), S(20)), kClear);  // its corner
    EXPECT_EQ(PixelAt(img, S(19), S(39)), kClear);
}

// Names each instance by its scale, as At100 and At200.
INSTANTIATE_TEST_SUITE_P(Scales, RenderTargetTest, ::testing::Values(100, 200),
                         [](const ::testing::TestParamInfo<int>& scale) {
                             return "At" + std::to_string(scale.param);
                         });

// A target over a caller's buffer with a paint area: that area is the first clip, the target owns
// no bitmap so Resize is refused, and drawing after End leaves the buffer as it was.
TEST(RenderTargetSurface, HostPaintAreaIsTheOutermostClip) {
    QImage buffer(50, 50, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    auto rt = SAutoRefPtr<QtRenderTarget>::Adopt(new QtRenderTarget(buffer, CRect(10, 10, 20, 20)));
    EXPECT_EQ(rt->GetClipBox(), CRect(10, 10, 20, 20));
    EXPECT_EQ(rt->GetBitmap(), nullptr);
    EXPECT_FALSE(rt->Resize(CSize(5, 5)));
    rt->FillSolidRect(CRect(0, 0, 50, 50), kRed);
    rt->End();
    rt->FillSolidRect(CRect(0, 0, 50, 50), kBlue);  // after End: nothing
    EXPECT_EQ(PixelAt(buffer, 15, 15), kRed);
    EXPECT_EQ(PixelAt(buffer, 5, 5), kClear);
    EXPECT_EQ(PixelAt(buffer, 25, 15), kClear);
}

// After a resize the bitmap has the new size and is transparent again: the red filled before it is
// gone.
TEST(RenderTargetSurface, ResizeGivesAFreshTransparentSurface) {
    auto factory = SAutoRefPtr<kit::qt::QtRenderFactory>::Adopt(new kit::qt::QtRenderFactory());
    auto rt = factory->CreateRenderTarget(10, 10);
    rt->FillSolidRect(CRect(0, 0, 10, 10), kRed);
    ASSERT_TRUE(rt->Resize(CSize(30, 20)));
    EXPECT_EQ(rt->GetSize(), CSize(30, 20));
    EXPECT_EQ(rt->GetBitmap()->Size(), CSize(30, 20));
    EXPECT_EQ(PixelAt(kit::qt::ImageOf(rt->GetBitmap()), 5, 5), kClear);
    rt->FillSolidRect(CRect(25, 15, 30, 20), kGreen);
    EXPECT_EQ(PixelAt(kit::qt::ImageOf(rt->GetBitmap()), 29, 19), kGreen);
}

TEST(Fonts, TheChineseUiFaceMapsToAnInstalledCjkFont) {
    // A face name without a mapping passes through unchanged.
    EXPECT_EQ(kit::qt::MapFaceName(L"微软雅黑"), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(kit::qt::MapFaceName(L"DejaVu Sans"), QStringLiteral("DejaVu Sans"));
    const QFontInfo info(kit::qt::QFontOf(SFontDesc{L"微软雅黑", 20, true}));
    EXPECT_EQ(info.family(), QStringLiteral("Noto Sans CJK SC"));
    // Size 20 comes back as a pixel size of 20, so the description's size is in pixels.
    EXPECT_EQ(info.pixelSize(), 20);
    EXPECT_TRUE(info.bold());
    // Qt's own text finds it by that name too.
    const QFontInfo byName(QFont(QString::fromWCharArray(L"微软雅黑")));
    EXPECT_EQ(byName.family(), QStringLiteral("Noto Sans CJK SC"));
}

}  // namespace
}  // namespace kittest::qt
