// The tip dialog: answers through clicks and keys on the fake backend,
// sizing by measured text at 100 % and 200 %, and nesting over a mask.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/panel/sscroll_view.h"
#include "tests/kit/kit_modal_script.h"
#include "tests/kit/kit_test_support.h"
#include "tests/uiext/dialog/dlg_fixture.h"
#include "tests/uiext/dialog/dlg_test_windows.h"
#include "tests/uiext/tip/tip_gallery.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/tip/dlg_tip_china.h"

namespace {

using namespace kit;
using dlgtest::CentreOf;
using tipgallery::OpenTipDialog;
using tipgallery::TipState;

// Each test gets an owner at (100, 100), sized 800 x 600 and registered, so that every DoModal
// here is given it through GetOwnerWindow.
class Tip : public dlgtest::DlgFixture {
protected:
    Tip() {
        main.Create(nullptr, 100, 100, 800, 600);
        main.ShowWindow(SW_SHOW);
        registry.AddWindow(main.GetHwnd(), true);
    }
    // A missing child counts as hidden.
    bool Visible(const SHostWnd& dlg, const wchar_t* name) const {
        const SWindow* w = dlg.FindChildByName(name);
        return w && w->IsVisible(TRUE);
    }

    CMgrDlgRecall& registry = CMgrDlgRecall::Instance();
    // Declared after registry, so both are ready when the constructor body uses them.
    SDlgBaseWnd main{L"LAYOUT:XML_TEST_OWNER"};
};

struct AnswerCase {
    const char* what;
    const wchar_t* okText;
    const wchar_t* noText;
    // What the user does; each step returns whether it reached the dialog.
    std::vector<std::function<bool(SFakeHostBackend&, SDlgTipChina&)>> steps;
    INT_PTR result;
};
// Lets gtest print the case's description when it names a parameter or reports a failure.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.what;
}

std::function<bool(SFakeHostBackend&, SDlgTipChina&)> Press(UINT vk, bool alt = false) {
    // Alt is released after every key, pressed or not, so that it never carries over into the next
    // step.
    return [vk, alt](SFakeHostBackend& backend, SDlgTipChina& dlg) {
        backend.HoldKey(VK_MENU, alt);
        const bool sent = backend.Key(dlg.GetHwnd(), vk);
        backend.HoldKey(VK_MENU, false);
        return sent;
    };
}

std::function<bool(SFakeHostBackend&, SDlgTipChina&)> ClickOn(const wchar_t* name) {
    return [name](SFakeHostBackend& backend, SDlgTipChina& dlg) {
        return backend.Click(dlg.GetHwnd(), CentreOf(dlg, name));
    };
}

class TipAnswers : public Tip, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(TipAnswers, ButtonsAndKeysEndTheDialog) {
    const AnswerCase& c = GetParam();
    SDlgTipChina dlg(L"提示", c.okText, c.noText);
    dlg.AddLine(L"压缩完成");
    bool okShown = false;
    bool noShown = false;
    // Starts out true, so that cases with a single button pass.
    bool noLeftOfOk = true;
    kittest::ModalScript script;
    // Before the dialog is visible this returns false; once it shows, it records which buttons are
    // visible and their order.
    script.Then([&] {
        if (!dlg.IsWindowVisible()) return false;
        okShown = Visible(dlg, L"btn_ok");
        noShown = Visible(dlg, L"btn_no");
        if (okShown && noShown) {
            noLeftOfOk = CentreOf(dlg, L"btn_no").x < CentreOf(dlg, L"btn_ok").x;
        }
        return true;
    });
    for (const auto& step : c.steps) {
        // `step` refers into the test parameter, which outlives the script.
        script.Then([&dlg, &step, this] { return step(backend, dlg); });
    }
    // Started before DoModal blocks, because the steps must run while the dialog is up.
    script.Start();
    EXPECT_EQ(dlg.DoModal(registry.GetOwnerWindow()), c.result);
    EXPECT_TRUE(script.Finished());
    // A button shows exactly when its caption is non-empty.
    EXPECT_EQ(okShown, *c.okText != L'\0');
    EXPECT_EQ(noShown, *c.noText != L'\0');
    EXPECT_TRUE(noLeftOfOk);
    EXPECT_TRUE(registry.IsEmpty());
}

// Esc and the close button give IDCLOSE, while Alt+F4 and N answer like No; with no captions,
// Enter ends nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, TipAnswers,
    ::testing::Values(
        AnswerCase{"notice: Enter", L"确定", L"", {Press(VK_RETURN)}, IDOK},
        AnswerCase{"notice: Esc", L"确定", L"", {Press(VK_ESCAPE)}, IDCLOSE},
        // The hidden No button's key does nothing.
        AnswerCase{"notice: N, then Esc", L"确定", L"", {Press('N'), Press(VK_ESCAPE)}, IDCLOSE},
        AnswerCase{"question: N", L"确定", L"取消", {Press('N')}, IDCANCEL},
        AnswerCase{"question: Enter", L"确定", L"取消", {Press(VK_RETURN)}, IDOK},
        AnswerCase{"question: Alt+F4", L"确定", L"取消", {Press(VK_F4, true)}, IDCANCEL},
        AnswerCase{"question: click OK", L"确定", L"取消", {ClickOn(L"btn_ok")}, IDOK},
        AnswerCase{"question: click No", L"确定", L"取消", {ClickOn(L"btn_no")}, IDCANCEL},
        AnswerCase{"question: click close", L"确定", L"取消", {ClickOn(L"btn_close")}, IDCLOSE},
        AnswerCase{"no captions: Enter does nothing, Esc closes",
                   L"",
                   L"",
                   {Press(VK_RETURN), Press(VK_ESCAPE)},
                   IDCLOSE}));

