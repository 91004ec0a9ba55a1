// Files coming into the real main window: dropped through the Qt host's
// drag events with a payload of file URLs, or chosen in the pickers (the
// scripted pickers of kit/svc), analysed by the add dialog and listed as
// rows of "lv_convert" with their settings.

#include <sys/stat.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/intake/background_walk.h"
#include "app/intake/folder_walk.h"
#include "app/jobs/row_report.h"
#include "app/output/path_pieces.h"
#include "kit/ctrl/stab_ctrl.h"
#include "kit/host/shost_wnd.h"
#include "kit/list/sitem_panel.h"
#include "kit/qt/host_widget.h"
#include "mainui/analysis/dlg_analy_file.h"
#include "mainui/result/dlg_filter_result.h"
#include "platform/utf.h"
#include "tests/app/jobs/job_test_support.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "tests/support/as_nobody.h"
#include "tests/support/poll_until.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/list/smc_list_view_ex.h"
#include "uiext/tip/dlg_tip_china.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;
namespace fs = std::filesystem;

class IntakeWindowTest : public MainWindowFixture {
protected:
    // A main window on its welcome page in `session`.
    std::unique_ptr<TestMainDlg> Open(int session = kSessionVideo) {
        return Open(session, FakeMediaSeams());
    }
    std::unique_ptr<TestMainDlg> Open(int session, MainWindowSeams seams) {
        auto main = OpenMain(
            [&](OutParamManager& s) {
                s.sessiontype = session;
                s.sessions[kSessionVideo].compresslevel = 50;
                s.openfile = platform::Utf8ToWide(home.File("start")) + L"/";
            },
            std::move(seams));
        if (auto* tabs = main->FindChildByName2<STabCtrl>(L"tab_main")) tabs->SetCurSel(0);
        ProcessPending();
        return main;
    }

    // Drags `paths` onto the window at `at` and drops them there, as a file
    // manager does; then lets the add run, answering a tip with OK. The
    // tip's texts when one showed.
    std::optional<TipSeen> Drop(TestMainDlg& main, const std::vector<std::string>& paths,
                                CPoint at) {
        SendDrop(main, paths, at);
        return RunAdd(main);
    }

