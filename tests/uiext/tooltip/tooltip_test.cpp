// Tooltips through the host's real hit test on the fake backend: delays on
// the manual clock, hiding, and placement on the monitors.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/kit/kit_test_support.h"
#include "tests/uiext/dialog/dlg_fixture.h"
#include "tests/uiext/dialog/dlg_test_windows.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/tooltip/mgr_tooltip.h"
#include "uiext/tooltip/tooltip_cmn.h"

namespace {

using namespace kit;
using dlgtest::Screen;

constexpr CPoint kOwnerAt(100, 100);

class Tips : public dlgtest::DlgFixture {
protected:
    Tips() { Open(kOwnerAt); }

    void Open(CPoint at) {
        owner.Create(nullptr, at.x, at.y, 600, 400);
        owner.ShowWindow(SW_SHOW);
        manager = dynamic_cast<SMgrTooltip*>(owner.GetToolTip());
        popup = manager ? manager->GetCommonTip() : nullptr;
        tipButton = dlgtest::CentreOf(owner, L"btn_tip");
        ASSERT_NE(popup, nullptr);
    }
    HWND Owner() const { return owner.GetHwnd(); }
    // The pointer comes to rest right after the move that finds the
    // control and its tip (as on a small button).
    void RestOn(CPoint pt) { backend.MouseMove(Owner(), pt); }
    void ShowTip() {
        RestOn(tipButton);
        timers.Advance(300);
        ASSERT_TRUE(popup->IsWindowVisible());
    }

    SDlgBaseWnd owner{L"LAYOUT:XML_TEST_OWNER"};
    SMgrTooltip* manager = nullptr;
    STooltipCmn* popup = nullptr;
    CPoint tipButton;
};

TEST_F(Tips, ShowAfter300MsBelowThePointerAndHide5000MsLater) {
    const CPoint pt(30, 25);  // inside "btn_tip"
    RestOn(pt);
    EXPECT_EQ(timers.Period(popup->GetHwnd(), TIMER_TIP_SHOW), 300u);
    timers.Advance(299);
    EXPECT_FALSE(popup->IsWindowVisible());
    timers.Advance(1);
    ASSERT_TRUE(popup->IsWindowVisible());
    EXPECT_EQ(popup->GetText(), L"按钮提示");
    EXPECT_EQ(popup->GetWindowRect().TopLeft(), kOwnerAt + CPoint(pt.x, pt.y + 24));
    EXPECT_GT(popup->GetWindowRect().Width(), 0);
    EXPECT_EQ(timers.Period(popup->GetHwnd(), TIMER_TIP_HIDE), 5000u);

    // Moves inside the control do not move a tip that shows.
    backend.MouseMove(Owner(), pt + CPoint(5, 2));
    EXPECT_EQ(popup->GetWindowRect().TopLeft(), kOwnerAt + CPoint(pt.x, pt.y + 24));
    timers.Advance(4999);
    EXPECT_TRUE(popup->IsWindowVisible());
    timers.Advance(1);
    EXPECT_FALSE(popup->IsWindowVisible());
    EXPECT_TRUE(popup->GetText().empty());
}

TEST_F(Tips, APopupHasNoTooltipOfItsOwn) {
    EXPECT_EQ(popup->GetToolTip(), nullptr);
    EXPECT_EQ(popup->GetWindowText(), kTooltipTemplateTitle);
}

struct InputCase {
    const char* what;
    UINT msg;
    bool stillShown;
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.what;
}

class TipInput : public Tips, public ::testing::WithParamInterface<InputCase> {};

TEST_P(TipInput, ClicksHideTheTipDoubleClicksDoNot) {
    ShowTip();
    backend.Mouse(Owner(), GetParam().msg, tipButton);
    EXPECT_EQ(popup->IsWindowVisible() != FALSE, GetParam().stillShown);
}

INSTANTIATE_TEST_SUITE_P(Table, TipInput,
                         ::testing::Values(InputCase{"left press", WM_LBUTTONDOWN, false},
                                           InputCase{"left release", WM_LBUTTONUP, false},
                                           InputCase{"right press", WM_RBUTTONDOWN, false},
                                           InputCase{"middle release", WM_MBUTTONUP, false},
                                           InputCase{"left double-click", WM_LBUTTONDBLCLK, true},
                                           InputCase{"right double-click", WM_RBUTTONDBLCLK,
                                                     true}));

TEST_F(Tips, LeavingTheControlHidesAndClearsTheTip) {
    ShowTip();
    backend.MouseMove(Owner(), dlgtest::CentreOf(owner, L"btn_plain"));
    EXPECT_FALSE(popup->IsWindowVisible());
    EXPECT_TRUE(popup->GetText().empty());
    EXPECT_EQ(popup->GetTipId(), TIPID{});
    // Nothing shows later over a control without a tip.
    backend.MouseMove(Owner(), dlgtest::CentreOf(owner, L"btn_plain"));
    timers.Advance(1000);
    EXPECT_FALSE(popup->IsWindowVisible());

    // Leaving the window clears it too.
    ShowTip();
    backend.MouseLeave(Owner());
    EXPECT_FALSE(popup->IsWindowVisible());
}

TEST_F(Tips, UpdateWhileShownChangesTextAndSizeInPlace) {
    ShowTip();
    const CRect before = popup->GetWindowRect();
    const TIPID id = popup->GetTipId();
    manager->UpdateTip(id, CRect(20, 20, 120, 50), L"按钮提示 with a longer text", 100);
    const CRect after = popup->GetWindowRect();
    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_EQ(popup->GetText(), L"按钮提示 with a longer text");
    EXPECT_EQ(after.TopLeft(), before.TopLeft());
    EXPECT_GT(after.Width(), before.Width());
}

TEST_F(Tips, OnlyTheHostsOwnMouseMessagesCount) {
    SDlgBaseWnd other(L"LAYOUT:XML_TEST_OWNER");
    other.Create(nullptr, 800, 100, 600, 400);
    other.ShowWindow(SW_SHOW);
    // The pointer came onto the control once: the tip is known and armed ...
    backend.MouseMove(Owner(), tipButton);
    ASSERT_EQ(popup->GetText(), L"按钮提示");
    // ... and a move of another window outside the control's rectangle
    // reaches the filters of the loop: it must neither disarm nor move it.
    MSG foreign{other.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(300, 300)};
    EXPECT_FALSE(manager->PreTranslateMessage(&foreign));
    timers.Advance(300);
    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_EQ(popup->GetWindowRect().TopLeft(), kOwnerAt + CPoint(tipButton.x, tipButton.y + 24));
    backend.MouseMove(Owner(), CPoint(300, 300));

    // Nor hide one that shows.
    ShowTip();
    MSG press{other.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)};
    manager->PreTranslateMessage(&press);
    EXPECT_TRUE(popup->IsWindowVisible());
}

