// The video compression settings dialog driven as a user drives it: the
// slider by clicks on its rail, the bit rate by typed keys, Tab to leave
// the edit, Enter for OK.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/ctrl/sslider_bar.h"
#include "kit/ctrl/stab_ctrl.h"
#include "kit/qt/host_widget.h"
#include "mainui/settings/dlg_compress_set.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "tests/mainui/settings/settings_gallery.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace {

using namespace kit;
using namespace kittest::qt;
using settingstest::AnswerTip;
using settingstest::ClickOn;
using settingstest::SettingsDialogs;

using CompressDialog = SettingsDialogs;

int RunCompress(SDlgCompressSet& dlg, const std::function<void()>& script) {
    const ModalOutcome outcome = RunModal(
        [&] { return static_cast<int>(dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow())); },
        script);
    EXPECT_FALSE(outcome.timedOut);
    return outcome.result.value_or(-1);
}

// The page in use.
SWindow* Page(const SHostWnd& host) {
    auto* tab = host.FindChildByName2<STabCtrl>(L"tab_compress");
    return tab ? tab->GetCurPage() : nullptr;
}

std::wstring PageText(const SHostWnd& host, const wchar_t* name) {
    const SWindow* page = Page(host);
    const SWindow* w = page ? page->FindChildByName(name) : nullptr;
    return w ? w->GetWindowText() : L"?";
}

// A click on the slider's rail where its value is `value`.
void ClickSliderAt(const SHostWnd& host, int value) {
    auto* slider = Page(host)->FindChildByName2<SSliderBar>(L"compresdlg_slider");
    const CRect rail = slider->GetRailRect();
    const int y = rail.CenterPoint().y;
    for (int x = rail.left - 8; x <= rail.right + 8; ++x) {
        if (slider->ValueFromPoint(CPoint(x, y)) == value) {
            Click(host.GetHwnd(), CPoint(x, y));
            return;
        }
    }
    ADD_FAILURE() << "no point of the rail gives " << value;
}

// The label box's left edge from its page's, at 100 %.
int LabelX(const SHostWnd& host) {
    const SWindow* page = Page(host);
    return page->FindChildByName(L"compresdlg_sliderimg")->GetWindowRect().left -
           page->GetWindowRect().left;
}

SDlgCompressSet RowDialog(int64_t source = settingsgallery::kRowSourceBps,
                          int64_t recommended = settingsgallery::kRowRecommendedBps) {
    return SDlgCompressSet(settingsgallery::RowParam(), source, recommended,
                           settingsgallery::kRowAudioBps, settingsgallery::kRowDurationUs);
}

// The percent label follows the thumb; the level is position + 10 and the
// row's bit rate and estimate follow it.
TEST_F(CompressDialog, SliderSetsLevelLabelAndBitrate) {
    struct Case {
        int position;
        int level;
        int labelX;
        std::wstring bitrate;
        std::wstring estimate;
    };
    // (level × 40 kbit/s + 128 kbit/s) over 60 whole seconds.
    const Case cases[] = {
        {0, 10, 18, L"400", L"Estimated file size: 3.78MB"},
        {45, 55, 250, L"2200", L"Estimated file size: 16.65MB"},
        {90, 100, 483, L"4000", L"Estimated file size: 29.53MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        SDlgCompressSet dlg = RowDialog();
        std::wstring percent, bitrate, estimate;
        int labelX = -1;
        const int result = RunCompress(dlg, [&] {
            ClickSliderAt(dlg, c.position);
            percent = PageText(dlg, L"compresdlg_percent");
            labelX = LabelX(dlg);
            bitrate = PageText(dlg, L"edit_bitrate");
            estimate = PageText(dlg, L"txt_dstsize");
            ClickOn(dlg, L"btn_certain");
        });
        EXPECT_EQ(percent, std::to_wstring(c.level) + L"%");
        EXPECT_EQ(labelX, c.labelX);
        EXPECT_EQ(bitrate, c.bitrate);
        EXPECT_EQ(estimate, c.estimate);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dlg.GetParam().compresslevel, c.level);
        EXPECT_EQ(dlg.GetBitrate(), std::stoll(c.bitrate) * 1000);
    }
}

// A row opens with its level's bit rate, the recommendation and the
// estimate of what it would give.
TEST_F(CompressDialog, ARowOpensWithItsBitrateAndRecommendation) {
    auto dlg = settingsgallery::OpenCompressSetRow();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(PageText(*dlg, L"edit_bitrate"), L"2200");
    EXPECT_EQ(PageText(*dlg, L"compresdlg_percent"), L"55%");
    EXPECT_EQ(LabelX(*dlg), 250);
    EXPECT_EQ(PageText(*dlg, L"txt_recommand"), L"Recommended bitrate: 2073kbps");
    EXPECT_TRUE(dlg->FindChildByName(L"radio_blance")->IsChecked());
    EXPECT_EQ(dlg->GetWindowRect().Height(), 444);
    dlg->DestroyWindow();
}