    // Runs `act`, answering the report of files turned away with OK
    // whenever it is open: the rows it showed first.
    std::vector<FilterRow> ReportAnsweredWithOk(const std::function<void()>& act) {
        std::vector<FilterRow> shown;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<SDlgFilterResult*>(
                SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow()));
            if (!dialog || !shown.empty()) return;
            shown = dialog->GetAdapter().GetRows();
            Click(dialog->GetHwnd(), CentreOf(dialog->FindChildByName(L"btn_ok")));
        });
        answer.start();
        act();
        return shown;
    }

    // The drag and the drop only.
    void SendDrop(CMainDlg& main, const std::vector<std::string>& paths, CPoint at) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
        mime.setUrls(urls);
        QWidget* widget = HostWidget(main.GetHwnd());
        ASSERT_NE(widget, nullptr);
        const QPoint pt(at.x, at.y);
        const Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction;
        QDragEnterEvent enter(pt, offered, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        QDropEvent drop(pt, offered, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drop);
    }

    // Lets a posted add run: the add dialog ends by itself; a tip shown
    // instead is read and answered with OK.
    std::optional<TipSeen> RunAdd(TestMainDlg& main) {
        std::optional<TipSeen> seen;
        const ModalOutcome outcome = RunModal(
            [&] {
                WaitForIntake(main);
                return 0;
            },
            [&] {
                SHostWnd* dialog = SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow());
                SWindow* lines = dialog ? dialog->FindChildByName(L"wnd_tip") : nullptr;
                if (!lines) return;
                seen.emplace();
                std::function<void(SWindow*)> collect = [&](SWindow* w) {
                    for (; w; w = w->GetNextSibling()) {
                        if (!w->GetWindowText().empty()) seen->lines.push_back(w->GetWindowText());
                        collect(w->GetFirstChild());
                    }
                };
                collect(lines->GetFirstChild());
                Click(dialog->GetHwnd(), CentreOf(dialog->FindChildByName(L"btn_ok")));
            });
        EXPECT_FALSE(outcome.timedOut);
        ProcessPending();
        return seen;
    }

    std::vector<std::wstring> RowNames(CMainDlg& main) {
        std::vector<std::wstring> names;
        auto* view = main.FindChildByName2<SMCListViewEx>(L"lv_convert");
        for (int i = 0; view && i < main.List()->GetItemCount(); ++i) {
            SItemPanel* panel = view->GetItemPanel(i);
            SWindow* name = panel ? panel->FindChildByName(L"videoname") : nullptr;
            names.push_back(name ? name->GetWindowText() : L"(no panel)");
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    int MainPage(CMainDlg& main) {
        auto* tabs = main.FindChildByName2<STabCtrl>(L"tab_main");
        return tabs ? tabs->GetCurSel() : -1;
    }

    CPoint PageCentre(CMainDlg& main) { return CentreOf(main.FindChildByName(L"tab_main")); }

    // What the dialogs of files from outside showed while `Answering` ran.
    struct Answered {
        std::vector<TipSeen> tips;          // questions and notices
        std::vector<FilterRow> turnedAway;  // the reports' rows, one after another
        bool ranDuringAnalysis = false;
    };

    // Runs `act`, then the event loop until `done` holds (of what was seen
    // so far) and no dialog is open, playing the user on the way: a tip is answered with `yes`, a
    // report of files turned away is read and closed, the add dialog ends
    // by itself (`duringAnalysis` runs while the first one is open).
    Answered Answering(const std::function<void()>& act,
                       const std::function<bool(const Answered&)>& done, bool yes = true,
                       const std::function<void()>& duringAnalysis = {}) {
        Answered seen;
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            const HWND owner = CMgrDlgRecall::Instance().GetOwnerWindow();
            SHostWnd* dialog = SHostWnd::FromHwnd(owner);
            if (!dialog) return;
            if (dynamic_cast<SDlgAnalyFile*>(dialog)) {
                if (duringAnalysis && !seen.ranDuringAnalysis) {
                    seen.ranDuringAnalysis = true;
                    duringAnalysis();
                }
                return;
            }
            if (auto* report = dynamic_cast<SDlgFilterResult*>(dialog)) {
                const std::vector<FilterRow>& rows = report->GetAdapter().GetRows();
                seen.turnedAway.insert(seen.turnedAway.end(), rows.begin(), rows.end());
                Click(owner, CentreOf(report->FindChildByName(L"btn_ok")));
                return;
            }
            SWindow* lines = dialog->FindChildByName(L"wnd_tip");
            if (!lines) return;
            TipSeen& tip = seen.tips.emplace_back();
            std::function<void(SWindow*)> collect = [&](SWindow* w) {
                for (; w; w = w->GetNextSibling()) {
                    if (!w->GetWindowText().empty()) tip.lines.push_back(w->GetWindowText());
                    collect(w->GetFirstChild());
                }
            };
            collect(lines->GetFirstChild());
            Click(owner, CentreOf(dialog->FindChildByName(yes ? L"btn_ok" : L"btn_no")));
        });
        answer.start();
        act();
        EXPECT_TRUE(
            ProcessUntil([&] { return done(seen) && CMgrDlgRecall::Instance().IsEmpty(); }, 10000));
        answer.stop();
        ProcessPending();
        return seen;
    }

    // The file names of every listed row (the view has panels only for the
    // rows it shows), sorted.
    std::vector<std::wstring> ListedNames(CMainDlg& main) {
        std::vector<std::wstring> names;
        for (int i = 0; i < main.List()->GetItemCount(); ++i) {
            names.push_back(GetPathFileName(main.List()->Row(i)->Text(ItemFileList::SourcePath)));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::wstring> Wide(const std::vector<std::string>& paths) {
        std::vector<std::wstring> wide;
        for (const std::string& path : paths) wide.push_back(platform::Utf8ToWide(path));
        return wide;
    }
};

TEST_F(IntakeWindowTest, ADroppedTreeBecomesRowsWithTheirEstimates) {
    auto main = Open();
    AddMedium(home.File("tree/a.mp4"));
    AddMedium(home.File("tree/.hidden.mp4"));
    AddMedium(home.File("tree/sub/b.mp4"));
    fs::create_directory_symlink(home.File("tree"), home.File("tree/sub/up"));

    const std::optional<TipSeen> tip = Drop(*main, {home.File("tree")}, PageCentre(*main));
    EXPECT_FALSE(tip.has_value()) << "every file was taken: nothing to report";
    ASSERT_EQ(main->List()->GetItemCount(), 3);
    EXPECT_EQ(RowNames(*main), (std::vector<std::wstring>{L".hidden.mp4", L"a.mp4", L"b.mp4"}));
    EXPECT_EQ(MainPage(*main), 1);
    EXPECT_TRUE(main->FindChildByName(L"btn_empty")->IsVisible(TRUE));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(main->List()->Param(i)->bitrate, 1000);
        EXPECT_EQ(main->List()->Param(i)->sizetext, L"1.34MB");
    }
}

