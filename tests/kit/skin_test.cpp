// Skins drawn by state and scale (recorded draw calls) and the skin pool per
// scale over the UI definition's "skin" element.

#include <gtest/gtest.h>

#include <ostream>

#include "kit/skin/skin_color.h"
#include "kit/skin/skin_gif.h"
#include "kit/skin/skin_imglist.h"
#include "kit/skin/skin_pool.h"
#include "kit/skin/skin_scrollbar.h"
#include "tests/kit/kit_gfx_fixture.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

using Skins = kittest::GfxApp;

// A skin name, the state to draw, and the source rectangle expected in image pixels.
struct StateCase {
    const wchar_t* skin;
    int state;
    CRect src;
};
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << platform::WideToUtf8(c.skin) << " state " << c.state;
}

// Runs each StateCase on the graphics fixture that records draw calls.
class SkinStates : public kittest::GfxApp, public ::testing::WithParamInterface<StateCase> {};

TEST_P(SkinStates, ImageListDrawsThePartOfItsState) {
    const StateCase& c = GetParam();
    // Looked up at 100 %, so sources and destinations are not scaled.
    ISkinObj* skin = GETSKIN(c.skin, 100);
    ASSERT_NE(skin, nullptr);
    auto rt = NewTarget();
    skin->DrawByState(rt, CRect(5, 5, 25, 25), c.state);
    const auto draws = rt->OpsOf(SDrawOp::Kind::Bitmap);
    // An image list draws its state with a single bitmap call.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].src, c.src);
    EXPECT_EQ(draws[0].rect, CRect(5, 5, 25, 25));
}

// sk_states cuts the 40x10 strip into four 10-pixel states side by side, so state 3 reads x 30 to
// 40. sk_vstates stacks states vertically in its 10x20 image, so state 1 reads y 10 to 20, and
// state 3, beyond its two, reads state 0.
INSTANTIATE_TEST_SUITE_P(Table, SkinStates,
                         ::testing::Values(StateCase{L"sk_states", 0, CRect(0, 0, 10, 10)},
                                           StateCase{L"sk_states", 1, CRect(10, 0, 20, 10)},
                                           StateCase{L"sk_states", 2, CRect(20, 0, 30, 10)},
                                           StateCase{L"sk_states", 3, CRect(30, 0, 40, 10)},
                                           // A state the skin lacks draws the normal one.
                                           StateCase{L"sk_states", 4, CRect(0, 0, 10, 10)},
                                           StateCase{L"sk_states", -1, CRect(0, 0, 10, 10)},
                                           StateCase{L"sk_vstates", 1, CRect(0, 10, 10, 20)},
                                           StateCase{L"sk_vstates", 3, CRect(0, 0, 10, 10)}));

// The destination margin is 10 pixels times scale/100 for sk_frame, and times scale/200 for
// sk_frame_hd. At 100 % the hd skin's margin is 10*100/200 = 5.
TEST_F(Skins, NineGridAtTwoScales) {
    struct Case {
        const wchar_t* skin;
        int scale;
        int dstMargin;
    };
    // "sk_frame" is drawn for 100 %, "sk_frame_hd" for 200 % (same image).
    const Case kCases[] = {{L"sk_frame", 100, 10},
                           {L"sk_frame", 200, 20},
                           {L"sk_frame_hd", 200, 10},
                           {L"sk_frame_hd", 100, 5}};
    for (const Case& c : kCases) {
        ISkinObj* skin = GETSKIN(c.skin, c.scale);
        ASSERT_NE(skin, nullptr);
        auto rt = NewTarget();
        skin->DrawByState(rt, CRect(0, 0, 100, 80), 0);
        const auto draws = rt->OpsOf(SDrawOp::Kind::Bitmap);
        // The nine calls run row by row: index 0 is top-left, 4 the centre and 8 bottom-right.
        ASSERT_EQ(draws.size(), 9u) << platform::WideToUtf8(c.skin) << " @" << c.scale;
        const int m = c.dstMargin;
        // Corners keep the margin, scaled; sources stay in image pixels.
        EXPECT_EQ(draws[0].rect, CRect(0, 0, m, m));
        EXPECT_EQ(draws[0].src, CRect(0, 0, 10, 10));
        EXPECT_EQ(draws[4].rect, CRect(m, m, 100 - m, 80 - m));
        EXPECT_EQ(draws[4].src, CRect(10, 10, 20, 20));
        EXPECT_EQ(draws[8].rect, CRect(100 - m, 80 - m, 100, 80));
        EXPECT_EQ(draws[8].src, CRect(20, 20, 30, 30));
    }
    // The skin size follows the same rule: 30*150/100 = 45, and 30*100/200 = 15 for the hd skin at
    // 100 %.
    EXPECT_EQ(GETSKIN(L"sk_frame", 100)->GetSkinSize(), CSize(30, 30));
    EXPECT_EQ(GETSKIN(L"sk_frame", 150)->GetSkinSize(), CSize(45, 45));
    EXPECT_EQ(GETSKIN(L"sk_frame_hd", 100)->GetSkinSize(), CSize(15, 15));
}

