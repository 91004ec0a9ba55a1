// The scrollable panel: scroll information kept in range, the scroll codes,
// the client rectangle without the bars at two scales, bar input routed as
// non-client messages through a host, the wheel, thumb drags, arrow and
// rail presses repeating on a manual clock, and the bars' look by state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/panel/spanel.h"
#include "kit/registry/register_panel.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"
#include "tests/kit/panel/panel_test_support.h"

namespace {

using namespace kit;
using paneltest::ManualContainer;
using paneltest::TestPanel;

// Registers the panel controls and TestPanel on the host fixture's app. Default sizes are set in
// dp so they follow the root's scale.
class Panels : public kittest::HostFixture {
protected:
    Panels() {
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        RegisterPanelControls(*app);
        app->RegisterWindowClass<TestPanel>();
    }
    ~Panels() override { SLayoutSize::SetDefaultUnit(LayoutUnit::px); }

    // A 400 x 300 (at 100 %) root in the manual container holding `xml`.
    SAutoRefPtr<SWindow> NewRoot(const std::wstring& xml, int scale = 100) {
        auto root = SAutoRefPtr<SWindow>::Adopt(new SWindow());
        root->SetContainer(&clock);
        EXPECT_NE(root->CreateChildrenFromXml(xml), nullptr);
        // The root is sized in pixels, so at 200 % it becomes 800 x 600.
        root->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
        root->Move(CRect(0, 0, 400 * scale / 100, 300 * scale / 100));
        return root;
    }

    // A panel 200 x 100 at the root's top-left with a vertical range that
    // scrolls (0..199, page 100: the thumb is 38 pixels of the 76-pixel rail).
    TestPanel* VerticalPanel(SWindow* root) {
        // The rail is 100 minus two 12-pixel arrows, 76 pixels. A page of 100 over 200 positions
        // makes the thumb 76 * 100 / 200 = 38 pixels.
        auto* panel = root->FindChildByName2<TestPanel>(L"p");
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = 199;
        si.nPage = 100;
        panel->SetScrollInfo(si, TRUE);
        panel->ShowScrollBar(SB_VERT, TRUE);
        return panel;
    }

    // Sends a mouse message straight to the window, packing the key state into wParam and the
    // point into lParam. Releases pass 0 as the keys.
    static void Nc(SWindow* w, UINT msg, CPoint pt, WPARAM keys = MK_LBUTTON) {
        w->SendSwndMessage(msg, keys, MAKELPARAM(pt.x, pt.y));
    }

    // Serves as the roots' container. It supplies the capture, timers run by Advance and a count
    // of redraw requests.
    ManualContainer clock;
};

constexpr const wchar_t* kPanelXml =
    L"<testpanel name='p' pos='0,0' size='200,100' scrollSpeed='10'/>";

// --- scroll information ---

TEST_F(Panels, ScrollInfoKeepsThePositionInRange) {
    struct Case {
        const char* what;
        int min, max;
        UINT page;
        int pos;
        int wantPos;
        UINT wantPage;
        int wantMaxPos;
    };
    // The last position is max - page + 1, so 0..99 with page 10 ends at 90. A page wider than the
    // range is cut to the range's 10 positions. With no page, the last position is the maximum
    // itself.
    const Case cases[] = {
        {"inside", 0, 99, 10, 40, 40, 10, 90},
        {"past the last page", 0, 99, 10, 95, 90, 10, 90},
        {"below the minimum", 10, 109, 10, -5, 10, 10, 100},
        {"page larger than the range", 0, 9, 20, 5, 0, 10, 0},
        {"no page", 0, 99, 0, 150, 99, 0, 99},
        {"empty range", 5, 5, 1, 7, 5, 1, 5},
    };
    auto root = NewRoot(kPanelXml);
    auto* panel = root->FindChildByName2<TestPanel>(L"p");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMin = c.min;
        si.nMax = c.max;
        si.nPage = c.page;
        si.nPos = c.pos;
        panel->SetScrollInfo(si, TRUE);
        const SCROLLINFO got = panel->GetScrollInfo(TRUE);
        EXPECT_EQ(got.nPos, c.wantPos);
        EXPECT_EQ(got.nPage, c.wantPage);
        EXPECT_EQ(panel->GetMaxScrollPos(TRUE), c.wantMaxPos);
        EXPECT_EQ(panel->GetScrollPos(TRUE), c.wantPos);
    }
    // Only the masked members change.
    SCROLLINFO pos;
    pos.fMask = SIF_POS;
    pos.nPos = 3;
    pos.nMax = 1000;
    panel->SetScrollInfo(pos, TRUE);
    // nMax is ignored because only SIF_POS is masked, so the 5 from the empty-range case stays.
    EXPECT_EQ(panel->GetScrollInfo(TRUE).nMax, 5);
    // The horizontal bar keeps its own.
    EXPECT_EQ(panel->GetScrollInfo(FALSE).nMax, 0);
}

