// The scroll view (view size, origin, bars only when the view is larger,
// children moving with the origin), the caption (dragging and maximising
// its host) and the GIF player (frames advancing by their delays on a
// manual clock, stopping while hidden) on the fake backend.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/ctrl/scaption.h"
#include "kit/ctrl/sgif_player.h"
#include "kit/panel/sscroll_view.h"
#include "kit/registry/register_panel.h"
#include "kit/skin/skin_gif.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"
#include "tests/kit/panel/panel_test_support.h"

namespace {

using namespace kit;
using paneltest::ManualContainer;

class PanelCtrls : public kittest::HostFixture {
protected:
    PanelCtrls() {
        // The default unit is a global setting, so the destructor puts px back; sizes written
        // without a suffix in these tests are dp and grow with the scale sent to the root.
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        RegisterPanelControls(*app);
    }
    ~PanelCtrls() override { SLayoutSize::SetDefaultUnit(LayoutUnit::px); }

    // The container is set before the children are built, so anything they register, such as the
    // GIF player's frame timer, lands on the manual clock. The scale is sent before Move so the
    // first layout already uses it; at scale 200 the root is 800 x 600.
    SAutoRefPtr<SWindow> NewRoot(const std::wstring& xml, int scale = 100) {
        auto root = SAutoRefPtr<SWindow>::Adopt(new SWindow());
        root->SetContainer(&clock);
        EXPECT_NE(root->CreateChildrenFromXml(xml), nullptr);
        root->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
        root->Move(CRect(0, 0, 400 * scale / 100, 300 * scale / 100));
        return root;
    }

    // A host built from code keeps the size it is made with.
    static void FixSize(SHostWnd& host) {
        host.GetHostAttr().SetAttribute(L"width", L"300", FALSE);
        host.GetHostAttr().SetAttribute(L"height", L"200", FALSE);
    }

    // Every root made by NewRoot reports to this container; timers fire only when a test calls
    // Advance.
    ManualContainer clock;
};

// Five rows of 50 in a 200 x 100 scroll view as wide as itself.
std::wstring RowsXml(const wchar_t* viewSize, int rows = 5) {
    // Rows are -2 wide and 50 tall, so the default five rows make a content height of 250. The
    // tests expect the rows' width to match the view width: 188 with the vertical bar, 200
    // without.
    std::wstring xml = std::wstring(L"<scrollview name='sv' pos='0,0' size='200,100' viewSize='") +
                       viewSize + L"' layout='vbox'>";
    for (int i = 0; i < rows; ++i) {
        xml += L"<window name='r" + std::to_wstring(i) + L"' size='-2,50'/>";
    }
    return xml + L"</scrollview>";
}

// --- scroll view ---

TEST_F(PanelCtrls, ViewAsWideAsTheScrollViewAndAsTallAsItsContent) {
    struct Case {
        int scale;
        CSize view;
        CRect firstRow;
    };
    // The vertical bar (12 dp) narrows the view.
    const Case cases[] = {{100, CSize(188, 250), CRect(0, 0, 188, 50)},
                          {200, CSize(376, 500), CRect(0, 0, 376, 100)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        // With viewSize -2,-1 the width follows the scroll view and the height follows the rows:
        // at scale 100 that is 200 - 12 = 188 by 5 x 50 = 250.
        auto root = NewRoot(RowsXml(L"-2,-1"), c.scale);
        auto* sv = root->FindChildByName2<SScrollView>(L"sv");
        ASSERT_NE(sv, nullptr);
        EXPECT_EQ(sv->GetViewSize(), c.view);
        EXPECT_TRUE(sv->HasScrollBar(TRUE));
        EXPECT_FALSE(sv->HasScrollBar(FALSE));
        EXPECT_EQ(root->FindChildByName(L"r0")->GetWindowRect(), c.firstRow);
        // The last origin is the view height less the client height: 250 - 100 = 150 at scale 100,
        // 500 - 200 = 300 at scale 200.
        EXPECT_EQ(sv->GetMaxScrollPos(TRUE), c.view.cy - 100 * c.scale / 100);
    }
}

TEST_F(PanelCtrls, ChildrenMoveWithTheOrigin) {
    auto root = NewRoot(RowsXml(L"-2,-1"));
    auto* sv = root->FindChildByName2<SScrollView>(L"sv");
    SWindow* r1 = root->FindChildByName(L"r1");
    // r1 sits at 50..100 in the view, so an origin of 60 shows it at -10..40.
    sv->SetViewOrigin(CPoint(0, 60));
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 60));
    EXPECT_EQ(r1->GetWindowRect(), CRect(0, -10, 188, 40));
    sv->SetViewOrigin(CPoint(0, 1000));
    // 1000 is clamped to 250 - 100 = 150, which puts the last row's bottom on the client's bottom
    // edge.
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 150)) << "held to the last page";
    EXPECT_EQ(root->FindChildByName(L"r4")->GetWindowRect().bottom, 100);
    // The wheel over a child scrolls the view (default speed 40 dp a notch).
    sv->SetViewOrigin(CPoint(0, 0));
    // A delta of -120 is one notch down; the child does not take it, so it reaches the view and r1
    // moves from 50 up to 10.
    r1->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(20, 60));
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 40));
    EXPECT_EQ(r1->GetWindowRect().top, 10);
    // A drag on the bar too: the thumb (100 of 250 on a 76-pixel rail) moves
    // 46 pixels for 150 positions.
    sv->SendSwndMessage(WM_NCLBUTTONDOWN, MK_LBUTTON, MAKELPARAM(194, 30));
    // x = 194 lies in the 12-pixel bar on the right (188..200). Moving to y = 200 carries the
    // thumb past the end of the rail, so the origin stops at the maximum of 150 and stays there
    // after the release.
    sv->SendSwndMessage(WM_NCMOUSEMOVE, MK_LBUTTON, MAKELPARAM(194, 200));
    sv->SendSwndMessage(WM_NCLBUTTONUP, 0, MAKELPARAM(194, 200));
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 150));
    EXPECT_EQ(root->FindChildByName(L"r0")->GetWindowRect().top, -150);
}

