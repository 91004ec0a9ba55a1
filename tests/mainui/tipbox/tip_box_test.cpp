// The hyperlink tip box as a real modal window: the page and size it takes,
// the captions it shows, the results of its buttons, and the about page's
// links opened through the desktop.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kit/ctrl/stab_ctrl.h"
#include "kit/svc/svc_doubles.h"
#include "mainui/tipbox/dlg_tip_h.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "uiext/helpers/window_text.h"

namespace {

using namespace kit;
using namespace kittest::qt;

// Each test runs an SDlgTipH modally under the settings fixture, with the platform's shell
// replaced by a recorder so that link clicks can be checked.
class TipBox : public settingstest::SettingsDialogs {
protected:
    // Runs the box and plays `user` on it once it shows; the result.
    int Run(SDlgTipH& dlg, const std::function<void(SDlgTipH&)>& user) {
        // DoModal runs as the modal body and `user` runs once the box shows; every script here
        // ends the box itself, by a button, a key, a message or EndDialog.
        const ModalOutcome outcome =
            RunModal([&] { return static_cast<int>(dlg.DoModal(nullptr)); }, [&] { user(dlg); });
        EXPECT_FALSE(outcome.timedOut);
        // -100 stands for no result at all, a value that none of the tests expects.
        return outcome.result.value_or(-100);
    }

    // The named window of the page shown.
    static SWindow* OnPage(const SDlgTipH& dlg, const wchar_t* name) {
        // Names repeat across the tab's pages, so lookups go through the current page only; a
        // missing tab or page gives null.
        auto* tabs = dlg.FindChildByName2<STabCtrl>(L"tab_page");
        SWindow* page = tabs ? tabs->GetCurPage() : nullptr;
        return page ? page->FindChildByName(name) : nullptr;
    }

    static void ClickOnPage(SDlgTipH& dlg, const wchar_t* name) {
        SWindow* target = OnPage(dlg, name);
        // An ASSERT inside this void helper ends only the helper, so a missing control skips the
        // click and the caller carries on.
        ASSERT_NE(target, nullptr);
        Click(dlg.GetHwnd(), target->GetWindowRect().CenterPoint());
    }

