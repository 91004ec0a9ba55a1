// The GIF settings dialog driven as a user drives it: clicks at its
// controls, typed keys, the clipboard, Tab to leave the size edit.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/qt/host_widget.h"
#include "kit/svc/clipboard.h"
#include "mainui/settings/dlg_gif_compress.h"
#include "platform/utf.h"
#include "tests/mainui/settings/gif_size_cases.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "tests/mainui/settings/settings_gallery.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace {

using namespace kit;
using namespace kittest::qt;
using settingstest::AnswerTip;
using settingstest::ClickOn;
using settingstest::SettingsDialogs;

using GifDialog = SettingsDialogs;

// Runs DoModal on the owner window while `script` plays the user; a run that times out fails the
// test and, having no result, yields -1, which then fails the caller's check for 1.
int RunGif(SDlgGifCompress& dlg, const std::function<void()>& script) {
    const ModalOutcome outcome = RunModal(
        [&] { return static_cast<int>(dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow())); },
        script);
    EXPECT_FALSE(outcome.timedOut);
    return outcome.result.value_or(-1);
}

// A missing control yields "?", so a wrong name fails as a text mismatch instead of a null
// dereference.
std::wstring TextOf(const SHostWnd& host, const wchar_t* name) {
    const SWindow* w = host.FindChildByName(name);
    return w ? w->GetWindowText() : L"?";
}

// A control that cannot be found counts as disabled, the same as one whose IsDisabled(TRUE)
// reports it.
bool Enabled(const SHostWnd& host, const wchar_t* name) {
    const SWindow* w = host.FindChildByName(name);
    return w && !w->IsDisabled(TRUE);
}

// The size edit holds its text, the focus and its spin buttons as the rule
// says, while typing and once Tab has left it; OK takes what it shows. The
// cases are the main window's too.
TEST_F(GifDialog, SizeEditFollowsTheRuleWhileTypingAndOnFocusLoss) {
    using mainuitest::GifSizeCase;
    // The paste case writes through GetClipboard(), so the clipboard held before is kept here and
    // put back once every case has run.
    IClipboard* previousClipboard = SetClipboard(nullptr);
    for (const GifSizeCase& c : mainuitest::GifSizeCases()) {
        SCOPED_TRACE(c.what);
        // Level 65 and size 30 give the starting state GifSizeCases assumes: the field and the
        // setting both at 30.
        SDlgGifCompress dlg(65, 30);
        std::wstring whileTyping, afterTab;
        bool focusKept = false, add = false, cut = false;
        int32_t settingWhileTyping = -1;
        const int result = RunGif(dlg, [&] {
            const HWND h = dlg.GetHwnd();
            auto* edit = dlg.FindChildByName(L"edit_gif");
            ClickOn(dlg, L"edit_gif");
            // Selecting all first makes the typed, pasted or erased input replace "30" instead of
            // joining it.
            KeyClick(h, Qt::Key_A, Qt::ControlModifier);
            switch (c.input) {
                case GifSizeCase::Input::Type:
                    Type(h, c.text);
                    break;
                case GifSizeCase::Input::Paste:
                    GetClipboard().SetText(c.text);
                    KeyClick(h, Qt::Key_V, Qt::ControlModifier);
                    break;
                case GifSizeCase::Input::Erase:
                    KeyClick(h, Qt::Key_Backspace);
                    break;
            }
            // These are read before Tab. Some cases, such as "150" and "-5", have already lost the
            // focus by now, as their focusKept says.
            whileTyping = edit->GetWindowText();
            focusKept = edit->IsFocused();
            add = Enabled(dlg, L"btn_gif_add");
            cut = Enabled(dlg, L"btn_gif_cut");
            settingWhileTyping = dlg.GetPixscale();
            // Tab is sent only while the edit still has the focus, so the focus loss that settles
            // the field happens once. In "5" it turns the field into "10" and the setting into 10.
            if (edit->IsFocused()) KeyClick(h, Qt::Key_Tab);
            afterTab = edit->GetWindowText();
            ClickOn(dlg, L"btn_ok");
        });
        EXPECT_EQ(whileTyping, c.field);
        EXPECT_EQ(focusKept, c.focusKept);
        EXPECT_EQ(add, c.addEnabled);
        EXPECT_EQ(cut, c.cutEnabled);
        // A value outside 10..100 that is still being typed leaves the setting alone: for "5" it
        // stays 30, while "45" is taken at once.
        EXPECT_EQ(settingWhileTyping, c.setting);
        EXPECT_EQ(afterTab, c.fieldAfter);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dlg.GetPixscale(), c.settingAfter);
    }
    SetClipboard(previousClipboard);
}