TEST_F(Panels, ShrinkingTheRangePullsThePositionBack) {
    auto root = NewRoot(kPanelXml);
    auto* panel = root->FindChildByName2<TestPanel>(L"p");
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMax = 999;
    si.nPage = 100;
    si.nPos = 800;
    panel->SetScrollInfo(si, FALSE);
    ASSERT_EQ(panel->GetScrollPos(FALSE), 800);
    panel->SetScrollRange(FALSE, 0, 499, TRUE);
    // With 0..499 and page 100 the last position is 400, so 800 is pulled back to 400.
    EXPECT_EQ(panel->GetScrollPos(FALSE), 400);
    panel->SetScrollRange(FALSE, 0, 50, TRUE);
    // 0..50 has 51 positions, so page 100 is cut to 51 and the only position is 0.
    EXPECT_EQ(panel->GetScrollInfo(FALSE).nPage, 51u) << "the page is held to the range";
    EXPECT_EQ(panel->GetScrollPos(FALSE), 0);
    EXPECT_FALSE(panel->SetScrollPos(FALSE, 10, TRUE)) << "nothing to scroll";
    int lo = -1;
    int hi = -1;
    panel->GetScrollRange(FALSE, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
    // TestPanel records its scroll calls, and none were made by setting information.
    EXPECT_TRUE(panel->calls.empty()) << "setting information is not scrolling";
}

TEST_F(Panels, OnlyChangesRepaint) {
    // Lists set their bars while painting: the same information again must
    // not ask for another paint.
    auto root = NewRoot(kPanelXml);
    TestPanel* panel = VerticalPanel(root);
    SCROLLINFO si = panel->GetScrollInfo(TRUE);
    // redraws counts the repaint requests the panel made to the container.
    int before = clock.redraws;
    panel->SetScrollInfo(si, TRUE);
    panel->SetScrollPos(TRUE, si.nPos, TRUE);
    panel->SetScrollRange(TRUE, si.nMin, si.nMax, TRUE);
    panel->ShowScrollBar(SB_VERT, TRUE);
    EXPECT_EQ(clock.redraws, before);
    si.nPos = 30;
    panel->SetScrollInfo(si, TRUE);
    EXPECT_GT(clock.redraws, before) << "a new position repaints";
    before = clock.redraws;
    si.nPage = 50;
    panel->SetScrollInfo(si, TRUE);
    EXPECT_GT(clock.redraws, before) << "a new page repaints the bar";
}

TEST_F(Panels, ScrollCodesMoveThePosition) {
    struct Case {
        UINT code;
        int from;
        int arg;
        int want;
        BOOL moved;
    };
    // Range 0..199, page 40 (last position 160), lines of 10 pixels.
    const Case cases[] = {
        {SB_LINEUP, 50, 0, 40, TRUE},        {SB_LINEDOWN, 50, 0, 60, TRUE},
        {SB_PAGEUP, 50, 0, 10, TRUE},        {SB_PAGEDOWN, 50, 0, 90, TRUE},
        {SB_PAGEUP, 30, 0, 0, TRUE},         {SB_PAGEDOWN, 150, 0, 160, TRUE},
        {SB_THUMBTRACK, 50, 77, 77, TRUE},   {SB_THUMBPOSITION, 50, 300, 160, TRUE},
        {SB_THUMBPOSITION, 50, -4, 0, TRUE}, {SB_TOP, 50, 0, 0, TRUE},
        {SB_BOTTOM, 50, 0, 160, TRUE},       {SB_ENDSCROLL, 50, 0, 50, FALSE},
        {SB_LINEUP, 0, 0, 0, FALSE},         {SB_LINEDOWN, 160, 0, 160, FALSE},
    };
    auto root = NewRoot(kPanelXml);
    auto* panel = root->FindChildByName2<TestPanel>(L"p");
    int scrolls = 0;
    // The check inside the handler proves the position is stored before the event fires.
    panel->subscribeEvent(EVT_SCROLL, [&](EventArgs* e) {
        auto* evt = static_cast<EventScroll*>(e);
        EXPECT_TRUE(evt->bVertical);
        EXPECT_EQ(evt->nPos, panel->GetScrollPos(TRUE));
        ++scrolls;
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " from " << c.from);
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMax = 199;
        si.nPage = 40;
        si.nPos = c.from;
        panel->SetScrollInfo(si, TRUE);
        const int before = scrolls;
        EXPECT_EQ(panel->OnScroll(TRUE, c.code, c.arg), c.moved);
        EXPECT_EQ(panel->GetScrollPos(TRUE), c.want);
        EXPECT_EQ(scrolls - before, c.moved ? 1 : 0) << "an event for each move";
        if (c.code == SB_THUMBTRACK) {
            EXPECT_EQ(panel->GetScrollInfo(TRUE).nTrackPos, c.want);
        }
    }
}

// --- geometry ---

TEST_F(Panels, ClientRectLeavesOutTheVisibleBars) {
    struct Case {
        int scale;
        int bars;  // SB_HORZ, SB_VERT, SB_BOTH, or -1 for none
        const wchar_t* sbWidth;
        CRect client;
        CRect vbar;
        CRect hbar;
    };
    // A panel at (10,10) 200 x 100 with a 2-pixel margin; bars 12 dp by
    // default.
    const Case cases[] = {
        {100, -1, L"", CRect(12, 12, 208, 108), CRect(), CRect()},
        {100, SB_VERT, L"", CRect(12, 12, 196, 108), CRect(196, 12, 208, 108), CRect()},
        {100, SB_HORZ, L"", CRect(12, 12, 208, 96), CRect(), CRect(12, 96, 208, 108)},
        {100, SB_BOTH, L"", CRect(12, 12, 196, 96), CRect(196, 12, 208, 96),
         CRect(12, 96, 196, 108)},
        {200, SB_BOTH, L"", CRect(24, 24, 392, 192), CRect(392, 24, 416, 192),
         CRect(24, 192, 392, 216)},
        {200, SB_VERT, L"", CRect(24, 24, 392, 216), CRect(392, 24, 416, 216), CRect()},
        {150, SB_BOTH, L"", CRect(18, 18, 294, 144), CRect(294, 18, 312, 144),
         CRect(18, 144, 294, 162)},
        {100, SB_VERT, L"8", CRect(12, 12, 200, 108), CRect(200, 12, 208, 108), CRect()},
        {200, SB_VERT, L"8", CRect(24, 24, 400, 216), CRect(400, 24, 416, 216), CRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " bars " << c.bars << " width "
                                        << (c.sbWidth[0] ? "8" : "default"));
        std::wstring xml = L"<testpanel name='p' pos='10,10' size='200,100' margin='2'";
        if (c.sbWidth[0]) xml += std::wstring(L" sbWidth='") + c.sbWidth + L"'";
        xml += L"><window name='fill' size='-2,-2'/></testpanel>";
        auto root = NewRoot(xml, c.scale);
        auto* panel = root->FindChildByName2<TestPanel>(L"p");
        // -1 means no bar is shown.
        if (c.bars >= 0) panel->ShowScrollBar(c.bars, TRUE);
        EXPECT_EQ(panel->GetClientRect(), c.client);
        EXPECT_EQ(panel->GetScrollBarRect(TRUE), c.vbar);
        EXPECT_EQ(panel->GetScrollBarRect(FALSE), c.hbar);
        // Showing a bar reflows the children: the fill window must shrink to the new client rect.
        EXPECT_EQ(root->FindChildByName(L"fill")->GetWindowRect(), c.client)
            << "children are laid out in the client area again";
        // Over a bar the panel itself is hit, and reports the non-client part.
        if (!c.vbar.IsRectEmpty()) {
            // The bar's centre must hit the panel itself, and OnNcHitTest must report non-client
            // there.
            const CPoint onBar = c.vbar.CenterPoint();
            EXPECT_EQ(root->SwndFromPoint(onBar), panel->GetSwnd());
            EXPECT_TRUE(panel->OnNcHitTest(onBar));
        }
        EXPECT_FALSE(panel->OnNcHitTest(c.client.CenterPoint()));
        panel->ShowScrollBar(SB_BOTH, FALSE);
        const int s = c.scale;
        // With both bars hidden, the client rect is the margin-inset rect at the case's scale.
        const CRect inner(12 * s / 100, 12 * s / 100, 208 * s / 100, 108 * s / 100);
        EXPECT_EQ(panel->GetClientRect(), inner);
        EXPECT_EQ(root->FindChildByName(L"fill")->GetWindowRect(), inner);
    }
}

TEST_F(Panels, PartsSplitTheBar) {
    auto root = NewRoot(kPanelXml);
    TestPanel* panel = VerticalPanel(root);
    // Bar (188,0)-(200,100): arrows of 12, rail 12..88, thumb 38 long.
    EXPECT_EQ(panel->GetSbPartRect(TRUE, SbPart::LineUp), CRect(188, 0, 200, 12));
    EXPECT_EQ(panel->GetSbPartRect(TRUE, SbPart::LineDown), CRect(188, 88, 200, 100));
    EXPECT_EQ(panel->GetSbPartRect(TRUE, SbPart::Thumb), CRect(188, 12, 200, 50));
    EXPECT_EQ(panel->GetSbPartRect(TRUE, SbPart::PageDown), CRect(188, 50, 200, 88));
    EXPECT_TRUE(panel->GetSbPartRect(TRUE, SbPart::PageUp).IsRectEmpty());
    // 100 is the last position, so the thumb moves its full 38 pixels, to 50..88.
    panel->SetScrollPos(TRUE, 100, TRUE);
    EXPECT_EQ(panel->GetSbPartRect(TRUE, SbPart::Thumb), CRect(188, 50, 200, 88));
    // y 20 lies above the moved thumb, in the rail, which is PageUp.
    EXPECT_EQ(panel->HitTestScrollBar(CPoint(190, 20)), SbPart::PageUp);
    BOOL vertical = FALSE;
    EXPECT_EQ(panel->HitTestScrollBar(CPoint(190, 95), &vertical), SbPart::LineDown);
    EXPECT_TRUE(vertical);
    EXPECT_EQ(panel->HitTestScrollBar(CPoint(100, 50)), SbPart::None);
}

// --- input through a host ---

class PanelHost : public Panels {
protected:
    PanelHost() {
        // A host built from code keeps the size it is made with.
        host.GetHostAttr().SetAttribute(L"width", L"300", FALSE);
        host.GetHostAttr().SetAttribute(L"height", L"200", FALSE);
        // The host sits at 100,100, but backend points are in client pixels, so the panel's bar is
        // at x 188..200.
        EXPECT_NE(host.Create(nullptr, 100, 100, 300, 200), nullptr);
        host.GetRoot()->CreateChildrenFromXml(kPanelXml);
        host.ShowWindow(SW_SHOW);
        panel = VerticalPanel(host.GetRoot());
        hwnd = host.GetHwnd();
    }
    SHostWnd host;
    TestPanel* panel = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(PanelHost, BarInputNeverReachesTheClientHandlers) {
    // The down arrow covers y 88..100, and one press scrolls a line of 10.
    backend.Click(hwnd, CPoint(194, 94));  // the down arrow
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10);
    // At position 10 the thumb starts at 12 + 38 * 10 / 100, that is 15, and ends near 53. A press
    // at 70 falls on the rail below it and pages down by 100, which is held to the last position,
    // 100.
    backend.Click(hwnd, CPoint(194, 70));  // the rail below the thumb
    EXPECT_EQ(panel->GetScrollPos(TRUE), 100);
    EXPECT_TRUE(panel->clientMouse.empty()) << "bar clicks are non-client";
    // After the release, no element holds the capture.
    EXPECT_EQ(host.OnGetSwndCapture(), 0u) << "the release let the mouse go";

    backend.Click(hwnd, CPoint(50, 50));
    // A click in the client area reaches the client handlers as a move, a press and a release.
    EXPECT_EQ(panel->clientMouse, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 100);
}

TEST_F(PanelHost, ThumbFollowsThePointerWhileDragged) {
    // Thumb 12..50 at position 0: 38 pixels of travel for 100 positions.
    backend.MouseMove(hwnd, CPoint(194, 31));
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(194, 31), MK_LBUTTON);
    EXPECT_EQ(host.OnGetSwndCapture(), panel->GetSwnd());
    // 19 pixels of movement times 100 / 38 gives position 50.
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(194, 50), MK_LBUTTON);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 50);
    // Far outside the panel the drag goes on, held at the end.
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(20, 190), MK_LBUTTON);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 100);
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(194, 41), MK_LBUTTON);
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(194, 41));
    // 10 pixels of movement times 100 / 38 truncates to 26.
    EXPECT_EQ(panel->GetScrollPos(TRUE), 26);
    // Each of the three moves during the drag tracks, and the release adds a position then an end
    // code. The move before the press produced nothing.
    EXPECT_EQ(panel->Codes(), (std::vector<UINT>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBTRACK,
                                                 SB_THUMBPOSITION, SB_ENDSCROLL}));
    EXPECT_EQ(host.OnGetSwndCapture(), 0u);
    EXPECT_TRUE(panel->clientMouse.empty());
    // After the release the client gets its moves again.
    backend.MouseMove(hwnd, CPoint(60, 60));
    EXPECT_EQ(panel->clientMouse, std::vector<UINT>{WM_MOUSEMOVE});
}