    SRecordingShell shell;
    // Declared after the recorder, so it is destroyed first; link opens go to the recorder for the
    // fixture's whole life.
    SScopedPlatformServices services{{.shell = &shell}};
};

TEST_F(TipBox, EachPageShowsItsTemplateAtItsSize) {
    struct Case {
        int page;
        int position;
        CSize size;
        bool hasLine;
    };
    // Page and tab position agree up to page 5, but page 8 sits at tab position 6; pages 0 and 1
    // show no first line, so `line` stays empty for them.
    const Case cases[] = {
        {0, 0, {374, 251}, false}, {1, 1, {374, 251}, false}, {2, 2, {334, 182}, true},
        {3, 3, {334, 182}, true},  {4, 4, {334, 206}, true},  {5, 5, {455, 272}, true},
        {8, 6, {350, 271}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        SDlgTipH dlg(c.page, L"Short line", L"Second", L"Title", L"确认", L"取消");
        CSize size;
        std::wstring line;
        std::wstring title;
        int position = -1;
        Run(dlg, [&](SDlgTipH& d) {
            size = d.GetWindowRect().Size();
            position = d.FindChildByName2<STabCtrl>(L"tab_page")->GetCurSel();
            if (SWindow* text = OnPage(d, L"text_tipText1")) line = text->GetWindowText();
            title = OnPage(d, L"text_title")->GetWindowText();
            d.EndDialog(IDOK);
        });
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(title, L"Title");
        EXPECT_EQ(line, c.hasLine ? L"Short line" : L"");
    }
}

TEST_F(TipBox, AWideFirstLineWidensTheBoxExceptOnTheAboutPage) {
    const std::wstring wide =
        L"The folder you chose holds no file of a format the program can compress.";
    struct Case {
        int page;
        bool widens;
    };
    for (const Case c : {Case{3, true}, Case{4, true}, Case{8, true}, Case{5, false}}) {
        SCOPED_TRACE(c.page);
        SDlgTipH dlg(c.page, wide, L"", L"Tips", L"确认", L"取消");
        CSize size;
        int lineWidth = 0;
        Run(dlg, [&](SDlgTipH& d) {
            size = d.GetWindowRect().Size();
            // The line is measured with the page's own text window, so the expected width follows
            // the font the box uses.
            lineWidth = ShareCode::MeasureWindowText(OnPage(d, L"text_tipText1"), wide).cx;
            d.EndDialog(IDOK);
        });
        ASSERT_GT(lineWidth, 300);
        if (c.widens) {
            // A line wider than 300 sets the width to the line plus 40 and the height to 182, even
            // on page 4, whose own height is 206; the ASSERT above makes sure the line is wide
            // enough to trigger this.
            EXPECT_EQ(size, CSize(lineWidth + 40, 182));
        } else {
            EXPECT_EQ(size, CSize(455, 272));
        }
    }
}

TEST_F(TipBox, ButtonsKeysAndTheWindowSystemEndItWithTheirResults) {
    struct Case {
        const char* what;
        std::function<void(SDlgTipH&)> user;
        int result;
    };
    // The close button, Esc and WM_CLOSE all end the box with the same result, which differs from
    // the results of OK and cancel.
    const Case cases[] = {
        {"OK", [](SDlgTipH& d) { ClickOnPage(d, L"btn_ok"); }, 1},
        {"cancel", [](SDlgTipH& d) { ClickOnPage(d, L"btn_cancel"); }, 2},
        {"close button", [](SDlgTipH& d) { ClickOnPage(d, L"btn_close"); }, 8},
        {"Esc", [](SDlgTipH& d) { KeyClick(d.GetHwnd(), Qt::Key_Escape); }, 8},
        {"window system", [](SDlgTipH& d) { d.PostMessage(WM_CLOSE); }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Page 2 has cancel and close buttons beside OK, so every way out can be tried on it.
        SDlgTipH dlg(2, L"Remove every file?", L"", L"Tips", L"确认", L"取消");
        EXPECT_EQ(Run(dlg, c.user), c.result);
    }
}

TEST_F(TipBox, CaptionsReplaceTheLayoutsUnlessTheyAreTheDefaultOnes) {
    struct Case {
        std::wstring ok;
        std::wstring cancel;
        std::wstring okShown;
        std::wstring cancelShown;
    };
    // The first pair are the captions treated as the defaults, and the buttons keep the layout's
    // English captions; any other pair replaces them, however long.
    const Case cases[] = {
        {L"确认", L"取消", L"OK", L"Cancel"},
        {L"Remove", L"Keep", L"Remove", L"Keep"},
        {L"Remove the files from the list", L"Keep", L"Remove the files from the list", L"Keep"},
    };
    for (const Case& c : cases) {
        SDlgTipH dlg(2, L"Remove every file?", L"", L"Tips", c.ok, c.cancel);
        std::wstring ok;
        std::wstring cancel;
        int okWidth = 0;
        int captionWidth = 0;
        Run(dlg, [&](SDlgTipH& d) {
            SWindow* button = OnPage(d, L"btn_ok");
            ok = button->GetWindowText();
            cancel = OnPage(d, L"btn_cancel")->GetWindowText();
            okWidth = button->GetWindowRect().Width();
            captionWidth = ShareCode::MeasureWindowText(button, ok).cx;
            d.EndDialog(IDOK);
        });
        // The button takes the caption's size.
        EXPECT_GT(okWidth, captionWidth);
        EXPECT_EQ(ok, c.okShown);
        EXPECT_EQ(cancel, c.cancelShown);
    }
}

// The about page takes its two lines as link targets: the first shows as both text and tooltip,
// while the second line's window shows a fixed caption instead.
TEST_F(TipBox, TheAboutPagesLinksOpenTheirTargets) {
    SDlgTipH dlg(5, L"https://www.example.com/", L"javascript:alert(1)", L"About", L"确认",
                 L"取消");
    std::wstring siteText;
    std::wstring siteTip;
    std::wstring serviceText;
    Run(dlg, [&](SDlgTipH& d) {
        siteText = OnPage(d, L"text_tipText1")->GetWindowText();
        siteTip = OnPage(d, L"text_tipText1")->GetToolTipText();
        serviceText = OnPage(d, L"text_tipText2")->GetWindowText();
        ClickOnPage(d, L"text_tipText1");
        ClickOnPage(d, L"text_tipText2");
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(siteText, L"https://www.example.com/");
    EXPECT_EQ(siteTip, L"https://www.example.com/");
    EXPECT_EQ(serviceText, L"Click here to contact customer service.");
    // A click on each link hands its target to the shell; both clicks are recorded, and whether
    // each was accepted is checked call by call.
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[0].kind, SRecordingShell::Call::Kind::Url);
    EXPECT_EQ(shell.calls[0].target, L"https://www.example.com/");
    EXPECT_TRUE(shell.calls[0].accepted);
    // Only web and mail addresses leave the program.
    EXPECT_EQ(shell.calls[1].target, L"javascript:alert(1)");
    EXPECT_FALSE(shell.calls[1].accepted);
}

TEST_F(TipBox, LinesOnOtherPagesAreNoLinks) {
    SDlgTipH dlg(3, L"https://www.example.com/", L"", L"Tips", L"确认", L"取消");
    Run(dlg, [&](SDlgTipH& d) {
        ClickOnPage(d, L"text_tipText1");
        d.EndDialog(IDOK);
    });
    // On page 3 the same address is plain text, and a click on it does not reach the shell at all.
    EXPECT_TRUE(shell.calls.empty());
}

TEST_F(TipBox, APageItDoesNotHaveIsRefused) {
    // These are the pages for which TipBoxSizeForLine gives no size; DoModal returns -1 and leaves
    // no window behind.
    for (const int page : {-1, 6, 7, 9}) {
        SDlgTipH dlg(page, L"Line", L"", L"Tips", L"确认", L"取消");
        EXPECT_EQ(dlg.DoModal(nullptr), -1) << page;
        EXPECT_FALSE(dlg.IsWindow());
    }
}

}  // namespace
