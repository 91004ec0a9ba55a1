// The main window by keyboard alone, with its real bars, settings dialogs
// and file list, keys sent through the window system as a user types
// them: Tab and Shift+Tab reach every control in reading order, the list's
// keys work its current row, and a whole session (a folder added, the
// global level, one row's settings, a row started and stopped, Cancel All,
// the output folder, the close) needs no pointer.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/list/sitem_panel.h"
#include "kit/wnd/focus_ring.h"
#include "mainui/main/main_bars.h"
#include "platform/utf.h"
#include "tests/app/jobs/job_test_support.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/list/smc_list_view_ex.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;

class MainKeyboardTest : public MainWindowFixture {
protected:
    // The program's bars and dialogs; media facts and jobs of the test.
    std::unique_ptr<TestMainDlg> Open() {
        MainWindowSeams seams = MakeMainWindowSeams({});
        MainWindowSeams fake = FakeMediaSeams(backend);
        seams.list = fake.list;
        seams.batch = fake.batch;
        return OpenMain({}, std::move(seams));
    }

    void AddRows(CMainDlg& main, const std::vector<std::string>& names) {
        FileAdapter* list = main.List();
        ASSERT_NE(list, nullptr);
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            AddMedium(home.File(name));
            paths.push_back(home.File(name));
        }
        ListFiles(main, paths);
        main.UpdateEmptyButton();
        ProcessPending();
    }

    // Runs `act`, which opens a modal dialog, and plays `script` on that
    // dialog; false when none opened.
    bool InDialog(const std::function<void()>& act, const std::function<void(SHostWnd&)>& script) {
        bool ran = false;
        const ModalOutcome outcome = RunModal(
            [&] {
                act();
                return 0;
            },
            [&] {
                SHostWnd* dlg = SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow());
                if (!dlg) return;
                ran = true;
                script(*dlg);
            });
        EXPECT_FALSE(outcome.timedOut);
        ProcessPending();
        return ran;
    }

    // Until no job is held (the jobs run free).
    void WaitIdle(CMainDlg& main) {
        backend->Hold(false);
        EXPECT_TRUE(main.Batch()->WaitIdle(std::chrono::seconds(30)));
        // The jobs' posts wait in the window's queue.
        ProcessPending();
        EXPECT_FALSE(main.IsCompressing());
    }

    SMCListViewEx* ListView(CMainDlg& main) {
        return main.FindChildByName2<SMCListViewEx>(L"lv_convert");
    }

    std::shared_ptr<jobtest::ScriptedBackend> backend =
        std::make_shared<jobtest::ScriptedBackend>();
};

TEST_F(MainKeyboardTest, TabAndShiftTabReachEveryControlInReadingOrder) {
    auto main = Open();
    AddRows(*main, {"a.mp4"});
    const std::vector<std::wstring> order = {L"btn_menu",        L"btn_min",
                                             L"btn_max",         L"btn_close",
                                             L"tag_video",       L"tag_gif",
                                             L"btn_addFile",     L"btn_addFolder",
                                             L"btn_empty",       L"lv_convert",
                                             L"btn_allset",      L"cmb_outformat",
                                             L"cbx_outdir",      L"btn_video_outputdir",
                                             L"btn_video_start", L"btn_web",
                                             L"btn_customer"};
    std::vector<std::wstring> forward;
    for (size_t i = 0; i <= order.size(); ++i) {
        KeyClick(main->GetHwnd(), Qt::Key_Tab);
        forward.push_back(FocusedName(*main));
    }
    std::vector<std::wstring> expected = order;
    expected.push_back(order.front());
    EXPECT_EQ(forward, expected) << "forward, wrapping";

    std::vector<std::wstring> backward;
    for (size_t i = 0; i < order.size(); ++i) {
        KeyClick(main->GetHwnd(), Qt::Key_Tab, Qt::ShiftModifier);
        backward.push_back(FocusedName(*main));
    }
    expected.assign(order.rbegin(), order.rend());
    EXPECT_EQ(backward, expected) << "backward, wrapping";
}

