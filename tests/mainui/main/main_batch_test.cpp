// Batch control of the main window with its real file list and jobs on a
// scripted compressor: the start button through start, cancel and the end
// of the jobs, the total progress strip, the end-of-batch report (one per
// batch, rows without room included) and the folder its button opens.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/output/app_folders.h"
#include "app/output/path_pieces.h"
#include "app/output/pending_output.h"
#include "app/startup/output_folder_check.h"
#include "app/startup/path_question.h"
#include "base/files/drive_list.h"
#include "kit/ctrl/sprogress.h"
#include "kit/host/shost_wnd.h"
#include "kit/msg/modal_runs.h"
#include "mainui/main/batch_progress.h"
#include "mainui/result/dlg_filter_result.h"
#include "platform/utf.h"
#include "tests/app/jobs/job_test_support.h"
#include "tests/kit/kit_modal_script.h"
#include "tests/kit/kit_test_support.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "tests/support/poll_until.h"
#include "tests/support/silent_share.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/list/smc_list_view_ex.h"

extern "C" {
#include <libavutil/error.h>
}

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;

constexpr int32_t kRunning = ItemFileList::ROW_RUNNING;
constexpr int32_t kDone = ItemFileList::ROW_DONE;
constexpr int32_t kFailed = ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED;

TEST(TotalProgressTest, CountsEndedJobsAndRunningRowsOnly) {
    struct Case {
        const char* what;
        int32_t finished;
        std::vector<BatchRowView> rows;
        int percent, done, total;
    };
    const Case cases[] = {
        {"nothing yet", 0, {}, 0, 0, 0},
        {"one ended, two running",
         1,
         {{kDone, 100, L""}, {kRunning, 50, L""}, {kRunning, 30, L""}},
         60,
         1,
         3},
        {"all ended, none running", 2, {{kDone, 100, L""}, {kFailed, 40, L""}}, 100, 2, 2},
        {"ready rows are not part of it",
         0,
         {{ItemFileList::ROW_READY, 0, L""}, {kRunning, 10, L""}},
         10,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TotalProgress total = ComputeTotalProgress(c.finished, c.rows);
        EXPECT_EQ(total.percent, c.percent);
        EXPECT_EQ(total.done, c.done);
        EXPECT_EQ(total.total, c.total);
    }
}

// What the end-of-batch dialog showed and which button was pressed.
struct ReportSeen {
    bool allSuccess = false;
    std::wstring header;
    std::vector<std::wstring> listed;  // the failure list's rows: reasons and paths
    // Parts of the failure box, as shown.
    bool errorMark = false;
    bool failureList = false;
    bool customerService = false;
    int height = 0;  // the box's, at 100 %
};

// Room on every disk but below the folders in `full`, which measure 0 free.
class ShortDisks final : public ShareCode::IDiskQuery {
public:
    std::optional<uint64_t> FreeBytes(const std::wstring& path) const override {
        for (const std::wstring& folder : full) {
            if (path.compare(0, folder.size(), folder) == 0) return 0;
        }
        return uint64_t{1} << 40;
    }
    bool IsOwnWritableFolder(const std::wstring&) const override { return true; }
    std::wstring HomeFolder() const override { return ShareCode::SystemDiskQuery().HomeFolder(); }

    std::vector<std::wstring> full;
};

class MainBatchTest : public MainWindowFixture {
protected:
    std::unique_ptr<TestMainDlg> Open(const std::function<void(OutParamManager&)>& before = {}) {
        MainWindowSeams seams = FakeMediaSeams(backend);
        seams.batch.disks = &disks;
        if (mostFreeDrive) seams.batch.mostFreeDrive = mostFreeDrive;
        auto main = OpenMain(before, std::move(seams));
        ProcessPending();
        return main;
    }

    // Adds sources at `paths` (relative to the test folder) as the intake does.
    void AddRows(CMainDlg& main, const std::vector<std::string>& paths) {
        FileAdapter* list = main.List();
        ASSERT_NE(list, nullptr);
        std::vector<std::string> files;
        for (const std::string& name : paths) {
            const std::string path = home.File(name);
            AddMedium(path);
            files.push_back(path);
        }
        ListFiles(main, files);
        main.UpdateEmptyButton();
        ProcessPending();
    }

    SWindow* Text(CMainDlg& main, const wchar_t* name) { return main.FindChildByName(name); }

    // A click on the named button of the list's row `row`, as the user
    // makes it once the list shows it pressable; a start then waits for the
    // answers about its paths.
    void ClickRowButton(CMainDlg& main, int row, const wchar_t* name) {
        auto* view = main.FindChildByName2<SMCListViewEx>(L"lv_convert");
        SWindow* button = nullptr;
        kittest::RunUntil(
            [&] {
                SItemPanel* panel = view ? view->GetItemPanel(row) : nullptr;
                button = panel ? panel->FindChildByName(name) : nullptr;
                return button && !button->IsDisabled(TRUE);
            },
            30000);
        ASSERT_NE(button, nullptr);
        ASSERT_FALSE(button->IsDisabled(TRUE));
        const CPoint at = button->GetWindowRect().CenterPoint();
        MouseMove(main.GetHwnd(), at);
        Click(main.GetHwnd(), at);
        ProcessPending();
        WaitForPathAnswers(main);
    }

    // Runs the window's loop until row `row` is in `state`.
    bool WaitForRow(CMainDlg& main, int row, int32_t state) {
        const bool reached =
            kittest::RunUntil([&] { return main.List()->Row(row)->State() == state; }, 30000);
        ProcessPending();
        return reached;
    }

    // Releases the held jobs and waits for the end-of-batch dialog, which
    // is answered with `button`.
    std::optional<ReportSeen> FinishBatch(CMainDlg& main, const wchar_t* button) {
        return ReportAfter(main, button, [&] { backend->Hold(false); });
    }

    // Runs `act` and waits for the end-of-batch dialog it brings, which is
    // answered with `button`.
    std::optional<ReportSeen> ReportAfter(CMainDlg& main, const wchar_t* button,
                                          const std::function<void()>& act) {
        ReportSeen seen;
        bool answered = false;
        // Tried at every tick, inside whatever loop runs, until a dialog
        // other than the main window is the one to answer.
        kittest::ModalScript script(40000);
        script.Then([&] {
            SHostWnd* dlg = SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow());
            if (!dlg || dlg->GetHwnd() == main.GetHwnd()) return false;
            SWindow* target = dlg->FindChildByName(button);
            if (!target) return false;
            seen.allSuccess = dlg->FindChildByName(L"btn_tooutdir") != nullptr;
            if (SWindow* header = dlg->FindChildByName(L"dlg_header")) {
                seen.header = header->GetWindowText();
            }
            if (auto* filter = dynamic_cast<SDlgFilterResult*>(dlg)) {
                for (const FilterRow& row : filter->GetAdapter().GetRows()) {
                    seen.listed.push_back(row.text);
                }
                auto shown = [&](const wchar_t* name) {
                    const SWindow* part = dlg->FindChildByName(name);
                    return part && part->IsVisible(TRUE);
                };
                seen.errorMark = shown(L"img_mark");
                seen.failureList = shown(L"lv_filter");
                seen.customerService = shown(L"btn_cancel");
                seen.height = dlg->GetWindowRect().Height() * 100 / dlg->GetScale();
            }
            answered = true;
            Click(dlg->GetHwnd(), CentreOf(target));
            return true;
        });
        script.Start();
        act();
        kittest::RunUntil([&] { return script.Finished() || script.TimedOut(); }, 60000);
        EXPECT_FALSE(script.TimedOut());
        ProcessPending();
        // The result folder is asked off the window's thread before it opens.
        WaitForPathAnswers(main);
        if (!answered) return std::nullopt;
        return seen;
    }

    std::shared_ptr<jobtest::ScriptedBackend> backend =
        std::make_shared<jobtest::ScriptedBackend>();
    ShortDisks disks;
    std::function<std::wstring()> mostFreeDrive;
};