TEST_F(PanelCtrls, BarsOnlyWhereTheViewIsLarger) {
    struct Case {
        const char* what;
        const wchar_t* viewSize;
        int rows;
        int scale;
        bool vbar;
        bool hbar;
        CSize view;
    };
    // At scale 200 the client is 400 x 200: a 500px by 80px view needs only a horizontal bar. At
    // 250 x 95 the horizontal bar leaves 100 - 12 = 88 rows of height, under 95, so the vertical
    // bar appears too. Two rows of exactly 100 need no bar: a bar appears only when the view is
    // strictly larger.
    const Case cases[] = {
        {"content fits", L"-2,-1", 1, 100, false, false, CSize(200, 50)},
        {"exactly the height", L"-2,-1", 2, 100, false, false, CSize(200, 100)},
        {"fixed and larger", L"300,400", 1, 100, true, true, CSize(300, 400)},
        {"fixed, in dp", L"300,400", 1, 200, true, true, CSize(600, 800)},
        {"fixed in pixels", L"500px,80px", 1, 200, false, true, CSize(500, 80)},
        {"wider only: the bar takes room", L"250,95", 1, 100, true, true, CSize(250, 95)},
        {"as large as the client", L"-2,-2", 3, 100, false, false, CSize(200, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = NewRoot(RowsXml(c.viewSize, c.rows), c.scale);
        auto* sv = root->FindChildByName2<SScrollView>(L"sv");
        // HasScrollBar returns BOOL, so it is turned into bool before comparing with the case.
        EXPECT_EQ(sv->HasScrollBar(TRUE) != FALSE, c.vbar);
        EXPECT_EQ(sv->HasScrollBar(FALSE) != FALSE, c.hbar);
        EXPECT_EQ(sv->GetViewSize(), c.view);
    }
}

TEST_F(PanelCtrls, ViewFollowsItsContent) {
    auto root = NewRoot(RowsXml(L"-2,-1", 1));
    auto* sv = root->FindChildByName2<SScrollView>(L"sv");
    ASSERT_FALSE(sv->HasScrollBar(TRUE));
    // One row plus three added rows gives 200 of content in a 100 client, so the bar appears and
    // takes 12 off the width.
    for (int i = 0; i < 3; ++i) sv->CreateChildrenFromXml(L"<window size='-2,50'/>");
    EXPECT_TRUE(sv->HasScrollBar(TRUE));
    EXPECT_EQ(sv->GetViewSize(), CSize(188, 200));
    sv->SetViewOrigin(CPoint(0, 100));
    // Content shrinking pulls the origin back.
    while (sv->GetChildrenCount() > 1) sv->DestroyChild(sv->GetLastChild());
    // The layout is run again explicitly before checking: with one 50-tall row the view fits, the
    // bar goes, and the origin of 100 is pulled back to 0.
    sv->UpdateChildrenPosition();
    EXPECT_FALSE(sv->HasScrollBar(TRUE));
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 0));
    EXPECT_EQ(root->FindChildByName(L"r0")->GetWindowRect(), CRect(0, 0, 200, 50));
    // Attributes set later.
    EXPECT_EQ(sv->SetAttribute(L"viewSize", L"400,100", FALSE), S_OK);
    EXPECT_TRUE(sv->HasScrollBar(FALSE));
    EXPECT_EQ(sv->SetAttribute(L"viewOrigin", L"30,0", FALSE), S_OK);
    EXPECT_EQ(root->FindChildByName(L"r0")->GetWindowRect().left, -30);
    // A value that is not a size is rejected with E_INVALIDARG.
    EXPECT_EQ(sv->SetAttribute(L"viewSize", L"wide", FALSE), E_INVALIDARG);
}

