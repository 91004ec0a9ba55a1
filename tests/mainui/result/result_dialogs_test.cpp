// The result dialogs as real windows on the offscreen platform, driven
// through the kit's hit test: the header and OK caption by the counts, the
// rows of the list with their hover look, and which buttons end a dialog
// with which result.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/edit/srich_edit.h"
#include "kit/list/slist_view.h"
#include "mainui/result/dlg_all_success.h"
#include "mainui/result/dlg_filter_result.h"
#include "tests/mainui/result/result_gallery.h"
#include "tests/mainui/settings/settings_fixture.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tooltip/mgr_tooltip.h"
#include "uiext/tooltip/tooltip_cmn.h"

namespace {

using namespace kit;
using namespace kittest::qt;
using settingstest::ClickOn;

using ResultDialogs = settingstest::SettingsDialogs;

const std::wstring kAddedHeader =
    L"The selected file cannot be imported,\nplease check the details and try again.";

// Runs `dlg` modally with `script` playing the user; the dialog's result.
int RunDialog(SDlgBase& dlg, const std::function<void(SDlgBase&)>& script) {
    const ModalOutcome outcome = RunModal(
        [&] { return static_cast<int>(dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow())); },
        [&] { script(dlg); });
    EXPECT_FALSE(outcome.timedOut);
    return outcome.result.value_or(-1);
}

SListView* ListOf(SHostWnd& dlg) {
    return dlg.FindChildByName2<SListView>(L"lv_filter");
}

// The text a visible row shows: the reason of a reason row, the path of a
// path row.
std::wstring RowText(SListView& list, int row) {
    SItemPanel* panel = list.GetItemPanel(row);
    if (!panel) return L"<not shown>";
    if (const SWindow* header = panel->FindChildByName(L"text_header"))
        return L"# " + header->GetWindowText();
    if (const SWindow* path = panel->FindChildByName(L"edit_txt")) return path->GetWindowText();
    return L"<empty>";
}

TEST_F(ResultDialogs, HeaderAndOkCaptionFollowTheCounts) {
    struct Case {
        bool exportFlag;
        int failed, succeeded;
        std::wstring header, ok;
    };
    const Case cases[] = {
        {false, 0, 0, kAddedHeader, L"OK"},
        {false, 3, 2, kAddedHeader, L"OK"},
        {true, 0, 0, L"Compression failed. Possible reasons:", L"OK"},
        {true, 3, 0, L"Compression failed. Possible reasons:", L"OK"},
        {true, 3, 2, L"Compression done! 2 successful, 3 failed, failure reason: ",
         L"Go to the output folder"},
        {true, 1, 12, L"Compression done! 12 successful, 1 failed, failure reason: ",
         L"Go to the output folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "export " << c.exportFlag << " failed " << c.failed
                                        << " ok " << c.succeeded);
        auto dlg = resultgallery::OpenFilterResult({L"Unknown error.\n/a.mp4"}, c.exportFlag,
                                                   c.failed, c.succeeded);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->FindChildByName(L"dlg_header")->GetWindowText(), c.header);
        SWindow* ok = dlg->FindChildByName(L"btn_ok");
        EXPECT_EQ(ok->GetWindowText(), c.ok);
        // Each caption fits its button.
        EXPECT_GE(ok->GetWindowRect().Width(), ok->GetDesiredSize(-1, -1).cx);
        dlg->DestroyWindow();
    }
}