TEST_F(MainBatchTest, TheStartButtonStartsCancelsAndComesBack) {
    auto main = Open();
    AddRows(*main, {"a.mp4", "b.mp4"});
    SWindow* button = InPage(*main, L"btn_video_start");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetID(), kIdStartAll);

    // The icon in the button's left part, as painted.
    auto icon = [&] {
        const CRect rect = button->GetWindowRect();
        const QImage image = RenderHost(main->GetHwnd());
        return image.copy(rect.left, rect.top, 34 * button->GetScale() / 100, rect.Height());
    };
    const QImage compressIcon = icon();

    backend->Hold(true);
    ClickNamed(*main, L"btn_video_start");
    ASSERT_TRUE(backend->WaitForStarts(1));
    EXPECT_EQ(button->GetID(), kIdCancelAll);
    EXPECT_EQ(button->GetWindowText(), L"Cancel All");
    EXPECT_TRUE(Text(*main, L"win_allprogress")->IsVisible(TRUE));
    // Away from the button, so that only the icon can differ.
    MouseMove(main->GetHwnd(), CPoint(1, 1));
    ProcessPending();
    EXPECT_NE(icon(), compressIcon) << "a stop mark, not the start arrow";

    // Cancel: "Compress All" at once, pressable again once the jobs are gone.
    ClickNamed(*main, L"btn_video_start");
    EXPECT_EQ(button->GetID(), kIdStartAll);
    EXPECT_EQ(button->GetWindowText(), L"Compress All");
    EXPECT_FALSE(Text(*main, L"win_allprogress")->IsVisible(TRUE));
    backend->Hold(false);
    // Every job has reported: its posts wait in the window's queue.
    ASSERT_TRUE(main->Batch()->WaitIdle(std::chrono::seconds(30)));
    ProcessPending();
    EXPECT_FALSE(main->IsCompressing());
    EXPECT_FALSE(button->IsDisabled(TRUE));
    EXPECT_EQ(button->GetID(), kIdStartAll);
    MouseMove(main->GetHwnd(), CPoint(1, 1));
    ProcessPending();
    EXPECT_EQ(icon(), compressIcon) << "the start arrow again";
}

TEST_F(MainBatchTest, NothingStartableLeavesTheButtonIdle) {
    auto main = Open();
    SWindow* button = InPage(*main, L"btn_video_start");
    ASSERT_NE(button, nullptr);
    ClickNamed(*main, L"btn_video_start");
    EXPECT_EQ(button->GetID(), kIdStartAll);
    EXPECT_FALSE(Text(*main, L"win_allprogress")->IsVisible(TRUE));
}