// OK with a half-typed size shows the range and keeps the dialog open. The
// tip takes the focus from the edit, so it holds the value, and the caret
// waits at the end of it.
TEST_F(GifDialog, OkRefusesASizeOutsideTheRange) {
    SDlgGifCompress dlg(65, 30);
    settingstest::TipSeen tip;
    std::wstring afterTip;
    int caret = -1;
    const int result = RunGif(dlg, [&] {
        const HWND h = dlg.GetHwnd();
        ClickOn(dlg, L"edit_gif");
        KeyClick(h, Qt::Key_A, Qt::ControlModifier);
        Type(h, L"5");
        // Enter with "5" in the field asks for OK, and the range tip appears instead; AnswerTip
        // both presses the key and answers the tip.
        tip = AnswerTip([&] { KeyClick(h, Qt::Key_Return); });
        auto* edit = dlg.FindChildByName2<SRichEdit>(L"edit_gif");
        afterTip = edit->GetWindowText();
        // The caret index 2 is the length of "10", the value the edit took when the tip pulled the
        // focus from it.
        caret = edit->GetCaretIndex();
        // This second Enter confirms, because the field now holds 10, inside the range.
        KeyClick(h, Qt::Key_Return);
    });
    ASSERT_TRUE(tip.shown);
    EXPECT_EQ(tip.title, L"Tips");
    ASSERT_EQ(tip.lines.size(), 1u);
    EXPECT_EQ(tip.lines[0], L"Please enter the correct aspect ratio, ranging from 10% to 100%.");
    EXPECT_EQ(tip.okText, L"OK");
    EXPECT_EQ(afterTip, L"10");
    EXPECT_EQ(caret, 2);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg.GetPixscale(), 10);
}