TEST_F(IntakeWindowTest, FilesTurnedAwayAreListedAndTheRestAdded) {
    auto main = Open();
    AddMedium(home.File("mixed/a.mp4"));
    std::ofstream(home.File("mixed/notes.txt")) << "text";
    // The add dialog ends by itself; the rejections' dialog is answered
    // with OK whenever it is open.
    const std::vector<FilterRow> shown =
        ReportAnsweredWithOk([&] { Drop(*main, {home.File("mixed")}, PageCentre(*main)); });

    const std::wstring txt = platform::Utf8ToWide(home.File("mixed/notes.txt"));
    EXPECT_EQ(shown, (std::vector<FilterRow>{{true, L"Invalid file format"}, {false, txt}}));
    EXPECT_EQ(RowNames(*main), std::vector<std::wstring>{L"a.mp4"});
}

// The sources batch_run's report names, in its order, as paths.
std::vector<std::wstring> ReportedSources(const std::string& report) {
    std::vector<std::wstring> sources;
    for (size_t at = report.find("src="); at != std::string::npos;
         at = report.find("src=", at + 1)) {
        const size_t end = report.find(" out=", at);
        sources.push_back(platform::Utf8ToWide(report.substr(at + 4, end - at - 4)));
    }
    return sources;
}

// batch_run's "skipped (reason): path" lines, by path.
std::map<std::wstring, std::wstring> SkippedReasons(const std::string& errors) {
    std::map<std::wstring, std::wstring> reasons;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        const std::string head = "skipped (";
        const size_t close = line.rfind("): ");
        if (line.rfind(head, 0) != 0 || close == std::string::npos) continue;
        reasons[platform::Utf8ToWide(line.substr(close + 3))] =
            platform::Utf8ToWide(line.substr(head.size(), close - head.size()));
    }
    return reasons;
}

TEST_F(IntakeWindowTest, TheWindowAndBatchRunTakeTheSameRowsInTheSameOrder) {
    const std::string clip = fhtest::MediaPath("row_160x120_30fps.mp4");
    const fs::path tree = home.File("tree");
    fs::create_directories(tree / "sub");
    fs::create_directories(home.File("elsewhere"));
    fs::copy_file(clip, tree / "b.mp4");
    fs::copy_file(clip, tree / "sub" / "a.mp4");
    fs::copy_file(clip, home.File("elsewhere/d.mp4"));
    std::ofstream(tree / "notes.txt") << "text";
    std::ofstream(tree / "empty.mp4").flush();  // analysed, and found unusable
    // Analysed and found damaged: a clip's first bytes without its pictures.
    std::ofstream(tree / "head.mp4") << jobtest::ReadFile(clip).substr(0, 64);
    fs::create_symlink(tree / "b.mp4", tree / "link.mp4");
    fs::create_directory_symlink(home.File("elsewhere"), tree / "linkdir");
    fs::create_directory_symlink(tree, tree / "sub" / "up");  // a cycle
    // A pipe is walked past in a folder, and refused when given itself.
    ASSERT_EQ(::mkfifo(home.File("pipe.mp4").c_str(), 0600), 0);
    // The tree, one of its files again (a duplicate), a path that is not
    // there, and the pipe.
    const std::vector<std::string> given = {tree.string(), (tree / "b.mp4").string(),
                                            home.File("gone.mp4"), home.File("pipe.mp4")};

    auto main = OpenMain(
        [&](OutParamManager& s) {
            s.output = platform::Utf8ToWide(home.File("out-window"));
            s.createdir = false;
        },
        {});
    if (auto* tabs = main->FindChildByName2<STabCtrl>(L"tab_main")) tabs->SetCurSel(0);
    ProcessPending();
    std::vector<FilterRow> turnedAway;
    QTimer answer;  // the dialog of the paths turned away
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* dialog = dynamic_cast<SDlgFilterResult*>(
                SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow()))) {
            if (turnedAway.empty()) turnedAway = dialog->GetAdapter().GetRows();
            Click(dialog->GetHwnd(), CentreOf(dialog->FindChildByName(L"btn_ok")));
        }
    });
    answer.start();
    Drop(*main, given, PageCentre(*main));
    answer.stop();
    std::vector<std::wstring> window;
    for (int i = 0; i < main->List()->GetItemCount(); ++i) {
        window.push_back(main->List()->Row(i)->Text(ItemFileList::SourcePath));
    }

    setenv("FH_BATCH_RUN", FH_BATCH_RUN_PATH, 1);
    const fs::path log = home.File("batch_run.txt");
    std::vector<std::string> arguments = {"--out", home.File("out-headless"), "--subdir", "0"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    // 1: the duplicate and the text file were turned away.
    EXPECT_EQ(jobtest::RunBatchRun(arguments, log), 1) << jobtest::ReadFile(log.string() + ".err");
    const std::vector<std::wstring> headless = ReportedSources(jobtest::ReadFile(log.string()));

    const auto in = [&](const fs::path& path) { return platform::Utf8ToWide(path.string()); };
    const std::vector<std::wstring> expected = {in(tree / "b.mp4"), in(tree / "link.mp4"),
                                                in(tree / "linkdir" / "d.mp4"),
                                                in(tree / "sub" / "a.mp4")};
    EXPECT_EQ(window, expected);
    EXPECT_EQ(headless, expected);
    // Each path turned away reads the same in both: the window's report
    // groups the paths under their reason.
    std::map<std::wstring, std::wstring> windowReasons;
    std::wstring reason;
    for (const FilterRow& row : turnedAway) {
        if (row.title) {
            reason = row.text;
        } else {
            windowReasons[row.text] = reason;
        }
    }
    EXPECT_EQ(windowReasons, SkippedReasons(jobtest::ReadFile(log.string() + ".err")));
    EXPECT_EQ(windowReasons.size(), 6u) << "type, duplicate, empty, damaged, missing, pipe";
}