struct PlaceCase {
    const char* what;
    std::vector<ScreenInfo> screens;
    CPoint pointer;  // screen
    // Expected top-left; -1 for "flush with the monitor's far edge" below.
    CPoint at;
    CPoint farEdge;  // the right and bottom edges the tip lies on, or -1
    const wchar_t* text = L"按钮提示";
};
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.what;
}

class TipPlacement : public Tips, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(TipPlacement, StaysOnTheMonitorAtAllFourEdges) {
    const PlaceCase& c = GetParam();
    SetScreens(c.screens);
    // The host under the pointer, the pointer at its client point 300,200.
    const CPoint client(300, 200);
    owner.MoveWindow(c.pointer.x - client.x, c.pointer.y - client.y, 600, 400);
    // A tip for the whole window (an empty rectangle counts as inside).
    manager->UpdateTip(TIPID{1, 0}, CRect(), c.text, 100);
    backend.MouseMove(Owner(), client);
    timers.Advance(300);
    ASSERT_TRUE(popup->IsWindowVisible());
    const CRect rect = popup->GetWindowRect();
    if (c.at.x >= 0) {
        EXPECT_EQ(rect.left, c.at.x);
    }
    if (c.at.y >= 0) {
        EXPECT_EQ(rect.top, c.at.y);
    }
    if (c.farEdge.x >= 0) {
        EXPECT_EQ(rect.right, c.farEdge.x);
    }
    if (c.farEdge.y >= 0) {
        EXPECT_EQ(rect.bottom, c.farEdge.y);
    }
}

const CRect kLeft(0, 0, 1920, 1080);
// Two long paths: a tip some hundreds of pixels wide.
constexpr wchar_t kLongTip[] =
    L"/media/holiday videos/2023/the long drive north/clip-0001-from-the-car.mp4 "
    L"/media/holiday videos/2023/the long drive north/clip-0002-from-the-car.mp4";