TEST_F(PanelHost, LeavingTheBarCoolsItsParts) {
    // The hand cursor on the panel lets the test tell the bar's arrow cursor apart from the
    // client's.
    host.GetRoot()->FindChildByName(L"p")->SetAttribute(L"cursor", L"hand", FALSE);
    // Repaints everything and returns the colour of the last rounded fill, which is the thumb, or
    // 0 when none was drawn.
    auto thumbColour = [&]() -> COLORREF {
        host.InvalidateAll();
        backend.PaintAll();
        const auto fills = backend.Native(hwnd)->Buffer().OpsOf(SDrawOp::Kind::FillRoundRect);
        return fills.empty() ? 0 : fills.back().color;
    };
    const COLORREF normal = thumbColour();
    backend.MouseMove(hwnd, CPoint(194, 31));
    EXPECT_NE(thumbColour(), normal) << "hot over the thumb";
    EXPECT_EQ(backend.Native(hwnd)->Cursor(), L"arrow") << "the bars keep the arrow";
    backend.MouseMove(hwnd, CPoint(100, 50));
    EXPECT_EQ(thumbColour(), normal) << "into the client area";
    EXPECT_EQ(backend.Native(hwnd)->Cursor(), L"hand");
    EXPECT_EQ(panel->clientMouse, std::vector<UINT>{WM_MOUSEMOVE});
    backend.MouseMove(hwnd, CPoint(194, 31));
    // 250,150 lies outside the 200 x 100 panel.
    backend.MouseMove(hwnd, CPoint(250, 150));
    EXPECT_EQ(thumbColour(), normal) << "out of the panel";
    backend.MouseMove(hwnd, CPoint(194, 31));
    backend.MouseLeave(hwnd);
    EXPECT_EQ(thumbColour(), normal) << "out of the window";
}