// A folder that cannot be read is named in the report of the files turned
// away, with its reason; a folder that leads into the kernel's files adds
// nothing; the rest of the tree comes in.
TEST_F(IntakeWindowTest, FoldersThatCannotBeReadAreReportedAndKernelFilesStayOut) {
    if (!fhtest::AsNobody::Possible()) GTEST_SKIP() << "needs to act as the user nobody";
    auto main = Open();
    AddMedium(home.File("tree/a.mp4"));
    AddMedium(home.File("tree/locked/b.mp4"));
    fs::create_directory_symlink("/proc", home.File("tree/system"));
    for (const fs::path& at : {home.path(), fs::path(home.File("tree"))}) {
        fs::permissions(at, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    }
    fs::permissions(home.File("tree/locked"), fs::perms::none);
    const std::vector<FilterRow> shown = ReportAnsweredWithOk([&] {
        const fhtest::AsNobody nobody;  // the walk runs on this thread
        Drop(*main, {home.File("tree")}, PageCentre(*main));
    });
    fs::permissions(home.File("tree/locked"), fs::perms::owner_all);

    EXPECT_EQ(shown, (std::vector<FilterRow>{
                         {true, L"The folder cannot be read: No permission to write or read there"},
                         {false, platform::Utf8ToWide(home.File("tree/locked"))}}));
    EXPECT_EQ(RowNames(*main), std::vector<std::wstring>{L"a.mp4"});
}

// Past the limit the window asks before the walk goes on; Cancel adds
// nothing of that drop, not even what was found before the question.
TEST_F(IntakeWindowTest, AWalkOfTooManyFilesAsksAndCancelAddsNothing) {
    auto main = Open();
    AddMedium(home.File("many/a.mp4"));
    for (size_t i = 0; i < kWalkQuestionFiles; ++i) {
        std::ofstream(home.File("many/f" + std::to_string(i) + ".txt"));
    }
    const std::optional<TipSeen> tip = AnswerTip(
        [&] {
            SendDrop(*main, {home.File("many")}, PageCentre(*main));
            WaitForIntake(*main);
        },
        false);
    ASSERT_TRUE(tip.has_value());
    EXPECT_EQ(tip->lines, std::vector<std::wstring>{
                              L"The folders hold more than 10000 files. Go on adding them?"});
    ProcessPending();
    EXPECT_TRUE(CMgrDlgRecall::Instance().IsEmpty()) << "no add dialog, no report";
    EXPECT_EQ(main->List()->GetItemCount(), 0);
}

// The window's loop runs while it walks: a click that comes once the walk
// has started is taken before the walk gets to its question.
TEST_F(IntakeWindowTest, TheWindowTakesClicksWhileItWalks) {
    AddMedium(home.File("many/a.mp4"));
    for (size_t i = 0; i < kWalkQuestionFiles; ++i) {
        std::ofstream(home.File("many/f" + std::to_string(i) + ".txt"));
    }
    std::optional<size_t> picksAtTheQuestion;
    MainWindowSeams seams = FakeMediaSeams();
    seams.list.askTip = [&](const TipRequest&) {
        picksAtTheQuestion = pickers.calls.size();
        return 0;  // Cancel
    };
    auto main = Open(kSessionVideo, std::move(seams));

    SendDrop(*main, {home.File("many")}, PageCentre(*main));  // posts the add run
    // Posted after the add run, so handled after the walk has started.
    QTimer::singleShot(0, [&] { ClickNamed(*main, L"btn_addFile"); });
    WaitForIntake(*main);
    ASSERT_TRUE(picksAtTheQuestion.has_value()) << "the walk did not ask";
    EXPECT_EQ(*picksAtTheQuestion, 1u) << "the click waited for the walk";
    EXPECT_EQ(main->List()->GetItemCount(), 0);
}

// The window's end stops a walk that waits at its question: its thread
// ends, though nobody answers it.
TEST_F(IntakeWindowTest, TheWindowsEndStopsAWalkWaitingAtItsQuestion) {
    fs::create_directories(home.File("many"));
    for (size_t i = 0; i <= kWalkQuestionFiles; ++i) {
        std::ofstream(home.File("many/f" + std::to_string(i) + ".txt"));
    }
    std::unique_ptr<TestMainDlg> main;
    bool asked = false;
    MainWindowSeams seams = FakeMediaSeams();
    seams.list.askTip = [&](const TipRequest&) {
        asked = true;
        main->DestroyWindow();
        return 0;
    };
    main = Open(kSessionVideo, std::move(seams));
    SendDrop(*main, {home.File("many")}, PageCentre(*main));
    EXPECT_TRUE(fhtest::PollUntil(
        [&] {
            ProcessPending();
            return asked;
        },
        std::chrono::seconds(60)))
        << "the walk did not ask";
    EXPECT_TRUE(
        fhtest::PollUntil([] { return BackgroundWalk::Running() == 0; }, std::chrono::seconds(60)))
        << "the walk still waits at its question";
}

// A folder the outputs went into (the folder itself, or next to its
// sources), added again after batch_run's runs, brings its sources and none
// of the outputs, on either page.
TEST_F(IntakeWindowTest, AFolderAddedAgainBringsItsSourcesNotTheOutputs) {
    setenv("FH_BATCH_RUN", FH_BATCH_RUN_PATH, 1);
    struct Case {
        const char* label;
        int session;
        const char* medium;
        std::vector<std::string> options;  // "D" stands for the added folder
    };
    const Case cases[] = {
        {"video into the folder", kSessionVideo, "row_160x120_30fps.mp4", {"--out", "D"}},
        {"video next to the sources", kSessionVideo, "row_160x120_30fps.mp4", {"--next-to-source"}},
        {"gif into the folder", kSessionGif, "animated.gif", {"--session", "gif", "--out", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = home.File(std::string("added-") + std::to_string(&c - cases));
        const std::string ext = fs::path(c.medium).extension().string();
        fs::create_directories(folder / "sub");
        fs::copy_file(fhtest::MediaPath(c.medium), folder / ("a" + ext));
        fs::copy_file(fhtest::MediaPath(c.medium), folder / "sub" / ("b" + ext));
        std::vector<std::string> arguments;
        for (const std::string& option : c.options) {
            arguments.push_back(option == "D" ? folder.string() : option);
        }
        arguments.insert(arguments.end(), {"--subdir", "0", folder.string()});
        const fs::path log = home.File("batch_run.txt");
        for (int run = 1; run <= 2; ++run) {
            ASSERT_EQ(jobtest::RunBatchRun(arguments, log), 0)
                << jobtest::ReadFile(log.string() + ".err");
        }

        auto main = OpenMain(
            [&](OutParamManager& s) {
                s.sessiontype = c.session;
                s.output = platform::Utf8ToWide(folder.string());
                s.createdir = false;
                s.needsourcedir = c.options.front() == "--next-to-source";
            },
            {});
        if (auto* tabs = main->FindChildByName2<STabCtrl>(L"tab_main")) tabs->SetCurSel(0);
        ProcessPending();
        pickers.Answer({platform::Utf8ToWide(folder.string())});
        ClickNamed(*main, L"btn_addFolder");
        const std::optional<TipSeen> tip = RunAdd(*main);
        EXPECT_FALSE(tip.has_value()) << "a folder full of sources is no empty folder";
        EXPECT_EQ(RowNames(*main), (std::vector<std::wstring>{platform::Utf8ToWide("a" + ext),
                                                              platform::Utf8ToWide("b" + ext)}));
    }
}

TEST_F(IntakeWindowTest, OnlyDropsOnThePagesComeIn) {
    AddMedium(home.File("drop/a.mp4"));
    auto main = Open();
    Drop(*main, {home.File("drop/a.mp4")}, CentreOf(main->FindChildByName(L"part_caption")));
    EXPECT_EQ(main->List()->GetItemCount(), 0);
    Drop(*main, {home.File("drop/a.mp4")}, PageCentre(*main));
    EXPECT_EQ(main->List()->GetItemCount(), 1);
}

TEST_F(IntakeWindowTest, DropsBeforeTheAddRunJoinIt) {
    AddMedium(home.File("drops/a.mp4"));
    AddMedium(home.File("drops/b.mp4"));
    AddMedium(home.File("drops/c.mp4"));
    auto main = Open();
    Drop(*main, {home.File("drops/a.mp4")}, PageCentre(*main));
    ASSERT_EQ(MainPage(*main), 1);

    // Two drops on the list before the window gets to them: both come in,
    // and no second run finds nothing to add.
    const CPoint onList = CentreOf(main->FindChildByName(L"lv_convert"));
    SendDrop(*main, {home.File("drops/b.mp4")}, onList);
    SendDrop(*main, {home.File("drops/c.mp4")}, onList);
    EXPECT_FALSE(RunAdd(*main).has_value());
    EXPECT_EQ(RowNames(*main), (std::vector<std::wstring>{L"a.mp4", L"b.mp4", L"c.mp4"}));
}

TEST_F(IntakeWindowTest, NothingToAddShowsTheTipOfItsWay) {
    fs::create_directories(home.File("empty/one"));
    fs::create_directories(home.File("empty/two"));
    {
        auto main = Open();
        const std::optional<TipSeen> tip = Drop(*main, {home.File("empty")}, PageCentre(*main));
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(tip->lines, std::vector<std::wstring>{L"There are no files that can be added."});
        EXPECT_EQ(main->List()->GetItemCount(), 0);
    }
    {
        auto main = Open();
        const std::wstring before = main->Settings().openfile;
        pickers.Answer({platform::Utf8ToWide(home.File("empty/one")),
                        platform::Utf8ToWide(home.File("empty/two"))});
        const std::optional<TipSeen> tip = AnswerTip(
            [&] {
                ClickNamed(*main, L"btn_addFolder");
                WaitForIntake(*main);
            },
            true);
        ASSERT_TRUE(tip.has_value());
        EXPECT_EQ(tip->lines,
                  std::vector<std::wstring>{
                      L"An empty folder cannot be imported, please check its contents."});
        EXPECT_EQ(main->Settings().openfile, before);
        EXPECT_EQ(main->List()->GetItemCount(), 0);
    }
}

TEST_F(IntakeWindowTest, PickersStartInTheLastFolderAndRememberTheNext) {
    AddMedium(home.File("clips/a.mp4"));
    AddMedium(home.File("clips/b.mp4"));
    AddMedium(home.File("clips/set1/c.mp4"));
    auto main = Open();
    const std::wstring start = main->Settings().openfile;

    // Cancelled: nothing changes.
    ClickNamed(*main, L"btn_addFile");
    EXPECT_FALSE(RunAdd(*main).has_value());
    ASSERT_EQ(pickers.calls.size(), 1u);
    EXPECT_FALSE(pickers.calls[0].folders);
    EXPECT_TRUE(pickers.calls[0].multiSelect);
    EXPECT_EQ(pickers.calls[0].startFolder, start);
    ASSERT_FALSE(pickers.calls[0].filters.empty());
    EXPECT_EQ(pickers.calls[0].filters.size(), 32u);
    EXPECT_EQ(main->Settings().openfile, start);
    EXPECT_EQ(main->List()->GetItemCount(), 0);

    // Files chosen: their folder is the next start.
    pickers.Answer({platform::Utf8ToWide(home.File("clips/a.mp4")),
                    platform::Utf8ToWide(home.File("clips/b.mp4"))});
    ClickNamed(*main, L"btn_addFile");
    EXPECT_FALSE(RunAdd(*main).has_value());
    EXPECT_EQ(main->List()->GetItemCount(), 2);
    EXPECT_EQ(main->Settings().openfile, platform::Utf8ToWide(home.File("clips")) + L"/");

    // A folder chosen: its parent is the next start, its files come in.
    pickers.Answer({platform::Utf8ToWide(home.File("clips/set1"))});
    ClickNamed(*main, L"btn_addFolder");
    EXPECT_FALSE(RunAdd(*main).has_value());
    ASSERT_EQ(pickers.calls.size(), 3u);
    EXPECT_TRUE(pickers.calls[2].folders);
    EXPECT_EQ(pickers.calls[2].startFolder, platform::Utf8ToWide(home.File("clips")) + L"/");
    EXPECT_EQ(main->List()->GetItemCount(), 3);
    EXPECT_EQ(main->Settings().openfile, platform::Utf8ToWide(home.File("clips")) + L"/");
}

TEST_F(IntakeWindowTest, TheGifSessionOffersOnlyGifs) {
    auto main = Open(kSessionGif);
    ClickNamed(*main, L"btn_addFile");
    ASSERT_EQ(pickers.calls.size(), 1u);
    ASSERT_EQ(pickers.calls[0].filters.size(), 1u);
    EXPECT_NE(pickers.calls[0].filters[0].second.find(L"*.gif"), std::wstring::npos);
}

TEST_F(IntakeWindowTest, ADropWhileADialogIsOpenIsIgnored) {
    AddMedium(home.File("late/a.mp4"));
    auto main = Open();
    const ModalOutcome outcome = RunModal(
        [&] {
            SDlgTipChina question(L"Tips", L"OK", L"Cancel");
            question.AddLine(L"?");
            return static_cast<int>(question.DoModal(main->GetHwnd()));
        },
        [&] {
            main->OnDropFiles({platform::Utf8ToWide(home.File("late"))});
            ProcessPending();
            SHostWnd* dialog = SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow());
            if (dialog) Click(dialog->GetHwnd(), CentreOf(dialog->FindChildByName(L"btn_ok")));
        });
    EXPECT_FALSE(outcome.timedOut);
    ProcessPending();
    EXPECT_EQ(main->List()->GetItemCount(), 0);
}

// Files from the command line or a later copy pick the page of their kind
// (the page shown was remembered from the last run) and come in as a drop
// there would, with nothing to report.
TEST_F(IntakeWindowTest, FilesFromOutsidePickThePageOfTheirKind) {
    AddMedium(home.File("in/a.mp4"));
    AddMedium(home.File("in/b.mp4"));
    AddMedium(home.File("in/c.gif"), true);
    struct Case {
        int32_t shown;
        std::vector<std::string> files;
        int32_t page;
        std::vector<std::wstring> rows;
    };
    const Case cases[] = {
        {kSessionGif,
         {home.File("in/a.mp4"), home.File("in/b.mp4")},
         kSessionVideo,
         {L"a.mp4", L"b.mp4"}},
        {kSessionVideo, {home.File("in/c.gif")}, kSessionGif, {L"c.gif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page == kSessionVideo ? "videos" : "a GIF");
        auto main = Open(c.shown);
        const Answered seen = Answering([&] { main->OpenFiles(Wide(c.files)); },
                                        [&](const Answered&) { return RowNames(*main) == c.rows; });
        EXPECT_EQ(main->Settings().sessiontype, c.page);
        EXPECT_TRUE(main->FindChildByName(c.page == kSessionVideo ? L"tag_video" : L"tag_gif")
                        ->IsChecked());
        EXPECT_TRUE(seen.tips.empty());
        EXPECT_TRUE(seen.turnedAway.empty());
    }
}

// Videos and a GIF together: the page shown takes its kind, the GIF is
// listed as turned away with what to do; a file neither page reads keeps
// the plain reason. A GIF alone while videos are listed asks before the
// list is cleared; kept, the GIF is told where it belongs.
TEST_F(IntakeWindowTest, FilesFromOutsideOfTheOtherKindAreToldWhereTheyBelong) {
    AddMedium(home.File("in/a.mp4"));
    AddMedium(home.File("in/c.gif"), true);
    std::ofstream(home.File("in/notes.txt")) << "text";
    const std::wstring gif = platform::Utf8ToWide(home.File("in/c.gif"));
    const std::wstring notes = platform::Utf8ToWide(home.File("in/notes.txt"));
    auto main = Open(kSessionVideo);

    Answered seen = Answering(
        [&] {
            main->OpenFiles(
                Wide({home.File("in/a.mp4"), home.File("in/c.gif"), home.File("in/notes.txt")}));
        },
        [&](const Answered&) { return RowNames(*main) == std::vector<std::wstring>{L"a.mp4"}; });
    EXPECT_EQ(main->Settings().sessiontype, kSessionVideo);
    EXPECT_EQ(seen.turnedAway, (std::vector<FilterRow>{{true, L"A GIF: add it on the GIF page"},
                                                       {false, gif},
                                                       {true, L"Invalid file format"},
                                                       {false, notes}}));

    seen = Answering([&] { main->OpenFiles({gif}); },
                     [](const Answered& now) { return !now.turnedAway.empty(); }, false);
    ASSERT_EQ(seen.tips.size(), 1u);
    EXPECT_EQ(
        seen.tips[0].lines,
        std::vector<std::wstring>{
            L"Are you sure you want to clear\nthe current list and switch to GIF Compressor?"});
    EXPECT_EQ(main->Settings().sessiontype, kSessionVideo);
    EXPECT_EQ(RowNames(*main), std::vector<std::wstring>{L"a.mp4"});
    EXPECT_EQ(seen.turnedAway,
              (std::vector<FilterRow>{{true, L"A GIF: add it on the GIF page"}, {false, gif}}));
}

// Files handed over while a dialog is open wait, in order, and leave the
// dialog open; under the add dialog of an earlier hand-over too. All land.
TEST_F(IntakeWindowTest, FilesFromOutsideWaitForOpenDialogsAndAllLand) {
    std::vector<std::wstring> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back(L"clip" + std::to_wstring(i) + L".mp4");
        AddMedium(home.File("in/" + platform::WideToUtf8(names.back())));
    }
    const auto path = [&](int i) { return home.File("in/" + platform::WideToUtf8(names[i])); };
    auto main = Open();

    bool stillOpen = false;
    const ModalOutcome outcome = RunModal(
        [&] {
            SDlgTipChina question(L"Tips", L"OK", L"Cancel");
            question.AddLine(L"?");
            return static_cast<int>(question.DoModal(main->GetHwnd()));
        },
        [&] {
            const HWND tip = CMgrDlgRecall::Instance().GetOwnerWindow();
            for (int i = 0; i < 9; ++i) main->OpenFiles(Wide({path(i)}));
            ProcessPending();
            stillOpen = CMgrDlgRecall::Instance().GetOwnerWindow() == tip &&
                        CMgrDlgRecall::Instance().GetCount() == 1;
            EXPECT_EQ(main->List()->GetItemCount(), 0);
            Click(tip, CentreOf(SHostWnd::FromHwnd(tip)->FindChildByName(L"btn_ok")));
        });
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_TRUE(stillOpen) << "a hand-over closed the dialog the user had open";

    const Answered seen =
        Answering([] {}, [&](const Answered&) { return ListedNames(*main) == names; }, true,
                  [&] { main->OpenFiles(Wide({path(9)})); });
    EXPECT_EQ(ListedNames(*main), names);
    EXPECT_TRUE(seen.ranDuringAnalysis);
    EXPECT_TRUE(seen.tips.empty());
    EXPECT_TRUE(seen.turnedAway.empty());
}

// A GIF handed over while a dialog is open on the video page is walked,
// but nothing comes of it under the dialog: the page stays as the dialog
// found it, and the GIF takes its own page once the dialog has gone.
TEST_F(IntakeWindowTest, FilesFromOutsideSwitchNoPageUnderAnOpenDialog) {
    AddMedium(home.File("in/c.gif"), true);
    auto main = Open(kSessionVideo);
    int pageUnderTheDialog = -1;
    const ModalOutcome outcome = RunModal(
        [&] {
            SDlgTipChina question(L"Tips", L"OK", L"Cancel");
            question.AddLine(L"?");
            return static_cast<int>(question.DoModal(main->GetHwnd()));
        },
        [&] {
            const HWND tip = CMgrDlgRecall::Instance().GetOwnerWindow();
            main->OpenFiles(Wide({home.File("in/c.gif")}));
            // The file is walked meanwhile; what it brings waits for the dialog.
            EXPECT_TRUE(ProcessUntil([&] { return main->WalkNewsWaits(); }))
                << "the walk's end was taken under the dialog";
            pageUnderTheDialog = main->Settings().sessiontype;
            Click(tip, CentreOf(SHostWnd::FromHwnd(tip)->FindChildByName(L"btn_ok")));
        });
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(pageUnderTheDialog, kSessionVideo);

    const std::vector<std::wstring> gif{L"c.gif"};
    Answering([] {}, [&](const Answered&) { return ListedNames(*main) == gif; });
    EXPECT_EQ(main->Settings().sessiontype, kSessionGif);
}

// A file from outside lands below the rows in view of a long list: the
// list scrolls to show it whole.
TEST_F(IntakeWindowTest, AFileFromOutsideBelowTheRowsInViewIsScrolledIntoView) {
    std::vector<std::string> listed;
    for (int i = 0; i < 12; ++i) {
        listed.push_back(home.File("in/row" + std::to_string(10 + i) + ".mp4"));
        AddMedium(listed.back());
    }
    AddMedium(home.File("in/new.mp4"));
    auto main = Open();
    ListFiles(*main, listed);
    auto* view = main->FindChildByName2<SMCListViewEx>(L"lv_convert");
    ASSERT_NE(view, nullptr);
    view->EnsureVisible(0);  // the user looks at the top
    ProcessPending();
    ASSERT_EQ(view->GetItemPanel(11), nullptr) << "every row fits: nothing to scroll";

    Answering([&] { main->OpenFiles(Wide({home.File("in/new.mp4")})); },
              [&](const Answered&) { return main->List()->GetItemCount() == 13; });
    ASSERT_EQ(main->List()->GetItemCount(), 13);
    EXPECT_EQ(GetPathFileName(main->List()->Row(12)->Text(ItemFileList::SourcePath)), L"new.mp4");
    const SItemPanel* panel = view->GetItemPanel(12);
    ASSERT_NE(panel, nullptr) << "the new row is out of view";
    EXPECT_EQ(panel->GetWindowRect() & view->GetListRect(), panel->GetWindowRect())
        << "the new row is not wholly in view";
}

}  // namespace
}  // namespace mainuitest