// Up, Down, Home and End move the current row, which the ring marks; Delete
// asks as the row's remove button does, S opens the row's settings, O its
// output folder once it has one.
TEST_F(MainKeyboardTest, TheListsKeysWorkItsCurrentRow) {
    auto main = Open();
    AddRows(*main, {"a.mp4", "b.mp4", "c.mp4"});
    SMCListViewEx* view = ListView(*main);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(TabTo(*main, L"lv_convert"));
    const HWND h = main->GetHwnd();

    struct Step {
        Qt::Key key;
        int row;
    };
    for (const Step& s : {Step{Qt::Key_Home, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_End, 2},
                          Step{Qt::Key_Up, 1}}) {
        KeyClick(h, s.key);
        EXPECT_EQ(view->GetSel(), s.row);
        ASSERT_NE(view->GetItemPanel(s.row), nullptr);
        EXPECT_EQ(FocusRingRect(*view), view->GetItemPanel(s.row)->GetWindowRect())
            << "the ring on row " << s.row;
    }

    // Delete: declined keeps the row; confirmed removes it, and the next
    // row is current.
    for (const bool yes : {false, true}) {
        std::vector<std::wstring> lines;
        EXPECT_TRUE(InDialog([&] { KeyClick(h, Qt::Key_Delete); },
                             [&](SHostWnd& tip) {
                                 KeyClick(tip.GetHwnd(), yes ? Qt::Key_Return : Qt::Key_Escape);
                             }));
        EXPECT_EQ(main->List()->GetItemCount(), yes ? 2 : 3);
    }
    EXPECT_EQ(main->List()->Row(1)->Text(ItemFileList::Title), L"c");
    EXPECT_EQ(view->GetSel(), 1);
    EXPECT_EQ(FocusedName(*main), L"lv_convert") << "the list keeps the keyboard";

    // S: the row's settings dialog, closed with Esc.
    bool settings = false;
    EXPECT_TRUE(InDialog([&] { KeyClick(h, Qt::Key_S); },
                         [&](SHostWnd& dlg) {
                             settings = dlg.FindChildByName(L"edit_bitrate") != nullptr;
                             KeyClick(dlg.GetHwnd(), Qt::Key_Escape);
                         }));
    EXPECT_TRUE(settings) << "the row's compression settings";

    // O: nothing before the row is done (its button is disabled), then its
    // output file shown in the file manager.
    const size_t calls = shell.calls.size();
    KeyClick(h, Qt::Key_O);
    EXPECT_EQ(shell.calls.size(), calls);
    ItemFileList* row = main->List()->Row(1);
    row->SetText(ItemFileList::OutputPath, platform::Utf8ToWide(home.File("out/c.mp4")));
    row->SetState(ItemFileList::ROW_DONE);
    KeyClick(h, Qt::Key_O);
    // Its folder is asked off the window's thread first.
    WaitForPathAnswers(*main);
    ASSERT_EQ(shell.calls.size(), calls + 1);
    EXPECT_EQ(shell.calls.back().kind, SRecordingShell::Call::Kind::Reveal);
    EXPECT_EQ(shell.calls.back().target, platform::Utf8ToWide(home.File("out/c.mp4")));
}