TEST_F(MainBatchTest, TheStripShowsTheTotalAndResetsWhenHidden) {
    auto main = Open();
    AddRows(*main, {"a.mp4", "b.mp4", "c.mp4"});
    FileAdapter* list = main->List();
    list->Row(0)->SetState(ItemFileList::ROW_READY);
    list->Row(1)->SetState(kRunning);
    list->Row(1)->SetProgress(50);
    list->Row(2)->SetState(kRunning);
    list->Row(2)->SetProgress(30);
    main->ShowTotalProgress();
    main->SendMessage(WM_TIMER, TIMER_TOTAL_PROGRESS);
    EXPECT_EQ(Text(*main, L"text_progress")->GetWindowText(), L"40%");
    EXPECT_EQ(Text(*main, L"text_progressfile")->GetWindowText(), L"0/2");
    EXPECT_EQ(main->FindChildByName2<SProgress>(L"progress_all")->GetValue(), 40);

    // Idle again: the strip goes and reads nothing.
    for (int i = 0; i < 3; ++i) list->Row(i)->SetState(ItemFileList::ROW_READY);
    main->SendMessage(WM_UPDATE_START_BUTTON, 0);
    EXPECT_FALSE(Text(*main, L"win_allprogress")->IsVisible(TRUE));
    EXPECT_EQ(Text(*main, L"text_progress")->GetWindowText(), L"0%");
    EXPECT_EQ(Text(*main, L"text_progressfile")->GetWindowText(), L"0/0");
}

TEST_F(MainBatchTest, ABusyTipStillOpenWhenTheBatchEndsClosesBeforeTheReport) {
    auto main =
        Open([&](OutParamManager& s) { s.output = platform::Utf8ToWide(home.File("out")); });
    AddRows(*main, {"a.mp4", "b.mp4"});
    backend->Hold(true);
    ClickNamed(*main, L"btn_video_start");
    ASSERT_TRUE(backend->WaitForStarts(1));

    HWND busyTip = nullptr;
    bool tipGoneAtReport = false;
    bool reportSeen = false;
    auto front = [] { return SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow()); };
    kittest::ModalScript script(40000);
    // The session switch is refused while the jobs run; with its tip open
    // the jobs end.
    script.Then([&] {
        SHostWnd* tip = front();
        if (!tip || tip->GetHwnd() == main->GetHwnd() || !tip->FindChildByName(L"wnd_tip")) {
            return false;
        }
        busyTip = tip->GetHwnd();
        backend->Hold(false);
        return true;
    });
    script.Then([&] {
        SHostWnd* report = front();
        if (!report || report->GetHwnd() == main->GetHwnd() || report->GetHwnd() == busyTip) {
            return false;
        }
        SWindow* button = report->FindChildByName(L"btn_tooutdir");
        if (!button) return false;
        reportSeen = true;
        tipGoneAtReport = !::kit::IsWindow(busyTip);
        Click(report->GetHwnd(), CentreOf(button));
        return true;
    });
    script.Start();
    ClickNamed(*main, L"tag_gif");
    kittest::RunUntil([&] { return script.Finished() || script.TimedOut(); }, 60000);
    EXPECT_FALSE(script.TimedOut());
    ASSERT_NE(busyTip, nullptr) << "the busy tip opened";
    EXPECT_TRUE(reportSeen) << "the report still opens";
    EXPECT_TRUE(tipGoneAtReport) << "the stale tip went first";
    EXPECT_FALSE(main->IsCompressing());
    EXPECT_EQ(main->Settings().sessiontype, kSessionVideo) << "the switch stays refused";
}

TEST_F(MainBatchTest, TheEndReportFitsTheCounts) {
    struct Case {
        const char* what;
        std::vector<std::string> failing;  // titles that fail, with the error text
        std::wstring errorText;
        bool allSuccess;
        std::wstring header;
        bool opensFolder;  // "btn_ok" / "btn_tooutdir" opens the result folder
    };
    const Case cases[] = {
        {"all succeeded", {}, L"", true, L"", true},
        {"mixed",
         {"b"},
         L"broken",
         false,
         L"Compression done! 2 successful, 1 failed, failure reason: ",
         true},
        {"mixed, failure without a text",
         {"b"},
         L"",
         false,
         L"Compression done! 2 successful, 1 failed, failure reason: ",
         true},
        {"all failed",
         {"a", "b", "c"},
         L"broken",
         false,
         L"Compression failed. Possible reasons:",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend = std::make_shared<jobtest::ScriptedBackend>();
        for (const std::string& title : c.failing) {
            backend->FailRow(platform::Utf8ToWide(title), {-1, c.errorText});
        }
        auto main =
            Open([&](OutParamManager& s) { s.output = platform::Utf8ToWide(home.File("out")); });
        AddRows(*main, {"a.mp4", "b.mp4", "c.mp4"});
        shell.calls.clear();
        backend->Hold(true);
        ClickNamed(*main, L"btn_video_start");
        const std::optional<ReportSeen> seen =
            FinishBatch(*main, c.allSuccess ? L"btn_tooutdir" : L"btn_ok");
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->allSuccess, c.allSuccess);
        if (!c.header.empty()) {
            EXPECT_EQ(seen->header, c.header);
        }
        EXPECT_EQ(shell.calls.size(), c.opensFolder ? 1u : 0u);
        EXPECT_EQ(InPage(*main, L"btn_video_start")->GetID(), kIdStartAll);
        EXPECT_FALSE(InPage(*main, L"btn_video_start")->IsDisabled(TRUE));
        main.reset();
    }
}