TEST_F(Skins, ColourSkinByState) {
    // Looked up at 200 %, which doubles the corner size.
    ISkinObj* skin = GETSKIN(L"sk_color", 200);
    ASSERT_NE(skin, nullptr);
    struct Case {
        int state;
        COLORREF color;
    };
    const Case kCases[] = {{0, RGBOPAQUE(0xFF, 0, 0)},
                           {1, RGBOPAQUE(0, 0xFF, 0)},
                           {2, RGBOPAQUE(0xFF, 0, 0)},  // no "pushdown": the normal colour
                           {3, RGBA(0, 0, 0xFF, 0x80)}};
    for (const Case& c : kCases) {
        auto rt = NewTarget();
        skin->DrawByState(rt, CRect(0, 0, 50, 20), c.state);
        const auto fills = rt->OpsOf(SDrawOp::Kind::FillRoundRect);
        ASSERT_EQ(fills.size(), 1u) << c.state;
        EXPECT_EQ(fills[0].color, c.color) << c.state;
        // The round-rect fill carries its corner size in src.
        EXPECT_EQ(fills[0].src, CRect(0, 0, 8, 8)) << "corner radius 4 at 200 %";
    }
    // The skin's alpha and the caller's multiply.
    auto rt = NewTarget();
    // The caller's alpha of 0x80 is the fourth argument.
    GETSKIN(L"sk_faint", 100)->DrawByState(rt, CRect(0, 0, 5, 5), 0, 0x80);
    // This skin draws with one plain FillRect rather than a round rect.
    const auto fills = rt->OpsOf(SDrawOp::Kind::FillRect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, RGBA(0xFF, 0xFF, 0xFF, 0x40));
}

TEST_F(Skins, ScrollBarParts) {
    auto* skin = static_cast<SSkinScrollbar*>(GETSKIN(L"sk_sb", 100));
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->IsClass(L"scrollbar"));
    // The 32x20 SCROLL image gives 4x5 cells, eight across and four down.
    EXPECT_EQ(skin->GetSkinSize(), CSize(4, 5));
    struct Case {
        ScrollBarPart part;
        int state;
        bool vertical;
        CRect cell;
    };
    // The state picks the row and the part and direction pick the column. The thumb in state 2 is
    // column 2, row 2, giving (8,10,12,15). State 9 has no row, so LineDown falls back to row 0.
    const Case kCases[] = {{ScrollBarPart::LineUp, 0, true, CRect(0, 0, 4, 5)},
                           {ScrollBarPart::Thumb, 2, true, CRect(8, 10, 12, 15)},
                           {ScrollBarPart::Rail, 3, false, CRect(28, 15, 32, 20)},
                           {ScrollBarPart::LineDown, 9, false, CRect(20, 0, 24, 5)}};
    for (const Case& c : kCases) {
        EXPECT_EQ(skin->GetPartRect(c.part, c.state, c.vertical), c.cell);
    }
    auto rt = NewTarget();
    skin->DrawPart(rt, CRect(0, 0, 10, 100), ScrollBarPart::Thumb, 1, true);
    EXPECT_EQ(rt->OpsOf(SDrawOp::Kind::Bitmap).size(), 9u) << "thumbs are nine-grids";
    // Clears the thumb's calls so only the LineUp draw is counted.
    rt->ClearOps();
    skin->DrawPart(rt, CRect(0, 0, 10, 10), ScrollBarPart::LineUp, 1, true);
    EXPECT_EQ(rt->OpsOf(SDrawOp::Kind::Bitmap).size(), 1u);
}

// The pool caches one skin per name and scale, and asking again returns the same object.
TEST_F(Skins, PoolGivesOneSkinPerScale) {
    SSkinPoolMgr& mgr = SSkinPoolMgr::Instance();
    ISkinObj* at100 = mgr.GetSkin(L"sk_states", 100);
    ASSERT_NE(at100, nullptr);
    EXPECT_EQ(mgr.GetSkin(L"sk_states", 100), at100);
    ISkinObj* at150 = mgr.GetSkin(L"sk_states", 150);
    ASSERT_NE(at150, nullptr);
    EXPECT_NE(at150, at100);
    EXPECT_EQ(mgr.GetSkin(L"sk_states", 150), at150);
    EXPECT_EQ(at100->GetSkinSize(), CSize(10, 10));
    // At 150 % the 10x10 state becomes 15x15.
    EXPECT_EQ(at150->GetSkinSize(), CSize(15, 15));
    EXPECT_EQ(at150->GetScale(), 150);
    EXPECT_EQ(at150->GetStates(), 4);
    EXPECT_EQ(at150->GetName(), L"sk_states");

    // Names the pool cannot make into skins.
    EXPECT_EQ(mgr.GetSkin(L"", 100), nullptr);
    EXPECT_EQ(mgr.GetSkin(L"no_such_skin", 100), nullptr);
    // The definition for this name gives the pool no skin.
    EXPECT_EQ(mgr.GetSkin(L"sk_unknown", 100), nullptr);
    // A missing image leaves a skin that draws nothing.
    ISkinObj* missing = mgr.GetSkin(L"sk_missing", 100);
    ASSERT_NE(missing, nullptr);
    // The skin still exists but has size zero.
    EXPECT_EQ(missing->GetSkinSize(), CSize());
    auto rt = NewTarget();
    missing->DrawByState(rt, CRect(0, 0, 10, 10), 0);
    EXPECT_TRUE(rt->Ops().empty());
}

