// The main window with its real file list: rows shown on the list page,
// "Clear All", session-wide settings reaching every row, row buttons and
// the one-second refresh, and the checks that refuse while a job runs.

#include <memory>

#include "kit/ctrl/stab_ctrl.h"
#include "kit/list/sitem_panel.h"
#include "platform/utf.h"
#include "tests/app/jobs/job_test_support.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "uiext/list/smc_list_view_ex.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;

// "All settings" answered with a fixed method and level.
class FixedCompressSettings final : public IMainDialogs {
public:
    // Every call reports OK with cmode 2 and level 50, so clicking btn_allset applies these values
    // without showing a dialog.
    int RunCompressSettings(HWND, int32_t& cmode, int32_t& level) override {
        cmode = 2;
        level = 50;
        return IDOK;
    }
    // Always declines and never touches the values it is given.
    int RunPreferences(HWND, CommonSetValues&) override { return IDCANCEL; }
};

// Each test opens its own window, and the fixture's one backend serves every job that window
// starts.
class MainListTest : public MainWindowFixture {
protected:
    // A main window whose list reads the facts of AddMedium's files and
    // compresses with `backend`.
    std::unique_ptr<TestMainDlg> Open(int session) {
        // The media seams come first and their dialogs are then swapped for the fixed answers, so
        // clicking "All settings" needs no user input.
        MainWindowSeams seams = FakeMediaSeams(backend);
        seams.dialogs = std::make_shared<FixedCompressSettings>();
        // The session type is set through the callback before the window opens, so the window
        // starts in that session.
        auto main =
            OpenMain([&](OutParamManager& s) { s.sessiontype = session; }, std::move(seams));
        // The list page comes with the first rows.
        if (auto* tabs = main->FindChildByName2<STabCtrl>(L"tab_main")) tabs->SetCurSel(0);
        // Handles the pending page switch before a caller checks that page 0 is shown.
        ProcessPending();
        return main;
    }

    // Adds sources named `names` as the window's intake does.
    void AddRows(CMainDlg& main, const std::vector<std::string>& names, bool gif = false) {
        // ASSERT_NE in a void helper returns from the helper only, so the caller goes on unless it
        // checks for failure.
        FileAdapter* list = main.List();
        ASSERT_NE(list, nullptr);
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            const std::string path = home.File(name);
            // Each medium is registered before ListFiles reads the paths, so every row finds its
            // facts; `gif` is passed to every file.
            AddMedium(path, gif);
            paths.push_back(path);
        }
        ListFiles(main, paths);
        // The tests expect btn_empty to be visible once rows exist, after this call.
        main.UpdateEmptyButton();
        ProcessPending();
    }

    // Gives -1 when no tab control is found, so a check against page 0 or 1 fails instead of
    // crashing.
    int MainPage(CMainDlg& main) {
        auto* tabs = main.FindChildByName2<STabCtrl>(L"tab_main");
        return tabs ? tabs->GetCurSel() : -1;
    }

    // Gives null if the list, the row's panel or the named child is missing.
    SWindow* RowChild(CMainDlg& main, int row, const wchar_t* name) {
        auto* view = main.FindChildByName2<SMCListViewEx>(L"lv_convert");
        SItemPanel* panel = view ? view->GetItemPanel(row) : nullptr;
        return panel ? panel->FindChildByName(name) : nullptr;
    }

    // Moves the pointer to the button's centre before clicking, as a user would, then handles
    // pending messages so the click's effects land before the caller checks them.
    void ClickRowButton(CMainDlg& main, int row, const wchar_t* name) {
        SWindow* button = RowChild(main, row, name);
        ASSERT_NE(button, nullptr);
        const CPoint at = button->GetWindowRect().CenterPoint();
        MouseMove(main.GetHwnd(), at);
        Click(main.GetHwnd(), at);
        ProcessPending();
    }

    std::shared_ptr<jobtest::ScriptedBackend> backend =
        std::make_shared<jobtest::ScriptedBackend>();
};

// The first pass declines the question and the second confirms it, each on a fresh window.
TEST_F(MainListTest, RowsShowOnTheListPageAndClearAllRemovesThem) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        auto main = Open(kSessionVideo);
        ASSERT_EQ(MainPage(*main), 0);
        EXPECT_FALSE(main->FindChildByName(L"btn_empty")->IsVisible(TRUE));
        AddRows(*main, {"a.mp4", "b.mp4"});
        // Adding the first rows moves the window to the list page, page 1.
        EXPECT_EQ(MainPage(*main), 1);
        ASSERT_NE(RowChild(*main, 1, L"videoname"), nullptr);
        EXPECT_EQ(RowChild(*main, 1, L"videoname")->GetWindowText(), L"b.mp4");
        EXPECT_TRUE(main->FindChildByName(L"btn_empty")->IsVisible(TRUE));

        const std::optional<TipSeen> tip = AnswerTip([&] { ClickNamed(*main, L"btn_empty"); }, yes);
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(main->List()->GetItemCount(), yes ? 0 : 2);
        // Confirming the question empties the list and returns to page 0; declining stays on page
        // 1.
        EXPECT_EQ(MainPage(*main), yes ? 0 : 1);
        EXPECT_EQ(main->FindChildByName(L"btn_empty")->IsVisible(TRUE), !yes);
    }
}