// Every batch ends with its own report, which counts only its own rows:
// rows that fail the room check before any job starts end their batch at
// once with their reasons, and the next batch counts from nothing, after
// Clear All too.
TEST_F(MainBatchTest, EveryBatchReportsOnlyItsOwnRows) {
    struct Batch {
        std::vector<std::string> add;  // sources listed before the start
        bool clearAllFirst;
        bool roomy;  // "full" has room again
        bool allSuccess;
        std::wstring header;              // of the failure report
        std::vector<std::string> failed;  // the sources it lists
    };
    struct Case {
        const char* what;
        std::vector<Batch> batches;
    };
    const std::wstring allFailed = L"Compression failed. Possible reasons:";
    const Case cases[] = {
        {"all fail the room check, then all succeed",
         {{{"full/a.mp4", "full/b.mp4"},
           false,
           false,
           false,
           allFailed,
           {"full/a.mp4", "full/b.mp4"}},
          {{}, false, true, true, L"", {}}}},
        {"some fail, then all succeed",
         {{{"full/c.mp4", "d.mp4"},
           false,
           false,
           false,
           L"Compression done! 1 successful, 1 failed, failure reason: ",
           {"full/c.mp4"}},
          {{}, false, true, true, L"", {}}}},
        {"all fail, Clear All, one good row",
         {{{"full/e.mp4", "full/f.mp4"},
           false,
           false,
           false,
           allFailed,
           {"full/e.mp4", "full/f.mp4"}},
          {{"g.mp4"}, true, false, true, L"", {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto main = Open([](OutParamManager& s) { s.needsourcedir = true; });
        for (size_t i = 0; i < c.batches.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "batch " << i);
            const Batch& batch = c.batches[i];
            if (batch.clearAllFirst) {
                ASSERT_TRUE(AnswerTip([&] { ClickNamed(*main, L"btn_empty"); }, true).has_value());
                ASSERT_EQ(main->List()->GetItemCount(), 0);
            }
            if (!batch.add.empty()) AddRows(*main, batch.add);
            disks.full.clear();
            if (!batch.roomy) disks.full.push_back(platform::Utf8ToWide(home.File("full")));

            const std::optional<ReportSeen> seen =
                ReportAfter(*main, batch.allSuccess ? L"btn_tooutdir" : L"btn_ok",
                            [&] { ClickNamed(*main, L"btn_video_start", false); });
            ASSERT_TRUE(seen.has_value()) << "the batch ended without its report";
            EXPECT_EQ(seen->allSuccess, batch.allSuccess);
            if (!batch.allSuccess) {
                EXPECT_EQ(seen->header, batch.header);
                std::vector<std::wstring> listed = {L"Error Message: Insufficient disk space."};
                for (const std::string& name : batch.failed) {
                    listed.push_back(platform::Utf8ToWide(home.File(name)));
                }
                EXPECT_EQ(seen->listed, listed);
            }
            ASSERT_TRUE(main->Batch()->WaitIdle(std::chrono::seconds(30)));
            ProcessPending();
            EXPECT_EQ(InPage(*main, L"btn_video_start")->GetID(), kIdStartAll);
            EXPECT_FALSE(main->IsCompressing());
        }
        main.reset();
    }
}

// A batch's end that comes after another end took its record and reported
// it (a start whose rows all failed, just after a job's end): no second,
// empty report.
TEST_F(MainBatchTest, ABatchAlreadyReportedIsNotReportedAgain) {
    auto main = Open();
    bool opened = false;
    kittest::ModalScript script(40000);
    script.Then([&] {
        SHostWnd* dlg = SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow());
        if (!dlg || dlg->GetHwnd() == main->GetHwnd() || !dlg->FindChildByName(L"btn_ok")) {
            return false;
        }
        opened = true;
        Click(dlg->GetHwnd(), CentreOf(dlg->FindChildByName(L"btn_ok")));
        return true;
    });
    script.Start();
    main->PostMessage(WM_BATCH_FINISHED, 0, 1);
    ProcessPending();
    EXPECT_FALSE(opened);
    EXPECT_EQ(InPage(*main, L"btn_video_start")->GetID(), kIdStartAll);
}

TEST_F(MainBatchTest, TheResultFolderIsTheFirstSucceededRowsOne) {
    for (const bool nextToSource : {false, true}) {
        for (const bool subFolder : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "next to source " << nextToSource << ", sub-folder " << subFolder);
            backend = std::make_shared<jobtest::ScriptedBackend>();
            // Row 0 fails: its folder is never the answer.
            backend->FailRow(L"a", {-1, L"broken"});
            const std::wstring out = platform::Utf8ToWide(home.File("out"));
            auto main = Open([&](OutParamManager& s) {
                s.output = out;
                s.needsourcedir = nextToSource;
                s.createdir = subFolder;
            });
            AddRows(*main, {"one/a.mp4", "two/b.mp4"});
            shell.calls.clear();
            backend->Hold(true);
            ClickNamed(*main, L"btn_video_start");
            ASSERT_TRUE(FinishBatch(*main, L"btn_ok").has_value());
            ASSERT_EQ(shell.calls.size(), 1u);
            // The outputs' own folder: next to the succeeded source or in the
            // chosen folder, one level down with the sub-folder.
            const std::wstring base = nextToSource ? platform::Utf8ToWide(home.File("two")) : out;
            std::wstring expected = subFolder ? GetProductOutputDir(base, false) : base;
            if (expected.back() != L'/') expected += L'/';
            std::wstring opened = shell.calls[0].target;
            if (opened.back() != L'/') opened += L'/';
            EXPECT_EQ(opened, expected);
            main.reset();
        }
    }
}

TEST_F(MainBatchTest, TheStartButtonDropsItsPressedLookWhenTheJobsEnd) {
    auto main = Open();
    AddRows(*main, {"a.mp4", "b.mp4"});
    SWindow* button = InPage(*main, L"btn_video_start");
    ASSERT_NE(button, nullptr);
    backend->Hold(true);
    ClickNamed(*main, L"btn_video_start");
    ASSERT_TRUE(backend->WaitForStarts(1));
    // "Cancel All", pressed with the mouse, which stays on the button.
    ClickNamed(*main, L"btn_video_start");
    ASSERT_NE(button->GetState() & WndState_Hover, 0u);

    backend->Hold(false);
    // Every job has reported: its posts wait in the window's queue.
    ASSERT_TRUE(main->Batch()->WaitIdle(std::chrono::seconds(30)));
    ProcessPending();
    ASSERT_FALSE(main->IsCompressing());
    EXPECT_FALSE(button->IsDisabled(TRUE));
    EXPECT_EQ(button->GetState() & (WndState_Hover | WndState_PushDown), 0u);
    EXPECT_EQ(button->GetStateIndex(), 0) << "drawn as normal";
}

// A job that does not end at once (a 4K encode closing its encoder) must
// not look frozen: its row says so as soon as "Cancel All" is pressed, not
// at the list's next refresh.
TEST_F(MainBatchTest, CancelAllShowsTheRowsStoppingAtOnce) {
    auto main = Open();
    AddRows(*main, {"a.mp4"});
    backend->Hold(true);
    ClickNamed(*main, L"btn_video_start");
    ASSERT_TRUE(backend->WaitForStarts(1));
    ClickNamed(*main, L"btn_video_start");

    auto* list = main->FindChildByName2<SMCListViewEx>(L"lv_convert");
    ASSERT_NE(list, nullptr);
    SItemPanel* panel = list->GetItemPanel(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->FindChildByName(L"progressvalue")->GetWindowText(), L"Stopping…");
    EXPECT_TRUE(panel->FindChildByName(L"btn_videostatus")->IsDisabled(TRUE));

    backend->Hold(false);
    // Every job has reported: its posts wait in the window's queue.
    ASSERT_TRUE(main->Batch()->WaitIdle(std::chrono::seconds(30)));
    ProcessPending();
    EXPECT_FALSE(main->IsCompressing());
}

// A run that sees the stop at once but takes a moment to end after it, as
// an encoder closing does (well within the end's wait for its jobs).
class SlowToEnd final : public ICompressBackend {
public:
    int CompressVideo(const ItemFileList& row, const std::wstring& output, const CompressParam&,
                      IProgressHandler& progress, std::wstring&) override {
        jobtest::WriteFile(platform::WideToUtf8(output), "partial");
        std::unique_lock lock(m_mutex);
        m_started = true;
        m_changed.notify_all();
        // A real run asks at every frame.
        while (!progress.OnProgress(row.Text(ItemFileList::SourcePath), 1, 4)) {
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_letGo; });
        m_ended = true;
        return AVERROR_EXIT;
    }
    bool TryCompressGif(const ItemFileList&, const std::wstring&, const CompressParam&,
                        IProgressHandler&, int&) override {
        return false;
    }

    bool WaitForStart() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_started; });
    }
    bool Ended() {
        std::lock_guard lock(m_mutex);
        return m_ended;
    }
    void LetGo() {
        std::lock_guard lock(m_mutex);
        m_letGo = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_letGo = false;
    bool m_ended = false;
};