TEST_F(PanelHost, HeldArrowRepeatsOnTheHostsTimers) {
    backend.MouseMove(hwnd, CPoint(194, 94));
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(194, 94), MK_LBUTTON);
    // These are real timers: the first line gives 10, and at least two repeats are needed to reach
    // 30.
    ASSERT_TRUE(kittest::RunUntil([&] { return panel->GetScrollPos(TRUE) >= 30; }, 3000));
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(194, 94));
    const int released = panel->GetScrollPos(TRUE);
    // 300 ms with no change shows the release stopped the repeat.
    EXPECT_FALSE(kittest::RunUntil([&] { return panel->GetScrollPos(TRUE) != released; }, 300))
        << "the release stops it";
}

TEST_F(PanelHost, WheelScrollsBySpeedPerNotch) {
    backend.MouseMove(hwnd, CPoint(50, 50));
    // One notch of -120 scrolls down one 10-pixel line.
    backend.Wheel(hwnd, CPoint(50, 50), -120);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10);
    // -360 is three notches, 30 more, reaching 40. The +120 that follows goes back up to 30.
    backend.Wheel(hwnd, CPoint(50, 50), -360);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 40);
    backend.Wheel(hwnd, CPoint(50, 50), 120);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 30);
    // A fine wheel's small steps add up to a notch.
    for (int i = 0; i < 3; ++i) backend.Wheel(hwnd, CPoint(50, 50), -40);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 40);
    // Over the bar too.
    backend.MouseMove(hwnd, CPoint(194, 60));
    backend.Wheel(hwnd, CPoint(194, 60), -120);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 50);
}