TEST_F(MainListTest, SessionWideSettingsReachEveryRow) {
    {
        auto main = Open(kSessionVideo);
        AddRows(*main, {"a.mp4", "b.mp4"});
        PickComboItem(*main, L"cmb_outformat", 0);
        // Combo item 0 leaves the format empty, and item 1 sets "mp4" on every row.
        for (int i : {0, 1}) EXPECT_EQ(main->List()->Param(i)->format, L"");
        PickComboItem(*main, L"cmb_outformat", 1);
        for (int i : {0, 1}) EXPECT_EQ(main->List()->Param(i)->format, L"mp4");
        // Each row's rate from the level and its 2000 kbit/s source; 10 s
        // with 128 kbit/s sound.
        ClickNamed(*main, L"btn_allset");
        // The size is (1000 + 128) kbit/s × 10 s = 11280 kbit = 1,410,000 bytes, which is about
        // 1.34 MiB, shown as "1.34MB".
        for (int i : {0, 1}) {
            EXPECT_EQ(main->List()->Param(i)->cmode, 2);
            EXPECT_EQ(main->List()->Param(i)->bitrate, 1000);
            EXPECT_EQ(main->List()->Param(i)->sizetext, L"1.34MB");
        }
    }
    {
        auto main = Open(kSessionGif);
        AddRows(*main, {"a.gif", "b.gif"}, true);
        ClickNamed(*main, L"set_low");
        ClickNamed(*main, L"set_high");
        ClickNamed(*main, L"btn_gif_cut");
        // The check compares against the session's own pixscale, not a fixed number.
        const int32_t shown = main->Settings().sessions.at(kSessionGif).pixscale;
        for (int i : {0, 1}) {
            EXPECT_EQ(main->List()->Param(i)->compresslevel, 85);
            EXPECT_EQ(main->List()->Param(i)->pixscale, shown);
        }
    }
}

TEST_F(MainListTest, RowButtonsAndTheRefreshActOnTheirRow) {
    auto main = Open(kSessionVideo);
    AddRows(*main, {"a.mp4", "b.mp4", "c.mp4"});

    // A row whose job ended shows it after the next refresh tick.
    main->List()->Row(2)->SetState(ItemFileList::ROW_DONE);
    // The row is marked done, but its button stays disabled until a refresh tick runs.
    ASSERT_NE(RowChild(*main, 2, L"btn_openlvfile"), nullptr);
    EXPECT_TRUE(RowChild(*main, 2, L"btn_openlvfile")->IsDisabled(TRUE));
    // Sends the refresh tick directly instead of waiting a second for the timer.
    main->SendMessage(WM_TIMER, TIMER_LIST_REFRESH);
    ProcessPending();
    EXPECT_FALSE(RowChild(*main, 2, L"btn_openlvfile")->IsDisabled(TRUE));

    // Confirms removing row 0, so "b.mp4" moves up to row 0.
    const std::optional<TipSeen> tip =
        AnswerTip([&] { ClickRowButton(*main, 0, L"btn_lvremove"); }, true);
    ASSERT_TRUE(tip.has_value());
    EXPECT_EQ(tip->lines, std::vector<std::wstring>{L"Are you sure you want to delete this item?"});
    ASSERT_EQ(main->List()->GetItemCount(), 2);
    EXPECT_EQ(RowChild(*main, 0, L"videoname")->GetWindowText(), L"b.mp4");
}

TEST_F(MainListTest, WhileARowRunsTheListIsKept) {
    auto main = Open(kSessionVideo);
    AddRows(*main, {"a.mp4", "b.mp4"});
    // Holding keeps the started job running, so every check below sees a compression in progress.
    backend->Hold(true);
    ClickRowButton(*main, 1, L"btn_videostatus");
    // The output folder is asked off the window's thread first.
    WaitForPathAnswers(*main);
    ASSERT_TRUE(backend->WaitForStarts(1));
    EXPECT_TRUE(main->IsCompressing());
    EXPECT_TRUE(main->FindChildByName(L"win_allprogress")->IsVisible(TRUE));

    // Switching to the GIF tab during a run only shows the warning, so the session stays video
    // even after the tip is confirmed.
    const std::optional<TipSeen> switching =
        AnswerTip([&] { ClickNamed(*main, L"tag_gif"); }, true);
    ASSERT_TRUE(switching.has_value());
    EXPECT_EQ(switching->lines.front(), L"Currently being compressed!");
    const std::optional<TipSeen> removing =
        AnswerTip([&] { ClickRowButton(*main, 1, L"btn_lvremove"); }, true);
    ASSERT_TRUE(removing.has_value());
    EXPECT_EQ(main->List()->GetItemCount(), 2);
    EXPECT_EQ(main->Settings().sessiontype, kSessionVideo);

    // The held job is released before StopAll, so no job is left waiting when the window closes.
    backend->Hold(false);
    main->List()->StopAll();
}

}  // namespace
}  // namespace mainuitest