// The window's end (its close, a stop signal, the display lost) waits a
// short while for the running jobs to end: when it returns, the lock may go
// and a new copy start, so no stopped job may still hold its work file.
TEST_F(MainBatchTest, TheWindowsEndWaitsForItsRunningJobs) {
    const auto slow = std::make_shared<SlowToEnd>();
    MainWindowSeams seams = FakeMediaSeams(slow);
    seams.batch.disks = &disks;
    auto main = OpenMain({}, std::move(seams));
    ProcessPending();
    AddRows(*main, {"a.mp4"});
    ClickNamed(*main, L"btn_video_start");
    ASSERT_TRUE(slow->WaitForStart());

    main->EndWork();
    EXPECT_TRUE(slow->Ended()) << "the end returned while its job still ran";
    std::vector<std::string> workFiles;
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::WideToUtf8(main->Settings().output))) {
        const std::string name = entry.path().filename().string();
        if (IsWorkFileName(name)) workFiles.push_back(name);
    }
    EXPECT_EQ(workFiles, std::vector<std::string>{});
    slow->LetGo();
}

TEST_F(MainBatchTest, WhileJobsRunOnlyARowsStartOrStopClearsTheButtonsLook) {
    auto main = Open();
    main->busy = true;
    SWindow* button = InPage(*main, L"btn_video_start");
    ASSERT_NE(button, nullptr);
    MouseMove(main->GetHwnd(), CentreOf(button));
    ProcessPending();
    ASSERT_NE(button->GetState() & WndState_Hover, 0u);

    // A job's end with others still running changes nothing.
    main->SendMessage(WM_UPDATE_START_BUTTON, 0);
    EXPECT_NE(button->GetState() & WndState_Hover, 0u);
    // A row's start or stop (wParam 1) clears the look only.
    const std::wstring text = button->GetWindowText();
    main->SendMessage(WM_UPDATE_START_BUTTON, 1);
    EXPECT_EQ(button->GetStateIndex(), 0);
    EXPECT_EQ(button->GetWindowText(), text);
}