TEST_F(PanelCtrls, KeysScrollAFocusedView) {
    struct Case {
        UINT vk;
        CPoint from;
        CPoint want;
    };
    // View 300 x 400 in a 188 x 88 client: last origin (112, 312); a line
    // is 40 (the default scroll speed), a page 88.
    const Case cases[] = {
        {VK_DOWN, CPoint(0, 0), CPoint(0, 40)},     {VK_UP, CPoint(0, 50), CPoint(0, 10)},
        {VK_NEXT, CPoint(0, 0), CPoint(0, 88)},     {VK_PRIOR, CPoint(0, 50), CPoint(0, 0)},
        {VK_END, CPoint(0, 0), CPoint(0, 312)},     {VK_HOME, CPoint(0, 200), CPoint(0, 0)},
        {VK_RIGHT, CPoint(100, 0), CPoint(112, 0)}, {VK_LEFT, CPoint(30, 0), CPoint(0, 0)},
    };
    auto root = NewRoot(
        L"<scrollview name='sv' pos='0,0' size='200,100' viewSize='300,400' "
        L"focusable='1'/>");
    auto* sv = root->FindChildByName2<SScrollView>(L"sv");
    // The view reports DLGC_WANTARROWS, so the arrow keys are delivered to it.
    EXPECT_EQ(sv->SendSwndMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_WANTARROWS));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.vk);
        sv->SetViewOrigin(c.from);
        BOOL handled = FALSE;
        // The handled flag is passed out. Clamping shows in the cases: Right from 100 stops at
        // 112, and Page Up from 50 stops at 0.
        sv->SendSwndMessage(WM_KEYDOWN, c.vk, 1, &handled);
        EXPECT_TRUE(handled);
        EXPECT_EQ(sv->GetViewOrigin(), c.want);
    }
    // The flag starts TRUE, so the check proves the view cleared it for Return.
    BOOL handled = TRUE;
    sv->SendSwndMessage(WM_KEYDOWN, VK_RETURN, 1, &handled);
    EXPECT_FALSE(handled) << "other keys go on";
}

// --- caption ---

class CaptionHost : public PanelCtrls {
protected:
    // The host is fixed at 300 x 200, and the resizable flag decides whether a double-click
    // maximises it. The caption covers the top 40 pixels, and its close child sits at x 260..290.
    void Make(bool resizable) {
        FixSize(host);
        host.GetHostAttr().SetAttribute(L"resizable", resizable ? L"1" : L"0", FALSE);
        ASSERT_NE(host.Create(nullptr, 100, 100, 300, 200), nullptr);
        host.GetRoot()->CreateChildrenFromXml(
            L"<caption name='cap' pos='0,0,-0,40'><window name='close' pos='-40,5' "
            L"size='30,30'/></caption>");
        host.ShowWindow(SW_SHOW);
        hwnd = host.GetHwnd();
        // The fake backend's native window counts how often a move of the host began.
        native = backend.Native(hwnd);
    }
    SHostWnd host;
    HWND hwnd = nullptr;
    SFakeHostNative* native = nullptr;
};

TEST_F(CaptionHost, PressOnTheEmptyAreaDragsTheHost) {
    Make(false);
    SWindow* cap = host.FindChildByName(L"cap");
    ASSERT_NE(cap, nullptr);
    EXPECT_TRUE(cap->IsClass(L"caption"));
    EXPECT_EQ(cap->GetWindowRect(), CRect(0, 0, 300, 40));
    EXPECT_EQ(host.GetRoot()->SwndFromPoint(CPoint(100, 20)), cap->GetSwnd());
    EXPECT_TRUE(native->IsVisible());
    // The pointer is moved in before the press, as it would be in a real sequence.
    backend.MouseMove(hwnd, CPoint(100, 20));
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(100, 20), MK_LBUTTON);
    EXPECT_EQ(native->MoveStarts(), 1);
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(100, 20));
    // A press on a child is the child's.
    backend.Click(hwnd, CPoint(270, 20));
    EXPECT_EQ(native->MoveStarts(), 1);
    // A double-click on a fixed-size host changes nothing.
    backend.DoubleClick(hwnd, CPoint(100, 20));
    EXPECT_FALSE(host.IsZoomed());
}