// A question's keys press the button the focus ring is on: Enter or Space
// on "Cancel" removes nothing; Enter with no button focused is the default
// "OK"; Esc declines wherever the ring is.
TEST_F(MainKeyboardTest, AQuestionsKeysPressTheFocusedButton) {
    struct Case {
        const char* what;
        const wchar_t* focus;  // none: no button focused
        Qt::Key key;
        bool removed;
    };
    const Case cases[] = {
        {"Enter on Cancel", L"btn_no", Qt::Key_Return, false},
        {"Space on Cancel", L"btn_no", Qt::Key_Space, false},
        {"Enter on OK", L"btn_ok", Qt::Key_Return, true},
        {"Space on OK", L"btn_ok", Qt::Key_Space, true},
        {"Enter, no button focused", nullptr, Qt::Key_Return, true},
        {"Esc, no button focused", nullptr, Qt::Key_Escape, false},
        {"Esc on OK", L"btn_ok", Qt::Key_Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto main = Open();
        AddRows(*main, {"a.mp4", "b.mp4"});
        const std::optional<TipSeen> tip =
            AnswerTipByKey([&] { ClickNamed(*main, L"btn_empty"); }, c.focus, c.key);
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(tip->lines,
                  std::vector<std::wstring>{L"Are you sure you want to remove all the items?"});
        EXPECT_EQ(main->List()->GetItemCount(), c.removed ? 0 : 2);
    }
}

// Tab into the list lands on a row the user sees: the current one, brought
// into view, or the first when none is current.
TEST_F(MainKeyboardTest, TabIntoTheListLandsOnTheCurrentRowOrTheFirst) {
    auto main = Open();
    AddRows(*main, {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4", "f.mp4"});
    SMCListViewEx* view = ListView(*main);
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* what;
        int current;  // -1: none
        int expected;
    };
    const Case cases[] = {
        {"none current", -1, 0},
        {"the last, scrolled out of view", 5, 5},
        {"the second", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TabTo(*main, L"btn_allset"));
        view->SetSel(c.current);
        view->EnsureVisible(c.current == 5 ? 0 : 5);
        ProcessPending();
        if (c.current == 5) {
            ASSERT_EQ(view->GetItemPanel(5), nullptr) << "row 5 is in view";
        }
        ASSERT_TRUE(TabTo(*main, L"lv_convert"));
        ProcessPending();
        EXPECT_EQ(view->GetSel(), c.expected);
        const SItemPanel* panel = view->GetItemPanel(c.expected);
        ASSERT_NE(panel, nullptr) << "the row is out of view";
        EXPECT_EQ(panel->GetWindowRect() & view->GetListRect(), panel->GetWindowRect())
            << "the row is not wholly in view";
        EXPECT_EQ(FocusRingRect(*view), panel->GetWindowRect()) << "the ring on the row";
    }
}

TEST_F(MainKeyboardTest, AWholeSessionNeedsNoPointer) {
    AddMedium(home.File("clips/a.mp4"));
    AddMedium(home.File("clips/b.mp4"));
    auto main = Open();
    const HWND h = main->GetHwnd();

    // A folder, through the folder picker.
    pickers.Answer({platform::Utf8ToWide(home.File("clips"))});
    ASSERT_TRUE(TabTo(*main, L"btn_addFolder"));
    InDialog(
        [&] {
            KeyClick(h, Qt::Key_Space);
            WaitForIntake(*main);
        },
        [](SHostWnd&) {});
    ASSERT_EQ(main->List()->GetItemCount(), 2);

    // The global level: the settings dialog's slider, then Enter.
    const int32_t before = main->Settings().sessions.at(kSessionVideo).compresslevel;
    ASSERT_TRUE(TabTo(*main, L"btn_allset"));
    EXPECT_TRUE(InDialog([&] { KeyClick(h, Qt::Key_Space); },
                         [&](SHostWnd& dlg) {
                             ASSERT_TRUE(TabTo(dlg, L"compresdlg_slider"));
                             for (int i = 0; i < 3; ++i) KeyClick(dlg.GetHwnd(), Qt::Key_Left);
                             KeyClick(dlg.GetHwnd(), Qt::Key_Return);
                         }));
    const int32_t level = main->Settings().sessions.at(kSessionVideo).compresslevel;
    EXPECT_NE(level, before);
    EXPECT_EQ(main->List()->Param(0)->compresslevel, level);

    // One row's settings: the first row, S, its slider, Enter.
    ASSERT_TRUE(TabTo(*main, L"lv_convert"));
    KeyClick(h, Qt::Key_Home);
    EXPECT_TRUE(InDialog([&] { KeyClick(h, Qt::Key_S); },
                         [&](SHostWnd& dlg) {
                             ASSERT_TRUE(TabTo(dlg, L"compresdlg_slider"));
                             for (int i = 0; i < 3; ++i) KeyClick(dlg.GetHwnd(), Qt::Key_Right);
                             KeyClick(dlg.GetHwnd(), Qt::Key_Return);
                         }));
    EXPECT_NE(main->List()->Param(0)->compresslevel, level);
    EXPECT_EQ(main->List()->Param(1)->compresslevel, level);
    ASSERT_EQ(FocusedName(*main), L"lv_convert");

    // That row started with Space and stopped with Space.
    ItemFileList* first = main->List()->Row(0);
    backend->Hold(true);
    KeyClick(h, Qt::Key_Space);
    // The output folder is asked off the window's thread first.
    WaitForPathAnswers(*main);
    ASSERT_TRUE(backend->WaitForStarts(1));
    EXPECT_TRUE(first->State() & ItemFileList::ROW_RUNNING);
    KeyClick(h, Qt::Key_Space);
    EXPECT_FALSE(first->State() & ItemFileList::ROW_RUNNING) << "stopping";
    WaitIdle(*main);
    EXPECT_TRUE(first->State() & ItemFileList::ROW_CANCELLED);

    // Compress All, then Cancel All on the same button.
    SWindow* start = InPage(*main, L"btn_video_start");
    ASSERT_NE(start, nullptr);
    backend->Hold(true);
    ASSERT_TRUE(TabTo(*main, L"btn_video_start"));
    KeyClick(h, Qt::Key_Space);
    WaitForPathAnswers(*main);
    ASSERT_TRUE(backend->WaitForStarts(2));
    EXPECT_EQ(start->GetID(), kIdCancelAll);
    KeyClick(h, Qt::Key_Space);
    EXPECT_EQ(start->GetID(), kIdStartAll);
    WaitIdle(*main);

    // The output folder.
    const size_t calls = shell.calls.size();
    ASSERT_TRUE(TabTo(*main, L"btn_video_outputdir"));
    KeyClick(h, Qt::Key_Space);
    WaitForPathAnswers(*main);
    ASSERT_EQ(shell.calls.size(), calls + 1);
    EXPECT_EQ(shell.calls.back().kind, SRecordingShell::Call::Kind::Folder);

    // The caption's close button, the question answered with Enter: the
    // program's loop ends.
    ASSERT_TRUE(TabTo(*main, L"btn_close"));
    EXPECT_TRUE(InDialog([&] { KeyClick(h, Qt::Key_Space); },
                         [](SHostWnd& tip) { KeyClick(tip.GetHwnd(), Qt::Key_Return); }));
    const ModalOutcome outcome = RunModal([&] { return app->GetMsgLoop()->Run(); },
                                          [&] {
                                              ProcessPending();
                                              app->GetMsgLoop()->Quit(7);
                                          });
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.result, 0) << "the exit ended the loop";
}

}  // namespace
}  // namespace mainuitest