// "Insufficient disk space" with the output folder short of room and a
// roomier drive: its keys press the button the focus ring is on ("Continue"
// keeps the chosen folder), Enter with no button focused is the default
// ("Switch to the new folder"), Esc closes it and nothing starts.
TEST_F(MainBatchTest, TheRoomQuestionsKeysPressTheFocusedButton) {
    enum class Outcome { kept, switched, nothing };
    struct Case {
        const char* what;
        const wchar_t* focus;  // none: no button focused
        Qt::Key key;
        Outcome outcome;
    };
    const Case cases[] = {
        {"Enter on Continue", L"btn_no", Qt::Key_Return, Outcome::kept},
        {"Space on Continue", L"btn_no", Qt::Key_Space, Outcome::kept},
        {"Enter on Switch", L"btn_ok", Qt::Key_Return, Outcome::switched},
        {"Enter, no button focused", nullptr, Qt::Key_Return, Outcome::switched},
        {"Esc on Continue", L"btn_no", Qt::Key_Escape, Outcome::nothing},
    };
    const std::wstring full = platform::Utf8ToWide(home.File("full"));
    const std::wstring roomy = platform::Utf8ToWide(home.File("roomy"));
    mostFreeDrive = [roomy] { return roomy + L"/"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend = std::make_shared<jobtest::ScriptedBackend>();
        backend->Hold(true);
        disks.full = {full};
        auto main = Open([&](OutParamManager& s) { s.output = full + L"/out"; });
        AddRows(*main, {"a.mp4"});
        const std::optional<TipSeen> tip =
            AnswerTipByKey([&] { ClickNamed(*main, L"btn_video_start"); }, c.focus, c.key);
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(tip->title, L"Insufficient disk space");
        const std::wstring output = main->List()->Row(0)->Text(ItemFileList::OutputPath);
        switch (c.outcome) {
            case Outcome::kept:
                EXPECT_EQ(output.rfind(full + L"/out/", 0), 0u) << platform::WideToUtf8(output);
                break;
            case Outcome::switched:
                EXPECT_EQ(output.rfind(roomy + L"/", 0), 0u) << platform::WideToUtf8(output);
                break;
            case Outcome::nothing:
                EXPECT_FALSE(main->IsCompressing());
                break;
        }
        EXPECT_EQ(main->Settings().output, full + L"/out") << "the chosen folder stays shown";
        if (main->IsCompressing()) ClickNamed(*main, L"btn_video_start");
        backend->Hold(false);
        ASSERT_TRUE(main->Batch()->WaitIdle(std::chrono::seconds(30)));
        // Every job was cancelled: no report comes.
        ProcessPending();
        main.reset();
    }
}

// A stop while the room question is open: the question goes unanswered and
// nothing starts.
TEST_F(MainBatchTest, AStopDuringTheRoomQuestionStartsNothing) {
    const std::wstring full = platform::Utf8ToWide(home.File("full"));
    mostFreeDrive = [this] { return platform::Utf8ToWide(home.File("roomy")) + L"/"; };
    disks.full = {full};
    auto main = Open([&](OutParamManager& s) { s.output = full + L"/out"; });
    AddRows(*main, {"a.mp4"});
    {
        struct Allow {
            ~Allow() { AllowModalRunsAgain(); }
        } allow;
        const std::optional<TipSeen> tip = AnswerTipWith(
            [&] { ClickNamed(*main, L"btn_video_start"); }, [](SHostWnd&) { EndModalRuns(143); });
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(tip->title, L"Insufficient disk space");
        EXPECT_FALSE(main->IsCompressing());
        EXPECT_EQ(backend->Starts(), 0);
        // The end's quit request, which no test loop takes otherwise.
        kittest::ModalScript watchdog(2000);
        watchdog.Start();
        SMessageLoop outer;
        EXPECT_EQ(outer.Run(), 143);
    }
}

