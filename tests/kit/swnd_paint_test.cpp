// How a window tree paints itself: order (non-client part, background,
// content, children in z-order), clipping to the parent's client area, and
// the style's colours, font and padding by state.

#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/kit_host_fixture.h"

namespace {

using namespace kit;

class WindowPaint : public kittest::HostFixture {
protected:
    SAutoRefPtr<SWindow> NewRoot(const wchar_t* xml) {
        auto root = SAutoRefPtr<SWindow>::Adopt(new SWindow());
        root->Move(CRect(0, 0, 200, 100));
        EXPECT_NE(root->CreateChildrenFromXml(xml), nullptr);
        return root;
    }
    std::vector<SDrawOp> Fills(const SRecordingRenderTarget& rt) {
        std::vector<SDrawOp> out;
        for (const SDrawOp& op : rt.Ops()) {
            if (op.kind == SDrawOp::Kind::FillRect || op.kind == SDrawOp::Kind::FillRoundRect) {
                out.push_back(op);
            }
        }
        return out;
    }
};

TEST_F(WindowPaint, OrderAndClip) {
    auto root = NewRoot(
        L"<window name='outer' pos='10,10,-10,-10' margin='2' colorBorder='#00FF00'"
        L" colorBkgnd='#FF0000'>"
        L"  <window name='inner' pos='-20,-20' size='40,40' colorBkgnd='#0000FF'/>"
        L"  <window name='gone' pos='0,0' size='10,10' colorBkgnd='#FFFF00' visible='0'/>"
        L"  <window name='over' pos='0,0' size='10,10' colorBkgnd='#000000'/>"
        L"</window>");
    auto rt = NewTarget(200, 100);
    root->RedrawRegion(rt, CRect(0, 0, 200, 100));
    const auto fills = Fills(*rt);
    struct Expect {
        CRect rect;
        COLORREF color;
        CRect clip;
    };
    const COLORREF green = RGBOPAQUE(0, 0xFF, 0);
    const Expect kExpected[] = {
        // The border in the margin, strip by strip.
        {CRect(10, 10, 190, 12), green, CRect(10, 10, 190, 90)},
        {CRect(10, 88, 190, 90), green, CRect(10, 10, 190, 90)},
        {CRect(10, 12, 12, 88), green, CRect(10, 10, 190, 90)},
        {CRect(188, 12, 190, 88), green, CRect(10, 10, 190, 90)},
        // The background fills the client area.
        {CRect(12, 12, 188, 88), RGBOPAQUE(0xFF, 0, 0), CRect(12, 12, 188, 88)},
        // A child reaching out of its parent is cut at the parent's client edge.
        {CRect(168, 68, 208, 108), RGBOPAQUE(0, 0, 0xFF), CRect(168, 68, 188, 88)},
        // Later siblings paint over earlier ones; hidden ones not at all.
        {CRect(12, 12, 22, 22), RGBOPAQUE(0, 0, 0), CRect(12, 12, 22, 22)},
    };
    ASSERT_EQ(fills.size(), std::size(kExpected));
    for (size_t i = 0; i < fills.size(); ++i) {
        EXPECT_EQ(fills[i].rect, kExpected[i].rect) << i;
        EXPECT_EQ(fills[i].color, kExpected[i].color) << i;
        EXPECT_EQ(fills[i].clip, kExpected[i].clip) << i;
    }
    EXPECT_EQ(rt->ClipDepth(), 0u);

    // Repainting a part leaves out what lies outside it.
    rt->ClearOps();
    root->RedrawRegion(rt, CRect(0, 0, 30, 30));
    const auto part = Fills(*rt);
    ASSERT_EQ(part.size(), 4u) << "two border strips, the background, one child";
    EXPECT_EQ(part.back().color, RGBOPAQUE(0, 0, 0));
    EXPECT_EQ(part.back().clip, CRect(12, 12, 22, 22));
}

TEST_F(WindowPaint, TextByStyleAndState) {
    auto root = NewRoot(
        L"<window name='box' pos='0,0,-0,-0' font='size:20'>"
        L"  <button name='btn' pos='10,10' size='100,40' padding='4' align='left'"
        L"   colorText='#010101' colorTextHover='#020202'>Hi</button>"
        L"  <window name='plain' pos='10,50' size='100,40' class='cls_hot' "
        L"align='right'>ab</window>"
        L"</window>");
    SWindow* btn = root->FindChildByName(L"btn");
    struct Case {
        DWORD add;
        DWORD remove;
        COLORREF color;
    };
    const Case kCases[] = {{0, 0, RGBOPAQUE(1, 1, 1)},
                           {WndState_Hover, 0, RGBOPAQUE(2, 2, 2)},
                           // No colour for the disabled state: the normal one.
                           {WndState_Disable, WndState_Hover, RGBOPAQUE(1, 1, 1)}};
    for (const Case& c : kCases) {
        btn->ModifyState(c.add, c.remove);
        auto rt = NewTarget(200, 100);
        root->RedrawRegion(rt, CRect(0, 0, 200, 100));
        const auto texts = rt->OpsOf(SDrawOp::Kind::Text);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, L"Hi");
        EXPECT_EQ(texts[0].color, c.color);
        // Inherited font: size 20 gives 10-pixel characters and 24-pixel lines.
        EXPECT_EQ(texts[0].font.size, 20);
        EXPECT_EQ(texts[0].rect, CRect(14, 18, 34, 42)) << "padded, left, centred vertically";
        EXPECT_EQ(texts[0].clip, CRect(14, 14, 106, 46));
        // A class from the UI definition, right-aligned.
        EXPECT_EQ(texts[1].text, L"ab");
        EXPECT_EQ(texts[1].color, RGBOPAQUE(0xFF, 0, 0));
        EXPECT_EQ(texts[1].rect.right, 110);
    }