TEST_F(Panels, WheelPicksTheDirection) {
    struct Case {
        const char* what;
        int bars;
        WPARAM keys;
        UINT msg;
        int delta;
        int wantV;
        int wantH;
        bool handled;
    };
    // Shift moves vertical wheel input to the horizontal bar only when one is shown. A tilt to the
    // right with a positive delta scrolls right. With no bar shown the message is left unhandled,
    // for the parent.
    const Case cases[] = {
        {"vertical", SB_BOTH, 0, WM_MOUSEWHEEL, -120, 10, 0, true},
        {"shift turns it sideways", SB_BOTH, MK_SHIFT, WM_MOUSEWHEEL, -120, 0, 10, true},
        {"only a horizontal bar", SB_HORZ, 0, WM_MOUSEWHEEL, -240, 0, 20, true},
        {"shift without a horizontal bar", SB_VERT, MK_SHIFT, WM_MOUSEWHEEL, -120, 10, 0, true},
        {"tilt to the right", SB_BOTH, 0, WM_MOUSEHWHEEL, 120, 0, 10, true},
        {"no bar: the parent's", -1, 0, WM_MOUSEWHEEL, -120, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = NewRoot(kPanelXml);
        auto* panel = root->FindChildByName2<TestPanel>(L"p");
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMax = 999;
        si.nPage = 100;
        panel->SetScrollInfo(si, TRUE);
        panel->SetScrollInfo(si, FALSE);
        if (c.bars >= 0) panel->ShowScrollBar(c.bars, TRUE);
        BOOL handled = FALSE;
        // As in a real wheel message, the key state goes in the low word of wParam and the delta
        // in the high word.
        panel->SendSwndMessage(c.msg, MAKEWPARAM(static_cast<int>(c.keys), c.delta),
                               MAKELPARAM(50, 50), &handled);
        EXPECT_EQ(panel->GetScrollPos(TRUE), c.wantV);
        EXPECT_EQ(panel->GetScrollPos(FALSE), c.wantH);
        EXPECT_EQ(handled != FALSE, c.handled);
    }
}

// --- held presses on the manual clock ---

TEST_F(Panels, HeldArrowRepeatsWhileThePointerStaysOnIt) {
    auto root = NewRoot(kPanelXml);
    TestPanel* panel = VerticalPanel(root);
    const CPoint arrow(194, 94);
    // The press scrolls one line at once and takes the capture.
    Nc(panel, WM_NCLBUTTONDOWN, arrow);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10) << "a press scrolls a line at once";
    EXPECT_EQ(clock.capture, panel->GetSwnd());
    // Repeats begin 400 ms after the press. By 500 ms two 50 ms repeats have run, giving 40.
    clock.Advance(399);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10) << "a pause before repeating";
    clock.Advance(1);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 20);
    clock.Advance(100);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 40) << "then every 50 ms";
    // Off the arrow the repeat rests; back on it, it goes on.
    Nc(panel, WM_NCMOUSEMOVE, CPoint(100, 40));
    clock.Advance(200);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 40);
    Nc(panel, WM_NCMOUSEMOVE, arrow);
    clock.Advance(50);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 50);
    Nc(panel, WM_NCLBUTTONUP, arrow, 0);
    EXPECT_EQ(clock.capture, 0u);
    // The release kills the repeat timer as well as the capture.
    EXPECT_FALSE(clock.HasTimer(panel->GetSwnd(), SPanel::kSbTimerRepeat));
    clock.Advance(1000);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 50) << "the release stops it";
    EXPECT_EQ(panel->Codes().back(), static_cast<UINT>(SB_ENDSCROLL));
}