// The level's radio at the thresholds; a click on a radio gives its level,
// "Original quality" (0) included.
TEST_F(GifDialog, LevelRadiosByThresholdAndClick) {
    // The pairs trace the thresholds: 76 and up opens on high, 51 to 75 on middle, 11 to 50 on
    // low, and 10 or less on keep.
    const std::pair<int32_t, const wchar_t*> opened[] = {
        {76, L"set_high"}, {75, L"set_middle"}, {51, L"set_middle"}, {50, L"set_low"},
        {11, L"set_low"},  {10, L"set_keep"},   {0, L"set_keep"},
    };
    for (const auto& [level, radio] : opened) {
        SCOPED_TRACE(level);
        // The gallery window is not modal, so it is destroyed by hand before the next level opens.
        auto dlg = settingsgallery::OpenGifCompress(level, 50);
        ASSERT_NE(dlg, nullptr);
        for (const wchar_t* name : {L"set_high", L"set_middle", L"set_low", L"set_keep"}) {
            EXPECT_EQ(dlg->FindChildByName(name)->IsChecked() != FALSE, std::wstring(name) == radio)
                << platform::WideToUtf8(name);
        }
        dlg->DestroyWindow();
    }

    const std::pair<const wchar_t*, int32_t> clicked[] = {
        {L"set_high", 85}, {L"set_middle", 65}, {L"set_low", 25}, {L"set_keep", 0}};
    for (const auto& [radio, level] : clicked) {
        SCOPED_TRACE(level);
        // The starting level differs from the radio to be clicked: 85 would already check
        // "set_high", so that case starts at 25, which opens on low.
        SDlgGifCompress dlg(level == 85 ? 25 : 85, 50);
        const int result = RunGif(dlg, [&] {
            ClickOn(dlg, radio);
            ClickOn(dlg, L"btn_ok");
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dlg.GetCompressLevel(), level);
        EXPECT_EQ(dlg.GetPixscale(), 50);
    }
}

// The spin buttons step the size and stop at 100 and 10.
TEST_F(GifDialog, SpinButtonsStopAtTheLimits) {
    struct Case {
        int32_t from;
        const wchar_t* button;
        std::wstring after;
        bool addEnabled;
        bool cutEnabled;
    };
    const Case cases[] = {
        {99, L"btn_gif_add", L"100", false, true},
        {100, L"btn_gif_add", L"100", false, true},
        {11, L"btn_gif_cut", L"10", true, false},
        {10, L"btn_gif_cut", L"10", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // The first argument is the level and the second the starting size, so each case starts
        // one step from a limit or on it.
        SDlgGifCompress dlg(65, c.from);
        std::wstring after;
        bool add = false, cut = false;
        const int result = RunGif(dlg, [&] {
            ClickOn(dlg, c.button);
            after = TextOf(dlg, L"edit_gif");
            add = Enabled(dlg, L"btn_gif_add");
            cut = Enabled(dlg, L"btn_gif_cut");
            ClickOn(dlg, L"btn_ok");
        });
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(add, c.addEnabled);
        EXPECT_EQ(cut, c.cutEnabled);
        EXPECT_EQ(result, 1);
        // The setting confirmed by OK is the number the edit shows after the click.
        EXPECT_EQ(dlg.GetPixscale(), std::stoi(c.after));
    }
}

// The keyboard alone: the checked level has the keys from the start, arrows
// to another one, Tab through the size edit to OK, Space.
TEST_F(GifDialog, KeyboardAloneSetsTheLevel) {
    SDlgGifCompress dlg(65, 30);
    std::vector<std::wstring> focus;
    const int result = RunGif(dlg, [&] {
        const HWND h = dlg.GetHwnd();
        const auto focused = [&] {
            const SWindow* w = SWindowMgr::GetWindow(dlg.GetFocus());
            focus.push_back(w ? w->GetName() : L"");
        };
        // The focus starts on "set_middle", because level 65 checks that radio.
        focused();
        // Two Right arrows move through "set_low" to "set_keep", checking each one. The three Tabs
        // then pass the size edit and Cancel and stop on OK, where Space presses it.
        for (const Qt::Key key :
             {Qt::Key_Right, Qt::Key_Right, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab}) {
            KeyClick(h, key);
            focused();
        }
        KeyClick(h, Qt::Key_Space);
    });
    EXPECT_EQ(focus, (std::vector<std::wstring>{L"set_middle", L"set_low", L"set_keep", L"edit_gif",
                                                L"btn_no", L"btn_ok"}));
    EXPECT_EQ(result, 1);
    // The level is the last radio the arrows reached; the size is untouched at 30.
    EXPECT_EQ(dlg.GetCompressLevel(), kGifLevelKeep);
    EXPECT_EQ(dlg.GetPixscale(), 30);
}

// Cancel, N, Esc, the close button and the window system's close all end
// with 7.
TEST_F(GifDialog, EveryWayOutButOkEndsWithSeven) {
    const std::pair<const char*, std::function<void(SDlgGifCompress&)>> ways[] = {
        {"cancel", [](SDlgGifCompress& d) { ClickOn(d, L"btn_no"); }},
        {"N", [](SDlgGifCompress& d) { KeyClick(d.GetHwnd(), Qt::Key_N); }},
        {"close button", [](SDlgGifCompress& d) { ClickOn(d, L"btn_outset_close"); }},
        {"window close", [](SDlgGifCompress& d) { HostWidget(d.GetHwnd())->close(); }},
        {"Esc", [](SDlgGifCompress& d) { KeyClick(d.GetHwnd(), Qt::Key_Escape); }},
        {"Esc in the size edit",
         [](SDlgGifCompress& d) {
             ClickOn(d, L"edit_gif");
             KeyClick(d.GetHwnd(), Qt::Key_Escape);
         }},
        {"Esc on the level radio, focused from the start",
         [](SDlgGifCompress& d) {
             // This case depends on level 65 giving "set_middle" the focus when the dialog opens,
             // before any key is pressed.
             EXPECT_TRUE(d.FindChildByName(L"set_middle")->IsFocused());
             KeyClick(d.GetHwnd(), Qt::Key_Escape);
         }},
    };
    for (const auto& [what, act] : ways) {
        SCOPED_TRACE(what);
        SDlgGifCompress dlg(65, 30);
        EXPECT_EQ(RunGif(dlg, [&] { act(dlg); }), kSettingsDlgClosed);
    }
}

}  // namespace