TEST_F(CaptionHost, DoubleClickMaximisesAndRestoresAResizableHost) {
    Make(true);
    backend.DoubleClick(hwnd, CPoint(100, 20));
    EXPECT_TRUE(host.IsZoomed());
    // The count is taken after the double-click so that only the following click is measured.
    const int starts = native->MoveStarts();
    backend.Click(hwnd, CPoint(100, 20));
    EXPECT_EQ(native->MoveStarts(), starts) << "a maximised window stays put";
    backend.DoubleClick(hwnd, CPoint(100, 20));
    EXPECT_FALSE(host.IsZoomed());
}

// A caption whose own map takes the presses, as a derived caption in its
// own mode does: the kit's dragging is left out.
class SwallowingCaption : public SCaption {
    // Its map handles the press and the double-click and returns 0, so SCaption never sees them.
    SOUI_CLASS_NAME(SCaption, L"swallowcaption")

public:
    // clang-format off
    SOUI_MSG_MAP_BEGIN()
        MESSAGE_HANDLER_EX(WM_LBUTTONDOWN, Swallow)
        MESSAGE_HANDLER_EX(WM_LBUTTONDBLCLK, Swallow)
    SOUI_MSG_MAP_END()
    // clang-format on
    LRESULT Swallow(UINT, WPARAM, LPARAM) { return 0; }
};

TEST_F(CaptionHost, DerivedMapCanKeepThePresses) {
    // The class is registered so that the swallowcaption tag in the XML can be built.
    app->RegisterWindowClass<SwallowingCaption>();
    FixSize(host);
    host.GetHostAttr().SetAttribute(L"resizable", L"1", FALSE);
    ASSERT_NE(host.Create(nullptr, 100, 100, 300, 200), nullptr);
    host.GetRoot()->CreateChildrenFromXml(L"<swallowcaption pos='0,0,-0,40'/>");
    host.ShowWindow(SW_SHOW);
    backend.DoubleClick(host.GetHwnd(), CPoint(100, 20));
    // Although the host is resizable, the swallowed double-click neither maximises it nor starts a
    // move.
    EXPECT_EQ(backend.Native(host.GetHwnd())->MoveStarts(), 0);
    EXPECT_FALSE(host.IsZoomed());
}

// --- GIF player ---

class GifPlayer : public PanelCtrls {
protected:
    // Three 20 x 10 bitmaps become the skin's frames. The skin goes into a pool pushed onto the
    // pool manager, so skin='gif3' in the XML finds it.
    GifPlayer() {
        // Three frames of 20 x 10: 100 ms, 50 ms, and one without a delay.
        auto skin = SAutoRefPtr<SSkinGif>::Adopt(new SSkinGif());
        skin->SetAttribute(L"name", L"gif3", TRUE);
        std::vector<SImageFrame> frames;
        for (const int delay : {100, 50, 0}) {
            SAutoRefPtr<IBitmap> bitmap = factory->CreateBitmap();
            bitmap->Init(20, 10, nullptr);
            frames.push_back(SImageFrame{bitmap, delay});
        }
        skin->SetFrames(frames);
        // A copy of the frames is kept so the tests can compare the drawn bitmap with a frame by
        // pointer.
        m_frames = frames;
        m_pool = SAutoRefPtr<SSkinPool>::Adopt(new SSkinPool());
        m_pool->AddSkin(skin.get());
        SSkinPoolMgr::Instance().PushSkinPool(m_pool);
    }

    // The bitmap the player drew last.
    const IBitmap* Drawn(SWindow* player) {
        // The player's rectangle is painted into a fresh recording target; the last bitmap
        // operation is the frame on screen, and null means nothing was drawn.
        auto rt = NewTarget();
        player->RedrawRegion(rt.get(), player->GetWindowRect());
        const auto ops = rt->OpsOf(SDrawOp::Kind::Bitmap);
        return ops.empty() ? nullptr : ops.back().bitmap;
    }

    std::vector<SImageFrame> m_frames;
    SAutoRefPtr<SSkinPool> m_pool;
};