TEST_F(Panels, HeldRailPagesUntilTheThumbReachesThePointer) {
    auto root = NewRoot(kPanelXml);
    TestPanel* panel = VerticalPanel(root);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMax = 999;  // thumb 16 (its least), 60 pixels of travel for 900 positions
    si.nPage = 100;
    panel->SetScrollInfo(si, TRUE);
    Nc(panel, WM_NCLBUTTONDOWN, CPoint(194, 70));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 100);
    // Paging from 100 to 700 takes six repeats, at 400, 450, 500, 550, 600 and 650 ms. 2000 ms
    // leaves time to spare, so 700 is where paging stopped by itself.
    clock.Advance(2000);
    // The thumb (12 + 60 * pos / 900, 16 long) covers y 70 from 630 on.
    EXPECT_EQ(panel->GetScrollPos(TRUE), 700);
    EXPECT_TRUE(panel->GetSbPartRect(TRUE, SbPart::Thumb).PtInRect(CPoint(194, 70)));
    Nc(panel, WM_NCLBUTTONUP, CPoint(194, 70), 0);
}

TEST_F(Panels, LostCaptureEndsAPress) {
    auto root = NewRoot(kPanelXml);
    TestPanel* panel = VerticalPanel(root);
    Nc(panel, WM_NCLBUTTONDOWN, CPoint(194, 31));  // the thumb
    // During a thumb drag, OnNcHitTest claims every point, so moves keep reaching the bar.
    EXPECT_TRUE(panel->OnNcHitTest(CPoint(50, 50))) << "a drag keeps the mouse";
    clock.capture = 0;  // taken away (the window was hidden, say)
    EXPECT_FALSE(panel->OnNcHitTest(CPoint(50, 50)));
    // A move without the button after a missed release ends a press too.
    Nc(panel, WM_NCLBUTTONDOWN, CPoint(194, 94));
    Nc(panel, WM_NCMOUSEMOVE, CPoint(194, 94), 0);
    EXPECT_EQ(clock.capture, 0u);
    EXPECT_FALSE(clock.HasTimer(panel->GetSwnd(), SPanel::kSbTimerWait));
}