    // Measuring a text in the window's own font, as the window helpers do.
    auto fresh = SAutoRefPtr<SRecordingRenderTarget>::Adopt(new SRecordingRenderTarget(CSize()));
    SPainter painter;
    btn->BeforePaint(fresh, painter);
    CRect calc(0, 0, 10000, 10000);
    btn->DrawText(fresh, L"abc", calc, (btn->GetTextAlign() & ~0xFu) | DT_CALCRECT);
    btn->AfterPaint(fresh, painter);
    EXPECT_EQ(calc, CRect(0, 0, 30, 24));
    EXPECT_EQ(fresh->GetFont(), nullptr) << "restored";
}

TEST_F(WindowPaint, WindowsSizedToTheirText) {
    auto root = NewRoot(
        L"<window name='box' pos='0,0,-0,-0'>"
        L"  <window name='label' pos='0,0' size='-1,-1' padding='2'>Hello</window>"
        L"  <window name='para' pos='0,30' size='-1,-1' multiLines='1' maxWidth='50'>"
        L"aaa bbb ccc</window>"
        L"  <window name='big' pos='0,70' size='-1,-1' font='size:20'>ab</window>"
        L"</window>");
    // 7-pixel characters and 18-pixel lines in the default font (size 14).
    EXPECT_EQ(root->FindChildByName(L"label")->GetWindowRect(), CRect(0, 0, 39, 22));
    EXPECT_EQ(root->FindChildByName(L"para")->GetWindowRect(), CRect(0, 30, 49, 66))
        << "wrapped at maxWidth";
    EXPECT_EQ(root->FindChildByName(L"big")->GetWindowRect(), CRect(0, 70, 20, 94));
}

TEST_F(WindowPaint, NonClientSkinAndBackgroundSkinAtTheWindowScale) {
    auto root = NewRoot(
        L"<window name='framed' pos='0,0' size='50dp,30dp' margin='3dp' ncskin='sk_color'"
        L" skin='sk_frame'/>");
    SWindow* framed = root->FindChildByName(L"framed");
    framed->SendSwndMessage(UM_SETSCALE, 200);
    root->UpdateChildrenPosition();
    ASSERT_EQ(framed->GetWindowRect(), CRect(0, 0, 100, 60));
    auto rt = NewTarget(200, 100);
    root->RedrawRegion(rt, CRect(0, 0, 200, 100));
    const auto nc = rt->OpsOf(SDrawOp::Kind::FillRoundRect);
    ASSERT_EQ(nc.size(), 4u);
    EXPECT_EQ(nc[0].rect, CRect(0, 0, 100, 60)) << "drawn over the window, shown in the margin";
    EXPECT_EQ(nc[0].clip, CRect(0, 0, 100, 6));
    EXPECT_EQ(nc[0].src, CRect(0, 0, 8, 8)) << "the colour skin's corners at 200 %";
    const auto bitmaps = rt->OpsOf(SDrawOp::Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 9u);
    EXPECT_EQ(bitmaps[0].rect, CRect(6, 6, 26, 26)) << "nine-grid corners at 200 %";
}

}  // namespace