// Typed bit rates move the level and the slider at once; a focus loss
// holds the bit rate to the source's; OK refuses 0 and anything above the
// source.
TEST_F(CompressDialog, TypedBitrateMovesTheLevelAndIsCheckedOnOk) {
    struct Case {
        const char* what;
        std::wstring typed;
        std::wstring percentWhileTyping;
        bool refusedBeforeTab;
        std::wstring afterTab;
        int level;
        int64_t bitrate;
        int64_t estimate;
    };
    const Case cases[] = {
        {"above the source", L"5000", L"100%", true, L"4000", 100, 4000000, 30960000},
        {"below a tenth", L"300", L"7%", false, L"300", 7, 300000, 3210000},
        {"the estimate", L"2000", L"50%", false, L"2000", 50, 2000000, 15960000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDlgCompressSet dlg = RowDialog();
        std::wstring percent, afterTab;
        int sliderValue = -1;
        settingstest::TipSeen tip;
        const int result = RunCompress(dlg, [&] {
            const HWND h = dlg.GetHwnd();
            ClickOn(dlg, L"edit_bitrate");
            KeyClick(h, Qt::Key_A, Qt::ControlModifier);
            Type(h, c.typed);
            percent = PageText(dlg, L"compresdlg_percent");
            sliderValue = Page(dlg)->FindChildByName2<SSliderBar>(L"compresdlg_slider")->GetValue();
            if (c.refusedBeforeTab) tip = AnswerTip([&] { KeyClick(h, Qt::Key_Return); });
            KeyClick(h, Qt::Key_Tab);
            afterTab = PageText(dlg, L"edit_bitrate");
            // Tab took the focus to "Apply", which Enter would press.
            ClickOn(dlg, L"btn_certain");
        });
        EXPECT_EQ(percent, c.percentWhileTyping);
        EXPECT_EQ(sliderValue, std::max(0, std::min(90, c.level - 10)));
        EXPECT_EQ(tip.shown, c.refusedBeforeTab);
        if (c.refusedBeforeTab) {
            EXPECT_EQ(tip.title, L"Error");
            ASSERT_EQ(tip.lines.size(), 1u);
            EXPECT_EQ(tip.lines[0], L"Bitrate parameter error, please enter it again!");
        }
        EXPECT_EQ(afterTab, c.afterTab);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dlg.GetParam().compresslevel, c.level);
        EXPECT_EQ(dlg.GetBitrate(), c.bitrate);
        EXPECT_EQ(dlg.GetEstimate(), c.estimate);
    }
}

// An emptied edit is bit rate 0: level 0, and OK stays refused until a
// value comes back.
TEST_F(CompressDialog, AnEmptyBitrateIsRefused) {
    SDlgCompressSet dlg = RowDialog();
    std::wstring percent;
    settingstest::TipSeen tip;
    bool stillOpen = false;
    const int result = RunCompress(dlg, [&] {
        const HWND h = dlg.GetHwnd();
        ClickOn(dlg, L"edit_bitrate");
        KeyClick(h, Qt::Key_A, Qt::ControlModifier);
        KeyClick(h, Qt::Key_Backspace);
        percent = PageText(dlg, L"compresdlg_percent");
        tip = AnswerTip([&] { ClickOn(dlg, L"btn_certain"); });
        stillOpen = dlg.IsWindowVisible() != FALSE;
        ClickOn(dlg, L"edit_bitrate");
        Type(h, L"1000");
        ClickOn(dlg, L"btn_certain");
    });
    EXPECT_EQ(percent, L"0%");
    EXPECT_TRUE(tip.shown);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg.GetBitrate(), 1000000);
    EXPECT_EQ(dlg.GetParam().compresslevel, 25);
}

// "Apply" puts the recommendation (whole kbit/s) into the edit and the
// level follows; the edit's frame shows where the focus is.
TEST_F(CompressDialog, ApplyTakesTheRecommendation) {
    SDlgCompressSet dlg = RowDialog(8000000, 2073600);
    std::wstring edit;
    bool checkedWithFocus = false, checkedAfterTab = true;
    const int result = RunCompress(dlg, [&] {
        ClickOn(dlg, L"wnd_apply");
        edit = PageText(dlg, L"edit_bitrate");
        ClickOn(dlg, L"edit_bitrate");
        checkedWithFocus = Page(dlg)->FindChildByName(L"edit_bitrate")->IsChecked() != FALSE;
        KeyClick(dlg.GetHwnd(), Qt::Key_Tab);
        checkedAfterTab = Page(dlg)->FindChildByName(L"edit_bitrate")->IsChecked() != FALSE;
        ClickOn(dlg, L"btn_certain");
    });
    EXPECT_EQ(edit, L"2073");
    EXPECT_TRUE(checkedWithFocus);
    EXPECT_FALSE(checkedAfterTab);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg.GetBitrate(), 2073000);
    EXPECT_EQ(dlg.GetParam().compresslevel, 25);
}