TEST_F(Panels, PlainMessagesOverTheBarsWorkToo) {
    // As a container that never asks OnNcHitTest (an item panel) sends them.
    auto root = NewRoot(L"<div name='d' pos='0,0' size='200,100' scrollSpeed='10'/>");
    auto* panel = root->FindChildByName2<SPanel>(L"d");
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMax = 199;
    si.nPage = 100;
    panel->SetScrollInfo(si, TRUE);
    panel->ShowScrollBar(SB_VERT, TRUE);
    // Over the bar, even a plain button message acts as a bar press and scrolls a line.
    Nc(panel, WM_LBUTTONDOWN, CPoint(194, 94));
    Nc(panel, WM_LBUTTONUP, CPoint(194, 94), 0);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10);
    EXPECT_EQ(clock.capture, 0u);
    // In the client area they are the window's as always (a press captures).
    Nc(panel, WM_LBUTTONDOWN, CPoint(50, 50));
    EXPECT_EQ(clock.capture, panel->GetSwnd());
    Nc(panel, WM_LBUTTONUP, CPoint(50, 50), 0);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 10);
}

TEST_F(Panels, DisabledBarTakesNoPresses) {
    auto root = NewRoot(kPanelXml);
    TestPanel* panel = VerticalPanel(root);
    // With sbEnable off, neither presses nor the wheel may change the position or take the
    // capture.
    panel->SetAttribute(L"sbEnable", L"0", FALSE);
    EXPECT_FALSE(panel->IsScrollBarEnable(TRUE));
    Nc(panel, WM_NCLBUTTONDOWN, CPoint(194, 94));
    EXPECT_EQ(panel->GetScrollPos(TRUE), 0);
    EXPECT_EQ(clock.capture, 0u);
    BOOL handled = FALSE;
    panel->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0, &handled);
    EXPECT_EQ(panel->GetScrollPos(TRUE), 0);
}

// --- the look ---