// Cancel All after a row ended: the report says how many were done and that
// the rest were cancelled; it is no "Export Successful".
TEST_F(MainBatchTest, ABatchCancelledInPartSaysSo) {
    auto main =
        Open([&](OutParamManager& s) { s.output = platform::Utf8ToWide(home.File("out")); });
    AddRows(*main, {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4", "f.mp4"});
    const std::vector<std::wstring> held = {L"b", L"c", L"d", L"e", L"f"};
    for (const std::wstring& title : held) backend->HoldRow(title, true);
    ClickNamed(*main, L"btn_video_start");
    FileAdapter* list = main->List();
    ASSERT_TRUE(kittest::RunUntil([&] { return list->Row(0)->State() == kDone; }, 30000))
        << "the first row never ended";
    ProcessPending();
    shell.calls.clear();
    const std::optional<ReportSeen> seen = ReportAfter(*main, L"btn_ok", [&] {
        ClickNamed(*main, L"btn_video_start");
        for (const std::wstring& title : held) backend->HoldRow(title, false);
    });
    ASSERT_TRUE(seen.has_value()) << "no report";
    EXPECT_FALSE(seen->allSuccess);
    EXPECT_EQ(seen->header,
              L"Compression cancelled! 1 successful, 0 failed, the rest were cancelled.");
    EXPECT_EQ(shell.calls.size(), 1u) << "its OK goes to the output folder";
    EXPECT_FALSE(main->IsCompressing());
}

// An output folder whose share answers an error (its server down) is told
// as one that does not answer, naming it, at every place that makes it; it
// is no folder to give up for the default, and nothing starts or opens.
TEST_F(MainBatchTest, AnOutputFolderThatAnswersAnErrorIsToldAtEveryPlace) {
    const std::filesystem::path mountPoint = home.path() / "share";
    std::filesystem::create_directories(mountPoint);
    const std::wstring answering = platform::Utf8ToWide(home.File("answering"));
    const std::wstring failing = platform::Utf8ToWide((mountPoint / "out").string());
    std::filesystem::create_directories(platform::WideToUtf8(answering));
    struct Case {
        const char* name;
        bool product;  // the product sub-folder chosen
        std::function<void(TestMainDlg&)> press;
        std::wstring named;
    };
    const std::wstring product = GetProductOutputDir(failing, false);
    const auto compressAll = [this](TestMainDlg& main) { ClickNamed(main, L"btn_video_start"); };
    const auto rowStart = [this](TestMainDlg& main) {
        main.StartOrStopRow(*main.List()->Row(0), main.List()->Param(0));
        WaitForPathAnswers(main);
    };
    const auto folderButton = [this](TestMainDlg& main) {
        ClickNamed(main, L"btn_video_outputdir");
    };
    const Case cases[] = {
        {"Compress All", false, compressAll, failing},
        {"Compress All, sub-folder", true, compressAll, product},
        {"a row's start", false, rowStart, failing},
        {"a row's start, sub-folder", true, rowStart, product},
        {"the folder button", false, folderButton, failing},
        {"the folder button, sub-folder", true, folderButton, failing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend = std::make_shared<jobtest::ScriptedBackend>();
        // The start's own check answers; the folder fails later.
        auto main = Open([&](OutParamManager& s) {
            s.output = answering;
            s.createdir = c.product;
        });
        ASSERT_TRUE(ProcessUntil([] { return OutputFolderCheck::Running() == 0; }, 10000));
        AddRows(*main, {"a.mp4"});
        fhtest::SilentShare share(mountPoint, fhtest::SilentShare::Answer::Error);
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
        main->Settings().output = failing;
        const size_t opened = shell.calls.size();

        const std::optional<TipSeen> tip = AnswerTip([&] { c.press(*main); }, true);
        ASSERT_TRUE(tip.has_value()) << "nothing was told";
        EXPECT_EQ(tip->lines,
                  (std::vector<std::wstring>{L"The output folder does not answer:", c.named}));
        EXPECT_EQ(main->Settings().output, failing) << "given up for the default";
        EXPECT_EQ(backend->Starts(), 0);
        EXPECT_FALSE(main->IsCompressing());
        EXPECT_EQ(shell.calls.size(), opened);
    }
}

// Outputs next to their sources in the product's sub-folder: the sub-folder
// beside each source is made off the window's thread with the start's other
// questions. A source folder whose share holds the new name holds neither
// the window, which tells that it does not answer, nor its end.
TEST_F(MainBatchTest, TheSubFolderBesideASourceOnASilentShareHoldsNothing) {
    const std::filesystem::path sources = home.path() / "sources";
    std::filesystem::create_directories(sources);
    const std::wstring subfolder = GetProductOutputDir(sources.wstring(), false);
    struct Case {
        const char* name;
        std::function<void(TestMainDlg&)> press;
    };
    const Case cases[] = {
        {"Compress All",
         [this](TestMainDlg& main) { ClickNamed(main, L"btn_video_start", false); }},
        {"a row's start",
         [](TestMainDlg& main) {
             main.StartOrStopRow(*main.List()->Row(0), main.List()->Param(0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend = std::make_shared<jobtest::ScriptedBackend>();
        auto main = Open([&](OutParamManager& s) {
            s.needsourcedir = true;
            s.createdir = true;
        });
        ASSERT_TRUE(ProcessUntil([] { return OutputFolderCheck::Running() == 0; }, 10000));
        AddRows(*main, {"sources/a.mp4"});
        // The disks are the test's: only the sub-folder goes to the share.
        fhtest::SilentShare share(sources);
        if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
        std::atomic<bool> held{false};
        std::promise<void> done;
        // Were the window's thread held, the share lets it go in the end.
        std::thread release([&share, &held, finished = done.get_future()] {
            held = share.WaitForHeldRequest(fhtest::Scaled(std::chrono::milliseconds(60000)));
            finished.wait_for(fhtest::Scaled(std::chrono::milliseconds(10000)));
            share.Release();
        });
        const auto pressed = std::chrono::steady_clock::now();
        c.press(*main);
        EXPECT_TRUE(ProcessUntil([&] { return held.load(); }, 60000)) << "nothing was asked";
        EXPECT_LT(std::chrono::steady_clock::now() - pressed,
                  fhtest::Scaled(std::chrono::milliseconds(2000)))
            << "the window's thread waited for the share";
        const std::optional<TipSeen> tip = AnswerTip(
            [&] {
                ProcessUntil([&] { return !main->AsksAPath(); },
                             3 * static_cast<int>(kOutputAnswerMs));
            },
            true);
        ASSERT_TRUE(tip.has_value()) << "nothing was told";
        EXPECT_EQ(tip->lines,
                  (std::vector<std::wstring>{L"The output folder does not answer:", subfolder}));
        EXPECT_EQ(backend->Starts(), 0);
        // The window goes while the share still holds the question.
        const size_t heldQuestions = HeldQuestion::Running();
        EXPECT_GE(heldQuestions, 1u);
        const auto closing = std::chrono::steady_clock::now();
        main.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - closing,
                  fhtest::Scaled(std::chrono::milliseconds(2000)))
            << "the end waited for the share";
        done.set_value();
        release.join();
        EXPECT_TRUE(ProcessUntil([&] { return HeldQuestion::Running() < heldQuestions; }, 10000));
    }
}

// A row stopped and started again while the others run counts once, by how
// its second run ended: every row done is "Export Successful".
TEST_F(MainBatchTest, ARowStoppedAndStartedAgainCountsByItsLastEnd) {
    auto main = Open([&](OutParamManager& s) {
        s.output = platform::Utf8ToWide(home.File("out"));
        s.missionnum = 2;
    });
    AddRows(*main, {"a.mp4", "b.mp4", "c.mp4"});
    backend->HoldRow(L"b", true);
    backend->HoldRow(L"c", true);
    ClickNamed(*main, L"btn_video_start");
    ASSERT_TRUE(backend->WaitForStarts(3)) << "a ends, b and c run";

    ClickRowButton(*main, 1, L"btn_videostatus");
    backend->HoldRow(L"b", false);
    ASSERT_TRUE(WaitForRow(*main, 1, ItemFileList::ROW_CANCELLED)) << "b never ended stopped";
    EXPECT_TRUE(main->IsCompressing()) << "c still runs";
    ClickRowButton(*main, 1, L"btn_videostatus");
    ASSERT_TRUE(WaitForRow(*main, 1, kDone)) << "b's second run never ended";

    const std::optional<ReportSeen> seen =
        ReportAfter(*main, L"btn_tooutdir", [&] { backend->HoldRow(L"c", false); });
    ASSERT_TRUE(seen.has_value()) << "no \"Export Successful\"";
    EXPECT_TRUE(seen->allSuccess);
    EXPECT_FALSE(main->IsCompressing());
}

// A queued row stopped for good: the box says what was done and that the
// rest was cancelled, a cancel the user chose, with nothing of the failure
// box (its mark, an empty list, "Customer Service").
TEST_F(MainBatchTest, AQueuedRowStoppedForGoodGivesTheCancelledBox) {
    auto main = Open([&](OutParamManager& s) {
        s.output = platform::Utf8ToWide(home.File("out"));
        s.missionnum = 1;
    });
    AddRows(*main, {"a.mp4", "b.mp4", "c.mp4"});
    backend->HoldRow(L"a", true);
    ClickNamed(*main, L"btn_video_start");
    ASSERT_TRUE(backend->WaitForStarts(1));
    ASSERT_EQ(backend->Starts(), 1) << "b and c wait in the queue";

    ClickRowButton(*main, 1, L"btn_videostatus");
    ASSERT_TRUE(WaitForRow(*main, 1, ItemFileList::ROW_CANCELLED));
    shell.calls.clear();
    const std::optional<ReportSeen> seen =
        ReportAfter(*main, L"btn_ok", [&] { backend->HoldRow(L"a", false); });
    ASSERT_TRUE(seen.has_value()) << "no report";
    EXPECT_FALSE(seen->allSuccess);
    EXPECT_EQ(seen->header,
              L"Compression cancelled! 2 successful, 0 failed, the rest were cancelled.");
    EXPECT_EQ(seen->listed, std::vector<std::wstring>{});
    EXPECT_FALSE(seen->errorMark);
    EXPECT_FALSE(seen->failureList);
    EXPECT_FALSE(seen->customerService);
    EXPECT_EQ(seen->height, 456 - 244 - 14) << "no room kept for the list";
    EXPECT_EQ(shell.calls.size(), 1u) << "its OK goes to the output folder";
    EXPECT_EQ(backend->Starts(), 2) << "b never ran";
}

}  // namespace
}  // namespace mainuitest