// The keyboard alone, in batch mode and for a row: the method has the keys
// from the start, the first arrow picks the next one, Tab goes to the
// slider, an arrow one step down, Enter for OK.
TEST_F(CompressDialog, KeyboardAloneSetsMethodAndLevel) {
    CompressParam session;
    session.cmode = 0;
    session.compresslevel = 30;
    for (const int batch : {1, 0}) {
        SCOPED_TRACE(batch);
        SDlgCompressSet dlg =
            batch ? SDlgCompressSet(session, 1)
                  : SDlgCompressSet(session, settingsgallery::kRowSourceBps, 0,
                                    settingsgallery::kRowAudioBps, settingsgallery::kRowDurationUs);
        std::vector<std::wstring> focus;
        const int result = RunCompress(dlg, [&] {
            const HWND h = dlg.GetHwnd();
            const auto focused = [&] {
                const SWindow* w = SWindowMgr::GetWindow(dlg.GetFocus());
                focus.push_back(w ? w->GetName() : L"");
            };
            focused();
            for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Tab, Qt::Key_Left}) {
                KeyClick(h, key);
                focused();
            }
            KeyClick(h, Qt::Key_Return);
        });
        EXPECT_EQ(focus, (std::vector<std::wstring>{L"radio_quick", L"radio_blance",
                                                    L"compresdlg_slider", L"compresdlg_slider"}));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dlg.GetParam().cmode, 1);
        EXPECT_EQ(dlg.GetParam().compresslevel, 29);
    }
}

// Batch mode: 408 high, no bit rate, the method and the level only, and
// OK always confirms.
TEST_F(CompressDialog, BatchModeSetsMethodAndLevelOnly) {
    CompressParam session;
    session.cmode = 0;
    session.compresslevel = 30;
    SDlgCompressSet dlg(session, 1);
    int height = 0;
    bool editShown = true;
    std::wstring estimate;
    const int result = RunCompress(dlg, [&] {
        height = dlg.GetWindowRect().Height();
        editShown = Page(dlg)->FindChildByName(L"edit_bitrate") != nullptr;
        ClickOn(dlg, L"radio_quality");
        ClickSliderAt(dlg, 45);
        estimate = PageText(dlg, L"txt_dstsize");
        KeyClick(dlg.GetHwnd(), Qt::Key_Return);
    });
    EXPECT_EQ(height, 408);
    EXPECT_FALSE(editShown);
    EXPECT_EQ(
        estimate,
        L"Estimated file size: - (You can view the estimated file size of each file\nin the list)");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dlg.GetParam().cmode, 2);
    EXPECT_EQ(dlg.GetParam().compresslevel, 55);
    EXPECT_EQ(dlg.GetBitrate(), 0);
}

// The method radios give 0, 1, 2; every way out but OK (Esc too, also
// from the bit rate edit) ends with 7.
TEST_F(CompressDialog, MethodRadiosAndWaysOut) {
    const std::pair<const wchar_t*, int> radios[] = {
        {L"radio_quick", 0}, {L"radio_blance", 1}, {L"radio_quality", 2}};
    for (const auto& [radio, cmode] : radios) {
        SDlgCompressSet dlg = RowDialog();
        const int result = RunCompress(dlg, [&] {
            ClickOn(dlg, radio);
            ClickOn(dlg, L"btn_certain");
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dlg.GetParam().cmode, cmode);
    }
    const std::pair<const char*, std::function<void(SDlgCompressSet&)>> ways[] = {
        {"cancel", [](SDlgCompressSet& d) { ClickOn(d, L"btn_no"); }},
        {"close button", [](SDlgCompressSet& d) { ClickOn(d, L"btn_outset_close"); }},
        {"window close", [](SDlgCompressSet& d) { HostWidget(d.GetHwnd())->close(); }},
        {"Esc", [](SDlgCompressSet& d) { KeyClick(d.GetHwnd(), Qt::Key_Escape); }},
        {"Esc in the bit rate",
         [](SDlgCompressSet& d) {
             ClickOn(d, L"edit_bitrate");
             KeyClick(d.GetHwnd(), Qt::Key_Escape);
         }},
        {"Esc on the slider reached by Tab",
         [](SDlgCompressSet& d) {
             KeyClick(d.GetHwnd(), Qt::Key_Tab);
             EXPECT_TRUE(d.FindChildByName(L"compresdlg_slider")->IsFocused());
             KeyClick(d.GetHwnd(), Qt::Key_Escape);
         }},
    };
    for (const auto& [what, act] : ways) {
        SCOPED_TRACE(what);
        SDlgCompressSet dlg = RowDialog();
        EXPECT_EQ(RunCompress(dlg, [&] { act(dlg); }), kSettingsDlgClosed);
    }
}

}  // namespace