TEST_F(Panels, FlatBarsDrawTheirStates) {
    auto root = NewRoot(kPanelXml);
    TestPanel* panel = VerticalPanel(root);
    // Renders into a recording target. It expects exactly one rounded fill, the thumb, and returns
    // 0 otherwise.
    auto thumbColour = [&]() -> COLORREF {
        auto rt = NewTarget();
        panel->RedrawRegion(rt.get(), panel->GetWindowRect());
        const auto fills = rt->OpsOf(SDrawOp::Kind::FillRoundRect);
        if (fills.size() != 1) return 0;
        // Inside the thumb part, clear of its ends.
        EXPECT_TRUE(CRect(188, 12, 200, 50).PtInRect(fills[0].rect.CenterPoint()));
        return fills[0].color;
    };
    const COLORREF normal = thumbColour();
    // Hover, then press, then release and leave. After the leave the thumb must be back to its
    // normal colour.
    Nc(panel, WM_NCMOUSEMOVE, CPoint(194, 31), 0);
    const COLORREF hover = thumbColour();
    Nc(panel, WM_NCLBUTTONDOWN, CPoint(194, 31));
    const COLORREF pressed = thumbColour();
    Nc(panel, WM_NCLBUTTONUP, CPoint(194, 31), 0);
    panel->SendSwndMessage(WM_NCMOUSELEAVE);
    EXPECT_EQ(thumbColour(), normal);
    // Disabled must differ from both the normal and the pressed colours.
    panel->EnableWindow(FALSE);
    const COLORREF disabled = thumbColour();
    EXPECT_NE(normal, 0u);
    EXPECT_NE(hover, normal);
    EXPECT_NE(pressed, hover);
    EXPECT_NE(disabled, normal);
    EXPECT_NE(disabled, pressed);

    // A held arrow looks pressed while the pointer is on it.
    auto arrowFill = [&]() -> COLORREF {
        auto rt = NewTarget();
        panel->RedrawRegion(rt.get(), panel->GetWindowRect());
        for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::FillRect)) {
            if (op.rect == CRect(188, 88, 200, 100)) return op.color;
        }
        return CR_INVALID;
    };
    panel->EnableWindow(TRUE);
    EXPECT_EQ(arrowFill(), CR_INVALID) << "a plain arrow is the rail";
    Nc(panel, WM_NCLBUTTONDOWN, CPoint(194, 94));
    const COLORREF held = arrowFill();
    EXPECT_NE(held, CR_INVALID);
    // Still held but off the arrow, the arrow loses its pressed look.
    Nc(panel, WM_NCMOUSEMOVE, CPoint(194, 70));
    EXPECT_NE(arrowFill(), held) << "off the arrow";
    Nc(panel, WM_NCMOUSEMOVE, CPoint(194, 94));
    EXPECT_EQ(arrowFill(), held);
    Nc(panel, WM_NCLBUTTONUP, CPoint(194, 94), 0);

    // A range the page covers has no thumb.
    panel->SetScrollRange(TRUE, 0, 50, TRUE);
    auto rt = NewTarget();
    panel->RedrawRegion(rt.get(), panel->GetWindowRect());
    EXPECT_TRUE(rt->OpsOf(SDrawOp::Kind::FillRoundRect).empty());
}

TEST_F(Panels, SkinnedBarsDrawPartsByState) {
    // sk_sb: cells of 4 x 5 pixels; 8 columns (vertical parts first), rows
    // by state.
    auto root = NewRoot(L"<testpanel name='p' pos='0,0' size='200,100' sbSkin='sk_sb'/>");
    TestPanel* panel = VerticalPanel(root);
    // The bar width comes from the skin cell, 4, so the client area ends at 196.
    EXPECT_EQ(panel->GetSbWidth(), 4) << "the skin's cell width";
    EXPECT_EQ(panel->GetSbArrowSize(), 5) << "the skin's cell height";
    EXPECT_EQ(panel->GetClientRect(), CRect(0, 0, 196, 100));
    // 198,2 lies in the up arrow, 196..200 by 0..5.
    Nc(panel, WM_NCMOUSEMOVE, CPoint(198, 2), 0);  // hover on the up arrow
    auto rt = NewTarget();
    panel->RedrawRegion(rt.get(), panel->GetWindowRect());
    bool upArrowHot = false;
    for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::Bitmap)) {
        // The bitmap drawn over the up arrow must take its source from the hover row of the skin.
        if (op.rect == CRect(196, 0, 200, 5)) upArrowHot = op.src == CRect(0, 5, 4, 10);
    }
    EXPECT_TRUE(upArrowHot) << "column 0 (up arrow), row 1 (hover)";
}

}  // namespace