TEST_F(Tip, ACallbackAnsweringFalseKeepsTheDialogOpen) {
    SDlgTipChina dlg(L"提示", L"确定", L"");
    int asked = 0;
    // The callback refuses OK and counts how often it is asked.
    dlg.AddLine(L"x").SetOkCallback([&] {
        ++asked;
        return false;
    });
    bool openAfterOk = false;
    kittest::ModalScript script;
    // Enter is sent only once the dialog is visible.
    script.Then([&] { return dlg.IsWindowVisible() && backend.Key(dlg.GetHwnd(), VK_RETURN); });
    script.Then([&] {
        openAfterOk = dlg.IsWindowVisible() != FALSE;
        return backend.Key(dlg.GetHwnd(), VK_ESCAPE);
    });
    script.Start();
    // Only Esc ends the dialog, so the result is IDCLOSE and the callback was asked once.
    EXPECT_EQ(dlg.DoModal(registry.GetOwnerWindow()), IDCLOSE);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(openAfterOk);
}

struct SizeCase {
    int dpi;
    int scale;
    bool centered;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.dpi << " dpi" << (c.centered ? ", centred" : "");
}

class TipSizing : public Tip, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TipSizing, AShortLineGivesTheMinimumWidthWrittenInPixels) {
    const SizeCase& c = GetParam();
    SetScreens({dlgtest::Screen(CRect(0, 0, 1920, 1080), c.dpi)});
    auto dlg = OpenTipDialog(c.centered ? TipState::Centered : TipState::Notice, nullptr);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->GetScale(), c.scale);
    // 320 units of content plus the root's padding of 7 on each side.
    const int expected = 334 * c.scale / 100;
    const CRect rect = dlg->GetWindowRect();
    EXPECT_EQ(rect.Width(), expected);

    // The content stretches across the window.
    const SWindow* bkgnd = dlg->FindChildByName(L"wnd_bkgnd");
    const SWindow* content = dlg->FindChildByName(L"wnd_content");
    const SWindow* tip = dlg->FindChildByName(L"wnd_tip");
    // The content is inset 30 units on each side: 60 pixels at 100 and 120 at 200.
    const int margins = 2 * 30 * c.scale / 100;
    // At 100 the background is 334 - 14 = 320 wide, and the content and the tip are 320 - 60 =
    // 260.
    EXPECT_EQ(bkgnd->GetWindowRect().Width(), expected - 2 * 7 * c.scale / 100);
    EXPECT_EQ(content->GetWindowRect().Width(), bkgnd->GetWindowRect().Width() - margins);
    EXPECT_EQ(tip->GetWindowRect().Width(), content->GetWindowRect().Width());
    const SWindow* line = tip->GetFirstChild();
    ASSERT_NE(line, nullptr);
    if (c.centered) {
        // A centred line is centred in the tip within 1 pixel; otherwise it starts within 2 pixels
        // of the tip's left edge.
        EXPECT_LE(
            std::abs(line->GetWindowRect().CenterPoint().x - tip->GetWindowRect().CenterPoint().x),
            1);
    } else {
        EXPECT_LT(line->GetWindowRect().left - tip->GetWindowRect().left, 2);
    }

    // The size is held in pixels: later layouts at this scale keep it.
    EXPECT_EQ(dlg->GetHostAttr().GetWidth().GetUnit(), LayoutUnit::px);
    dlg->UpdateLayout();
    dlg->ShowWindow(SW_SHOW);
    EXPECT_EQ(dlg->GetWindowRect().Size(), rect.Size());
}

INSTANTIATE_TEST_SUITE_P(Table, TipSizing,
                         ::testing::Values(SizeCase{96, 100, false}, SizeCase{192, 200, false},
                                           SizeCase{96, 100, true}, SizeCase{192, 200, true}));

// The recording backend's line height (size + 4) does not scale with the
// font, so only the width doubles exactly there.
TEST_F(Tip, WidthsAtTwiceTheScaleAreTwiceAsLarge) {
    // Made before the screen is changed, at the fixture's screen; the second dialog is made at 192
    // dpi.
    auto small = OpenTipDialog(TipState::Question, nullptr);
    SetScreens({dlgtest::Screen(CRect(0, 0, 1920, 1080), 192)});
    auto large = OpenTipDialog(TipState::Question, nullptr);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(large->GetWindowRect().Width(), 2 * small->GetWindowRect().Width());
    EXPECT_GT(large->GetWindowRect().Height(), small->GetWindowRect().Height() * 19 / 10);
}