// A batch the user cancelled in part is no error: no mark, no "Customer
// Service"; the list only with failures to show, the box shorter by the
// list without them, at every scale.
TEST_F(ResultDialogs, ACancelledBatchShowsNoneOfTheFailureParts) {
    const std::vector<std::wstring> failure = {L"Unknown error.\n/a.mp4"};
    struct Case {
        std::vector<std::wstring> failures;
        int failed;
        bool list;
        int height;  // at 100 %
    };
    const Case cases[] = {{{}, 0, false, 456 - 244 - 14}, {failure, 1, true, 456}};
    for (const int dpi : {96, 192}) {
        UseDpi(dpi);
        const int scale = dpi * 100 / 96;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "dpi " << dpi << ", failed " << c.failed);
            auto dlg = resultgallery::OpenCancelledResult(c.failures, c.failed, 2);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->FindChildByName(L"dlg_header")->GetWindowText(),
                      L"Compression cancelled! 2 successful, " + std::to_wstring(c.failed) +
                          L" failed, the rest were cancelled.");
            EXPECT_FALSE(dlg->FindChildByName(L"img_mark")->IsVisible(TRUE));
            EXPECT_FALSE(dlg->FindChildByName(L"btn_cancel")->IsVisible(TRUE));
            EXPECT_EQ(ListOf(*dlg)->IsVisible(TRUE), c.list ? TRUE : FALSE);
            EXPECT_EQ(dlg->GetWindowRect().Height(), c.height * scale / 100);
            SWindow* ok = dlg->FindChildByName(L"btn_ok");
            EXPECT_TRUE(ok->IsVisible(TRUE));
            EXPECT_EQ(ok->GetWindowText(), L"Go to the output folder");
            // Inside the box, under the header.
            const CRect box = dlg->GetRoot()->GetWindowRect();
            EXPECT_LE(ok->GetWindowRect().bottom, box.bottom);
            EXPECT_GT(ok->GetWindowRect().top,
                      dlg->FindChildByName(L"dlg_header")->GetWindowRect().bottom);
            dlg->DestroyWindow();
        }
    }
}

// The list shows the groups in order with translated reasons; an empty
// message list leaves it empty under the header.
TEST_F(ResultDialogs, ListShowsReasonsAndTheirPaths) {
    auto dlg = resultgallery::OpenFilterResult(resultgallery::BatchFailures(), true, 3, 2);
    ASSERT_NE(dlg, nullptr);
    SListView* list = ListOf(*dlg);
    ASSERT_NE(list, nullptr);
    const std::vector<std::wstring> shown = {
        L"# Error: The output file could not be created",
        L"/home/ana/Videos/lecture-02.mkv",
        L"# Error Message: stopped by the user",
        L"/home/ana/Videos/lecture-01.mp4",
        L"/home/ana/Videos/lecture-03.mp4",
    };
    ASSERT_EQ(list->GetAdapter()->GetItemCount(), static_cast<int>(shown.size()));
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(RowText(*list, static_cast<int>(i)), shown[i]) << i;
    dlg->DestroyWindow();

    auto empty = resultgallery::OpenFilterResult({}, false, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ListOf(*empty)->GetAdapter()->GetItemCount(), 0);
    EXPECT_EQ(ListOf(*empty)->GetVisiblePanelCount(), 0);
    empty->DestroyWindow();
}

// Rows are as tall as the template says at every scale, and a long list
// scrolls to its last row.
TEST_F(ResultDialogs, LongListScrollsToItsLastRow) {
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        UseDpi(dpi);
        const int scale = dpi * 100 / 96;
        auto dlg =
            resultgallery::OpenFilterResult(resultgallery::RejectedWhileAdding(), false, 0, 0);
        ASSERT_NE(dlg, nullptr);
        SListView* list = ListOf(*dlg);
        const int rows = list->GetAdapter()->GetItemCount();
        ASSERT_EQ(rows, 4 + 17);
        EXPECT_EQ(list->GetFirstVisibleItem(), 0);
        list->EnsureVisible(rows - 1);
        EXPECT_GT(list->GetFirstVisibleItem(), 0);
        EXPECT_EQ(RowText(*list, rows - 2),
                  L"# The file does not contain a compressible video stream!");
        EXPECT_EQ(RowText(*list, rows - 1), L"/home/ana/Music/theme.mp3");
        for (int i = list->GetFirstVisibleItem(); i < rows; ++i) {
            const bool reason = RowText(*list, i).starts_with(L"# ");
            EXPECT_EQ(list->GetItemLocator()->GetItemHeight(i), (reason ? 34 : 26) * scale / 100)
                << i;
        }
        dlg->DestroyWindow();
    }
}