TEST_F(GifPlayer, FramesAdvanceByTheirDelays) {
    auto root = NewRoot(
        L"<window name='box' pos='0,0' size='-1,-1'><gifplayer name='g' "
        L"pos='0,0' skin='gif3'/></window>");
    auto* player = root->FindChildByName2<SGifPlayer>(L"g");
    ASSERT_NE(player, nullptr);
    // With no size given, the player takes the skin's frame size.
    EXPECT_EQ(player->GetWindowRect(), CRect(0, 0, 20, 10)) << "the skin's size";
    EXPECT_TRUE(player->IsPlaying());
    struct Step {
        int advanceMs;
        int frame;
    };
    // 100 ms on frame 0, 50 on frame 1, 100 (no delay given) on frame 2.
    const Step steps[] = {{99, 0}, {1, 1}, {49, 1}, {1, 2}, {99, 2}, {1, 0}, {100, 1}};
    for (const Step& s : steps) {
        clock.Advance(s.advanceMs);
        EXPECT_EQ(player->GetCurFrame(), s.frame) << "at " << clock.now << " ms";
        EXPECT_EQ(Drawn(player), m_frames[static_cast<size_t>(s.frame)].bitmap.get());
    }
}

TEST_F(GifPlayer, StopsWhileHiddenAndStartsOverWhenShown) {
    auto root = NewRoot(
        L"<window name='box' pos='0,0' size='100,100'><gifplayer name='g' "
        L"pos='0,0' skin='gif3'/></window>");
    auto* player = root->FindChildByName2<SGifPlayer>(L"g");
    clock.Advance(100);
    ASSERT_EQ(player->GetCurFrame(), 1);
    // Hiding the player itself removes its frame timer at once.
    player->SetVisible(FALSE, TRUE);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(clock.HasTimer(player->GetSwnd(), SGifPlayer::kFrameTimer));
    player->SetVisible(TRUE, TRUE);
    // Showing it again starts over from frame 0 and resumes playing.
    EXPECT_EQ(player->GetCurFrame(), 0);
    EXPECT_TRUE(player->IsPlaying());

    // Hidden with its parent: the next tick stops it; painted again, it
    // starts from the first frame.
    clock.Advance(100);
    ASSERT_EQ(player->GetCurFrame(), 1);
    SWindow* box = root->FindChildByName(L"box");
    // Only the parent is hidden, so the player's timer stays until its next tick. The tick at 50
    // ms (frame 1's delay) stops playback without advancing the frame.
    box->SetVisible(FALSE, TRUE);
    clock.Advance(50);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->GetCurFrame(), 1);
    // With no timer left, more time changes nothing.
    clock.Advance(1000);
    EXPECT_EQ(player->GetCurFrame(), 1);
    box->SetVisible(TRUE, TRUE);
    // Painting after the parent is shown draws frame 0 and restarts playback.
    EXPECT_EQ(Drawn(player), m_frames[0].bitmap.get());
    EXPECT_TRUE(player->IsPlaying());
    clock.Advance(100);
    EXPECT_EQ(player->GetCurFrame(), 1);
}

TEST_F(GifPlayer, SizeAtScaleAndWithoutASkin) {
    auto root = NewRoot(
        L"<window pos='0,0' size='-1,-1' layout='vbox'>"
        L"<gifplayer name='g' skin='gif3'/><gifplayer name='none' size='30,30'/>"
        L"<gifplayer name='bad' size='30,30' skin='sk_states'/></window>",
        200);
    // At scale 200 the 20 x 10 frame takes 40 x 20.
    EXPECT_EQ(root->FindChildByName(L"g")->GetWindowRect().Size(), CSize(40, 20));
    auto* none = root->FindChildByName2<SGifPlayer>(L"none");
    // With no skin the player never plays and draws no bitmap.
    EXPECT_FALSE(none->IsPlaying());
    EXPECT_EQ(Drawn(none), nullptr);
    auto* bad = root->FindChildByName2<SGifPlayer>(L"bad");
    // sk_states is not a GIF skin, so the player keeps none.
    EXPECT_EQ(bad->GetGifSkin(), nullptr) << "not a GIF skin";
    EXPECT_FALSE(bad->IsPlaying());
    // Setting a GIF skin by name succeeds and starts playback; an unknown name returns FALSE and
    // leaves the player stopped.
    EXPECT_TRUE(bad->SetGifSkin(L"gif3"));
    EXPECT_TRUE(bad->IsPlaying());
    EXPECT_FALSE(bad->SetGifSkin(L"missing"));
    EXPECT_FALSE(bad->IsPlaying());
}

}  // namespace