INSTANTIATE_TEST_SUITE_P(
    Table, TipPlacement,
    ::testing::Values(PlaceCase{"near the top-left corner it is not shifted",
                                {Screen(kLeft)},
                                CPoint(5, 5),
                                CPoint(5, 29),
                                CPoint(-1, -1)},
                      PlaceCase{"near the bottom-right corner it opens above the pointer",
                                {Screen(kLeft)},
                                CPoint(1915, 1075),
                                CPoint(-1, -1),
                                CPoint(1920, 1071)},
                      PlaceCase{"the monitor right of the pointer holds most of it",
                                {Screen(kLeft), Screen(CRect(1920, 0, 3840, 1080))},
                                CPoint(1915, 500),
                                CPoint(1920, 524),
                                CPoint(-1, -1)},
                      PlaceCase{"the monitor below the pointer holds most of it",
                                {Screen(kLeft), Screen(CRect(0, 1080, 1920, 2160))},
                                CPoint(700, 1054),
                                CPoint(700, 1080),
                                CPoint(-1, -1)},
                      PlaceCase{"a tip wider than its monitor is narrowed to it",
                                {Screen(CRect(0, 0, 320, 1080))},
                                CPoint(300, 500),
                                CPoint(0, 524),
                                CPoint(320, -1),
                                kLongTip}));

// A tip taller than the room on either side of the pointer is cut to the
// larger room, next to the pointer and never over it.
TEST_F(Tips, ATipTallerThanEitherRoomIsCutToTheLargerOne) {
    SetScreens({Screen(kLeft)});
    std::wstring text;
    while (text.size() < 4000) text += L"/holiday videos";
    struct Case {
        const char* what;
        int pointerY;  // on the screen
        int top, bottom;
    };
    for (const Case& c :
         {Case{"more room below", 400, 424, 1080}, Case{"more room above", 700, 0, 696}}) {
        SCOPED_TRACE(c.what);
        const CPoint client(300, 200);
        owner.MoveWindow(700 - client.x, c.pointerY - client.y, 600, 400);
        manager->UpdateTip(TIPID{1, 0}, CRect(), text.c_str(), 100);
        backend.MouseMove(Owner(), client);
        timers.Advance(300);
        ASSERT_TRUE(popup->IsWindowVisible());
        const CRect rect = popup->GetWindowRect();
        EXPECT_EQ(rect.top, c.top);
        EXPECT_EQ(rect.bottom, c.bottom);
        EXPECT_EQ(rect.left, 700);
        manager->ClearTip();
    }
}

// Records the calls a manager routes to it.
class RecordingTip : public IToolTip {
public:
    std::vector<std::wstring> updates;
    int clears = 0;
    int relays = 0;
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }
    void UpdateTip(const TIPID&, const CRect&, LPCWSTR text, int) override {
        updates.emplace_back(text);
    }
    void ClearTip() override { ++clears; }
    void RelayEvent(const MSG*) override { ++relays; }
};

TEST_F(Tips, AControlWithATooltipOfItsOwnGetsItsUpdatesAndEveryTipHearsTheRest) {
    RecordingTip own;
    SWindow* plain = owner.FindChildByName(L"btn_plain");
    plain->SetToolTipText(L"plain tip");
    EXPECT_EQ(manager->SetTooltipForKey(plain->GetSwnd(), &own), nullptr);

    backend.MouseMove(Owner(), dlgtest::CentreOf(owner, L"btn_plain"));
    EXPECT_EQ(own.updates, std::vector<std::wstring>{L"plain tip"});
    EXPECT_TRUE(popup->GetText().empty());
    backend.MouseMove(Owner(), tipButton);
    EXPECT_EQ(own.updates.size(), 1u);
    EXPECT_EQ(popup->GetText(), L"按钮提示");
    backend.MouseMove(Owner(), CPoint(300, 300));  // no control, no tip
    EXPECT_GE(own.clears, 1);
    EXPECT_GE(own.relays, 3);

    manager->RemoveKey(plain->GetSwnd());
    backend.MouseMove(Owner(), dlgtest::CentreOf(owner, L"btn_plain"));
    EXPECT_EQ(own.updates.size(), 1u);
    EXPECT_EQ(popup->GetText(), L"plain tip");
}

class NoTipFactory : public Tips {};

TEST_F(NoTipFactory, TheFactoryGivesThePopupTitleNoTooltipAndKeepsForeignOnes) {
    EXPECT_EQ(tooltips->CreateToolTip(popup->GetHwnd()), nullptr);
    IToolTip* made = tooltips->CreateToolTip(Owner());
    ASSERT_NE(dynamic_cast<SMgrTooltip*>(made), nullptr);
    tooltips->DestroyToolTip(made);

    // Not one of ours: left alone (a stack object would not survive a
    // delete).
    STooltipCmn foreign;
    tooltips->DestroyToolTip(&foreign);
    SUCCEED();
}

}  // namespace