// Under the mouse a path row takes the darker look and gives it back when
// the mouse moves on; a reason row keeps its look.
TEST_F(ResultDialogs, HoveredPathRowChangesColour) {
    SDlgFilterResult dlg(resultgallery::BatchFailures(), true, 3, 2);
    const COLORREF plain = RGBOPAQUE(0x99, 0xA6, 0xB6);
    const COLORREF hovered = RGBOPAQUE(0x7A, 0x85, 0x92);
    auto colourOf = [](SListView& list, int row) {
        SItemPanel* panel = list.GetItemPanel(row);
        const SWindow* edit = panel ? panel->FindChildByName(L"edit_txt") : nullptr;
        return edit ? edit->GetStyle().GetTextColor(0) : CR_INVALID;
    };
    const int result = RunDialog(dlg, [&](SDlgBase& d) {
        SListView& list = *ListOf(d);
        auto moveTo = [&](int row) {
            MouseMove(d.GetHwnd(), list.GetItemPanel(row)->GetWindowRect().CenterPoint());
            ProcessPending();
        };
        moveTo(1);
        EXPECT_EQ(colourOf(list, 1), hovered);
        EXPECT_EQ(colourOf(list, 3), plain);
        moveTo(3);
        EXPECT_EQ(colourOf(list, 1), plain);
        EXPECT_EQ(colourOf(list, 3), hovered);
        moveTo(2);
        EXPECT_NE(list.GetItemPanel(2)->FindChildByName(L"text_header"), nullptr);
        EXPECT_EQ(colourOf(list, 3), plain);
        // Every row still shows its own text after the panels changed.
        EXPECT_EQ(RowText(list, 1), L"/home/ana/Videos/lecture-02.mkv");
        EXPECT_EQ(RowText(list, 3), L"/home/ana/Videos/lecture-01.mp4");
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(result, 1);
}

// Hovering rows of a list scrolled to its end keeps every row where it is.
TEST_F(ResultDialogs, HoverAfterScrollingKeepsTheRowsInPlace) {
    SDlgFilterResult dlg(resultgallery::RejectedWhileAdding(), false, 0, 0);
    const int result = RunDialog(dlg, [&](SDlgBase& d) {
        SListView& list = *ListOf(d);
        const int last = list.GetAdapter()->GetItemCount() - 1;
        list.EnsureVisible(last);
        ProcessPending();
        const int first = list.GetFirstVisibleItem();
        for (const int row : {last - 2, last, last - 3}) {
            SCOPED_TRACE(row);
            const CPoint at = list.GetItemPanel(row)->GetWindowRect().CenterPoint();
            const std::wstring text = RowText(list, row);
            MouseMove(d.GetHwnd(), at);
            ProcessPending();
            EXPECT_EQ(list.GetFirstVisibleItem(), first);
            EXPECT_EQ(list.HitTest(at), row);
            EXPECT_EQ(RowText(list, row), text);
        }
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(result, 1);
}

// A path longer than the screen is wide and high shows whole in its row's
// tip when the pointer rests on the row: wrapped, on the screen, and not
// under the pointer (which would leave the row for the tip and hide it).
TEST_F(ResultDialogs, APathLongerThanTheScreenShowsInItsTip) {
    const auto tips = SAutoRefPtr<ToolTipFactory>::Adopt(new ToolTipFactory());
    SetToolTipFactory(tips.get());
    const std::vector<std::wstring> messages = resultgallery::LongPaths();
    const std::wstring deep = messages.back().substr(messages.back().find(L'\n') + 1);
    ASSERT_GT(deep.size(), 4000u);
    for (const int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        UseDpi(dpi);
        SDlgFilterResult dlg(messages, false, 0, 0);
        RunDialog(dlg, [&](SDlgBase& d) {
            SListView& list = *ListOf(d);
            int row = 0;
            while (row < list.GetAdapter()->GetItemCount() && RowText(list, row) != deep) ++row;
            ASSERT_LT(row, list.GetAdapter()->GetItemCount());
            const CPoint at = list.GetItemPanel(row)->GetWindowRect().CenterPoint();
            MouseMove(d.GetHwnd(), at);
            MouseMove(d.GetHwnd(), at + CPoint(1, 0));
            auto* manager = dynamic_cast<SMgrTooltip*>(d.GetToolTip());
            ASSERT_NE(manager, nullptr);
            STooltipCmn* popup = manager->GetCommonTip();
            ASSERT_NE(popup, nullptr);
            EXPECT_TRUE(ProcessUntil([&] { return popup->IsWindowVisible() != FALSE; }, 2000));
            EXPECT_EQ(popup->GetText(), deep);
            const CRect rect = popup->GetWindowRect();
            EXPECT_FALSE(rect.PtInRect(d.ClientToScreen(at + CPoint(1, 0))));
            CRect inside;
            inside.IntersectRect(rect, CRect(0, 0, 1920, 1080));
            EXPECT_EQ(inside, rect);
            EXPECT_GT(rect.Height(), 100);
            d.EndDialog(IDOK);
        });
    }
    SetToolTipFactory(nullptr);
}

// "Customer Service" asks the caller and leaves the dialog open; only OK
// (click or Enter) and the close button end it.
TEST_F(ResultDialogs, FilterResultEndsOnlyByOkOrClose) {
    const std::pair<std::function<void(SHostWnd&)>, int> ways[] = {
        {[](SHostWnd& d) { ClickOn(d, L"btn_ok"); }, 1},
        {[](SHostWnd& d) { KeyClick(d.GetHwnd(), Qt::Key_Return); }, 1},
        {[](SHostWnd& d) { ClickOn(d, L"btn_outset_close"); }, 8},
    };
    for (const auto& [end, code] : ways) {
        SCOPED_TRACE(code);
        int asked = 0;
        SDlgFilterResult dlg(resultgallery::BatchFailures(), true, 3, 2, [&] { ++asked; });
        bool openAfterService = false;
        const int result = RunDialog(dlg, [&](SDlgBase& d) {
            ClickOn(d, L"btn_cancel");
            ClickOn(d, L"btn_cancel");
            ProcessPending();
            openAfterService = d.IsWindow() && d.IsWindowVisible() && d.IsInModalRun();
            end(d);
        });
        EXPECT_EQ(asked, 2);
        EXPECT_TRUE(openAfterService);
        EXPECT_EQ(result, code);
    }
}

// Without a customer-service callback the button does nothing.
TEST_F(ResultDialogs, CustomerServiceWithoutCallbackKeepsTheDialog) {
    SDlgFilterResult dlg({L"Unknown error.\n/a.mp4"}, false, 0, 0);
    bool open = false;
    const int result = RunDialog(dlg, [&](SDlgBase& d) {
        ClickOn(d, L"btn_cancel");
        ProcessPending();
        open = d.IsInModalRun();
        ClickOn(d, L"btn_outset_close");
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(result, 8);
}

TEST_F(ResultDialogs, AllSuccessOffersTheOutputFolder) {
    {
        auto dlg = resultgallery::OpenAllSuccess();
        ASSERT_NE(dlg, nullptr);
        const SWindow* button = dlg->FindChildByName(L"btn_tooutdir");
        EXPECT_EQ(button->GetWindowRect().Size(), CSize(182, 32));
        EXPECT_EQ(button->GetStyle().GetSkinName(), L"btn_tooutdir_en");
        EXPECT_EQ(button->GetWindowText(), L"Go to the output folder");
        dlg->DestroyWindow();
    }
    const std::pair<std::function<void(SHostWnd&)>, int> ways[] = {
        {[](SHostWnd& d) { ClickOn(d, L"btn_tooutdir"); }, 1},
        {[](SHostWnd& d) { KeyClick(d.GetHwnd(), Qt::Key_Return); }, 1},
        {[](SHostWnd& d) { KeyClick(d.GetHwnd(), Qt::Key_Space); }, 1},
        {[](SHostWnd& d) { ClickOn(d, L"btn_close"); }, 8},
        {[](SHostWnd& d) { KeyClick(d.GetHwnd(), Qt::Key_Escape); }, 8},
    };
    for (const auto& [act, code] : ways) {
        SCOPED_TRACE(code);
        SDlgAllSuccess dlg;
        EXPECT_EQ(RunDialog(dlg, [&](SDlgBase& d) { act(d); }), code);
    }
}

// The button has the keyboard from the start; Tab, with nothing else to
// reach, leaves it there and shows the ring around it.
TEST_F(ResultDialogs, AllSuccessButtonHasTheFocusAndTabShowsItsRing) {
    SDlgAllSuccess dlg;
    bool focusedAtOpen = false;
    bool focusedAfterTab = false;
    bool ring = false;
    EXPECT_EQ(RunDialog(dlg,
                        [&](SDlgBase& d) {
                            const SWindow* button = d.FindChildByName(L"btn_tooutdir");
                            ASSERT_NE(button, nullptr);
                            focusedAtOpen = d.GetFocus() == button->GetSwnd();
                            KeyClick(d.GetHwnd(), Qt::Key_Tab);
                            focusedAfterTab = d.GetFocus() == button->GetSwnd();
                            ring = d.IsFocusCueShown();
                            KeyClick(d.GetHwnd(), Qt::Key_Space);
                        }),
              1);
    EXPECT_TRUE(focusedAtOpen);
    EXPECT_TRUE(focusedAfterTab);
    EXPECT_TRUE(ring);
}

}  // namespace