TEST_F(Tip, LinesNarrowerThanTheMaximumWidenTheDialogWithoutAScrollBar) {
    SDlgTipChina dlg(L"提示", L"确定", L"");
    const std::wstring widest(60, L'w');  // 420 pixels
    dlg.AddLine(L"short").AddLine(widest).AddLine(L"").AddLine(L"third");
    // Created and built directly, without a modal run or a show.
    ASSERT_TRUE(dlg.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
    dlg.SendMessage(WM_INITDIALOG);
    auto* tip = dlg.FindChildByName2<SScrollView>(L"wnd_tip");
    ASSERT_NE(tip, nullptr);
    // Four lines were added, one of them empty.
    EXPECT_EQ(tip->GetChildrenCount(), 3) << "an empty line makes no window";
    EXPECT_FALSE(tip->HasScrollBar(TRUE));
    EXPECT_LE(tip->GetViewSize().cy, tip->GetClientRect().Height());
    // The widest line with its insets, the content margins, the padding.
    EXPECT_EQ(dlg.GetWindowRect().Width(), 420 + 4 + 60 + 14);
    for (SWindow* line = tip->GetFirstChild(); line; line = line->GetNextSibling()) {
        // Each line's tooltip repeats its own text.
        EXPECT_EQ(line->GetToolTipText(), line->GetWindowText());
    }
}

TEST_F(Tip, ALineWiderThanTheMaximumWidthScrolls) {
    auto dlg = OpenTipDialog(TipState::LongText, nullptr);  // 910 pixels of text
    ASSERT_NE(dlg, nullptr);
    const SWindow* tip = dlg->FindChildByName(L"wnd_tip");
    // Text 910 pixels wide is capped at 800, and the window is 800 + 60 + 14 = 874.
    EXPECT_EQ(tip->GetWindowRect().Width(), 800);
    EXPECT_EQ(dlg->GetWindowRect().Width(), 800 + 60 + 14);
}

TEST_F(Tip, NoLineKeepsABlankOneAndLimitedLinesScroll) {
    auto empty = OpenTipDialog(TipState::Empty, nullptr);
    ASSERT_NE(empty, nullptr);
    const SWindow* tip = empty->FindChildByName(L"wnd_tip");
    ASSERT_EQ(tip->GetChildrenCount(), 1);
    // The kept blank line is 28 spaces.
    EXPECT_EQ(tip->GetFirstChild()->GetWindowText(), std::wstring(28, L' '));
    EXPECT_FALSE(Visible(*empty, L"btn_ok"));
    EXPECT_FALSE(Visible(*empty, L"btn_no"));

    SDlgTipChina limited(L"提示", L"确定", L"");
    for (int i = 0; i < 4; ++i) limited.AddLine(L"line " + std::to_wstring(i));
    // The limit is set after the lines are added, before creation.
    limited.SetMaxLines(2);
    ASSERT_TRUE(limited.CreateEx(nullptr, WS_POPUP, 0, 0, 0, 0, 0));
    limited.SendMessage(WM_INITDIALOG);
    auto* view = limited.FindChildByName2<SScrollView>(L"wnd_tip");
    // Two lines of 18 pixels with insets of 2 above and below.
    EXPECT_EQ(view->GetWindowRect().Height(), 2 * (18 + 4));
    EXPECT_TRUE(view->HasScrollBar(TRUE));
}

TEST_F(Tip, ADialogOpenedFromADialogIsCentredOnItsMask) {
    dlgtest::TestDlg outer;
    CPoint maskCentre;
    CPoint tipCentre;
    INT_PTR tipResult = 0;
    SDlgTipChina tip(L"提示", L"确定", L"");
    tip.AddLine(L"x");
    kittest::ModalScript script;
    // Runs inside outer's modal loop; tip.DoModal nests a second loop, so this step returns only
    // after the tip has closed.
    script.Then([&] {
        if (!outer.IsWindowVisible()) return false;
        tipResult = tip.DoModal(registry.GetOwnerWindow());
        return true;
    });
    // Runs inside the tip's loop: it records both centres, then Enter ends the tip.
    script.Then([&] {
        if (!tip.IsWindowVisible()) return false;
        if (tip.GetMaskWnd()) maskCentre = tip.GetMaskWnd()->GetWindowRect().CenterPoint();
        tipCentre = tip.GetWindowRect().CenterPoint();
        return backend.Key(tip.GetHwnd(), VK_RETURN);
    });
    // Runs after the nested loop returns, and ends outer.
    script.Then([&] {
        outer.EndDialog(IDOK);
        return true;
    });
    script.Start();
    EXPECT_EQ(outer.DoModal(registry.GetOwnerWindow()), IDOK);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(tipResult, IDOK);
    EXPECT_LE(std::abs(maskCentre.x - tipCentre.x), 1);
    EXPECT_LE(std::abs(maskCentre.y - tipCentre.y), 1);
    // A centre left at zero would mean no mask was found.
    EXPECT_NE(maskCentre, CPoint());
}

}  // namespace