TEST_F(Skins, PushedPoolsComeFirstAndDefinitionsAddedLaterAreFound) {
    SSkinPoolMgr& mgr = SSkinPoolMgr::Instance();
    EXPECT_TRUE(mgr.GetSkin(L"sk_states", 100)->IsClass(L"imglist"));

    // Adopt takes over the new pool's first reference.
    auto pool = SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool());
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadString(
        L"<skin><colorrect name=\"sk_states\" normal=\"#000000\"/><noname/></skin>"));
    // Only the named colorrect counts, and the nameless element is skipped.
    EXPECT_EQ(pool->LoadSkins(doc.RootElement()), 1);
    EXPECT_TRUE(mgr.PushSkinPool(pool));
    // A pool already on the stack is not pushed again.
    EXPECT_FALSE(mgr.PushSkinPool(pool));
    EXPECT_TRUE(mgr.GetSkin(L"sk_states", 100)->IsClass(L"colorrect"));
    // Names the pushed pool lacks are found further down, in the UI definition's skins.
    EXPECT_TRUE(mgr.GetSkin(L"sk_frame", 100)->IsClass(L"imgframe")) << "falls through";
    // Once popped, the pushed pool's sk_states no longer hides the UI definition's.
    EXPECT_TRUE(mgr.PopSkinPool(pool));
    EXPECT_TRUE(mgr.GetSkin(L"sk_states", 100)->IsClass(L"imglist"));

    // A "skin" element handed to the UI definition after the first look-up.
    SXmlDoc more;
    ASSERT_TRUE(more.LoadString(L"<skin><imglist name=\"sk_late\" src=\"PNG:STATES\"/></skin>"));
    // Added after sk_states was first looked up, yet still found by the manager.
    app->GetUiDef().AddSkins(more.RootElement());
    ISkinObj* late = mgr.GetSkin(L"sk_late", 100);
    ASSERT_NE(late, nullptr);
    // Here the skin covers the whole 40x10 strip.
    EXPECT_EQ(late->GetSkinSize(), CSize(40, 10));
}

TEST_F(Skins, AddedSkinsAndGifFrames) {
    // A GIF skin built by hand from three 8x6 frames with delays 40, 60 and 80.
    auto gif = SAutoRefPtr<SSkinGif>::Adopt(new SSkinGif());
    gif->SetName(L"sk_gif");
    std::vector<SImageFrame> frames;
    for (int delay : {40, 60, 80}) {
        // The bitmaps come from the fixture's render factory.
        SImageFrame frame{factory->CreateBitmap(), delay};
        frame.bitmap->Init(8, 6, nullptr);
        frames.push_back(frame);
    }
    gif->SetFrames(frames);
    auto pool = SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool());
    ASSERT_TRUE(pool->AddSkin(gif));
    SSkinPoolMgr::Instance().PushSkinPool(pool);
    ISkinObj* at200 = GETSKIN(L"sk_gif", 200);
    ASSERT_NE(at200, nullptr);
    EXPECT_EQ(at200->GetStates(), 3);
    // Each frame is a state, and at 200 % the 8x6 frame gives 16x12.
    EXPECT_EQ(at200->GetSkinSize(), CSize(16, 12));
    EXPECT_EQ(static_cast<SSkinGif*>(at200)->GetFrameDelay(2), 80);
    // Frame 3 does not exist among the three, so its delay reads 0.
    EXPECT_EQ(static_cast<SSkinGif*>(at200)->GetFrameDelay(3), 0);
    auto rt = NewTarget();
    at200->DrawByState(rt, CRect(0, 0, 16, 12), 1);
    const auto draws = rt->OpsOf(SDrawOp::Kind::Bitmap);
    ASSERT_EQ(draws.size(), 1u);
    // State 1 draws frame 1's own bitmap.
    EXPECT_EQ(draws[0].bitmap, frames[1].bitmap.get());
    // Popped so sk_gif is gone before the resource-based skin is looked up.
    SSkinPoolMgr::Instance().PopSkinPool(pool);

    // Frames decoded from a resource by the render factory.
    ISkinObj* fromRes = GETSKIN(L"sk_gif_res", 100);
    ASSERT_NE(fromRes, nullptr);
    EXPECT_EQ(fromRes->GetStates(), 1);
    EXPECT_EQ(fromRes->GetSkinSize(), CSize(40, 10));
}

}  // namespace
