/*
 * Scripts a user's path through the main window as a sequence of StepRunner steps. Each step is a
 * lambda that the runner polls; it returns Done, Wait or Fail. AddSteps registers the steps in
 * order, skipping level, jobs and output when their options are unset. It also hands the runner
 * DescribeFront for stalled waits, plus DeclineFront and WindUp for clean-up after a failure. A
 * MainWindow step that clicks something modal stays inside that click, and the next step, marked
 * AnyLoop, works inside the dialog or menu loop. Findings build up in m_report: accepted rows,
 * each row's line and tally, and the folder the recording shell was asked to open.
 */
#include "tools/ui_tryout/user_journey.h"

#include <cstdio>

#include "app/settings/out_param_manager.h"
#include "kit/ctrl/sslider_bar.h"
#include "kit/ctrl/stab_ctrl.h"
#include "kit/menu/smenu_ex_popup.h"
#include "mainui/analysis/dlg_analy_file.h"
#include "mainui/main/main_dlg.h"
#include "mainui/result/dlg_all_success.h"
#include "mainui/result/dlg_filter_result.h"
#include "mainui/settings/dlg_common_set.h"
#include "mainui/settings/dlg_compress_set.h"
#include "platform/utf.h"
#include "tools/ui_tryout/window_driver.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

namespace tryout {

namespace {

// The rows show new values at the list's next refresh: a person looking at
// the list sees them then.
constexpr std::chrono::milliseconds kListSettles{kListRefreshMs + 200};

// The output-folder combo's choice that opens the folder picker.
constexpr int kCustomFolderItem = 2;

// How long a declined dialog may take to go.
constexpr std::chrono::seconds kDeclineGrace{2};

bool IsGif(const TryoutOptions& options) {
    return options.session == Session::Gif;
}

// The GIF radio a level falls on, as the window shows a stored level.
const wchar_t* GifRadioFor(int level) {
    // 76..100 gives high, 51..75 middle, 11..50 low and 0..10 keep. For example, level 60 gives
    // set_middle.
    return level >= 76   ? L"set_high"
           : level >= 51 ? L"set_middle"
           : level >= 11 ? L"set_low"
                         : L"set_keep";
}

// Escapes each text and joins them with " / ". An empty list gives an empty string.
std::string Joined(const std::vector<std::wstring>& texts) {
    std::string out;
    for (const std::wstring& text : texts) {
        if (!out.empty()) out += " / ";
        out += EscapeReportText(text);
    }
    return out;
}

// "reason (path)" lines of a filter-result dialog: reason rows, each
// followed by its paths.
void PrintFilterRows(const char* what, const std::vector<FilterRow>& rows) {
    // The reason carries over from the last title row to every path row after it. A path row
    // before any title is printed with an empty reason.
    std::wstring reason;
    for (const FilterRow& row : rows) {
        if (row.title) {
            reason = row.text;
        } else {
            std::fprintf(stderr, "%s (%s): %s\n", what, EscapeReportText(reason).c_str(),
                         EscapeReportText(row.text).c_str());
        }
    }
}

}  // namespace

UserJourney::UserJourney(CMainDlg& main, const TryoutOptions& options,
                         kit::SScriptedFileDialogs& pickers, kit::SRecordingShell& shell,
                         Pictures& pictures)
    : m_main(main), m_options(options), m_pickers(pickers), m_shell(shell), m_pictures(pictures) {}

void UserJourney::Narrate(const std::string& line) const {
    std::fprintf(stderr, "step %s\n", line.c_str());
}

kit::SWindow* UserJourney::SettingsPage() const {
    // Null when there is no tab_info tab control or it has no current page.
    auto* tabs = m_main.FindChildByName2<kit::STabCtrl>(L"tab_info");
    return tabs ? tabs->GetCurPage() : nullptr;
}

// Returns Wait, not Done, when no tip is up, so the calling step keeps polling.
StepResult UserJourney::UnexpectedTip() const {
    if (auto* tip = FrontDialogAs<kit::SDlgTipChina>(m_main)) {
        m_pictures.Take("unexpected", m_main, tip, "tip");
        return StepResult::Fail("the window says: " + Joined(TipTexts(*tip)));
    }
    return StepResult::Wait();
}

std::string UserJourney::DescribeFront() const {
    if (auto* tip = FrontDialogAs<kit::SDlgTipChina>(m_main)) {
        return "a tip is open: " + Joined(TipTexts(*tip));
    }
    // Checked after the tip case so that a tip's own texts are preferred over its window title.
    if (kit::SHostWnd* dialog = FrontDialog(m_main)) {
        return "a dialog is open (" + Utf8(dialog->GetWindowText()) + ")";
    }
    return "a menu or a dialog's loop is still running";
}

bool UserJourney::DeclineFront() {
    kit::SHostWnd* dialog = FrontDialog(m_main);
    if (!dialog) return false;
    const auto now = std::chrono::steady_clock::now();
    // Matched by window handle, so the same dialog is not clicked twice. Within the 2-second
    // kDeclineGrace this keeps returning true; after that it returns false.
    if (dialog->GetHwnd() == m_declined) {
        // One that ignores its close has its loop ended instead.
        return now - m_declinedAt < kDeclineGrace;
    }
    m_declined = dialog->GetHwnd();
    m_declinedAt = now;
    auto* tip = dynamic_cast<kit::SDlgTipChina*>(dialog);
    const std::string what = tip ? Joined(TipTexts(*tip)) : Utf8(dialog->GetWindowText());
    // A tip's No may mean "go on" (the disk-space tip's "Continue"); its
    // close never does.
    for (const wchar_t* name : {L"btn_close", L"btn_cancel", L"btn_no"}) {
        // The first button in close, cancel, no order that is visible and enabled is clicked.
        // Success means ClickWindow returned an empty problem.
        const kit::SWindow* button = dialog->FindChildByName(name);
        if (button && button->IsVisible(kit::TRUE) && !button->IsDisabled(kit::TRUE)) {
            Narrate("declined: " + Utf8(name) + " of " + what);
            return ClickWindow(*dialog, button, Utf8(name)).empty();
        }
    }
    Narrate("declined: the window's close of " + what);
    // With no such button, WM_CLOSE is posted; true only means the post went through.
    return dialog->PostMessage(kit::WM_CLOSE) != kit::FALSE;
}

void UserJourney::WindUp() {
    // The rows are read after StopAll. CollectRows does nothing if the report step has already
    // read them.
    if (FileAdapter* list = m_main.List()) list->StopAll();
    CollectRows();
}

void UserJourney::AddSteps(StepRunner& runner) {
    // Kept for the analysis step's InMainLoop check, so the runner has to outlive the steps added
    // here.
    m_runner = &runner;
    runner.SetDescriber([this] { return DescribeFront(); });
    runner.SetFailureHandling([this] { return DeclineFront(); }, [this] { WindUp(); });
    runner.Add("start", Where::MainWindow, [this](Waited) {
        if (!m_main.IsWindowVisible()) return StepResult::Fail("the main window is not shown");
        m_pictures.Take("start", m_main);
        Narrate("start: the main window is up");
        return StepResult::Done();
    });
    AddSession(runner);
    AddDrop(runner);
    // -1 means unset. Level uses >= 0 because 0 is a valid GIF level; jobs is at least 1 whenever
    // it is set.
    if (m_options.level >= 0) AddLevel(runner);
    if (m_options.jobs > 0) AddJobs(runner);
    if (!m_options.out.empty()) AddOutput(runner);
    AddCompress(runner);
    AddClose(runner);
}

void UserJourney::AddSession(StepRunner& runner) {
    runner.Add("session", Where::MainWindow, [this](Waited) {
        const wchar_t* tab = IsGif(m_options) ? L"tag_gif" : L"tag_video";
        if (std::string problem = ClickNamed(m_main, tab); !problem.empty()) {
            return StepResult::Fail(problem);
        }
        const int wanted = IsGif(m_options) ? kSessionGif : kSessionVideo;
        // Requires both the stored session type and the tab's checked state, so a click that
        // landed but changed nothing still fails.
        if (m_main.Settings().sessiontype != wanted || !m_main.FindChildByName(tab)->IsChecked()) {
            return StepResult::Fail("the session did not change");
        }
        m_pictures.Take("session", m_main);
        Narrate(std::string("session: ") + (IsGif(m_options) ? "gif" : "video"));
        return StepResult::Done();
    });
}

void UserJourney::AddDrop(StepRunner& runner) {
    runner.Add("drop", Where::MainWindow, [this](Waited) {
        const kit::SWindow* page = m_main.FindChildByName(L"tab_main");
        if (!page) return StepResult::Fail("there is no page to drop on");
        const std::string problem =
            DropFiles(m_main, m_options.inputs, page->GetWindowRect().CenterPoint());
        if (!problem.empty()) return StepResult::Fail(problem);
        Narrate("drop: " + std::to_string(m_options.inputs.size()) + " inputs");
        return StepResult::Done();
    });
    // The add dialog closes by itself once every file is read; the files it
    // turned away are listed next, and OK closes that list.
    auto seenAdd = std::make_shared<bool>(false);
    runner.Add(
        "analysis", Where::AnyLoop,
        [this, seenAdd](Waited waited) {
            if (auto* adding = FrontDialogAs<SDlgAnalyFile>(m_main)) {
                if (!*seenAdd) m_pictures.Take("analysis", m_main, adding, "adding");
                *seenAdd = true;
                return StepResult::Wait();
            }
            // The rejected-files list ends the step: its rows are printed, a picture is taken and
            // OK is clicked.
            if (auto* rejected = FrontDialogAs<SDlgFilterResult>(m_main)) {
                PrintFilterRows("rejected", rejected->GetAdapter().GetRows());
                m_pictures.Take("rejected", m_main, rejected, "rejected");
                if (std::string problem = ClickNamed(*rejected, L"btn_ok"); !problem.empty()) {
                    return StepResult::Fail(problem);
                }
                return StepResult::Done();
            }
            const StepResult tip = UnexpectedTip();
            // Only a Fail from UnexpectedTip counts here; its Wait falls through to the checks
            // below.
            if (tip.kind == StepResult::Kind::Fail) return tip;
            // Back in the main loop with rows listed, the add run is over
            // even when its dialog came and went between two looks.
            const bool backInMain =
                m_runner->InMainLoop() && kit::CMgrDlgRecall::Instance().IsEmpty();
            const bool rowsListed = m_main.List() && m_main.List()->GetItemCount() > 0;
            if (backInMain && (*seenAdd || rowsListed)) return StepResult::Done();
            // The 30-second limit applies only while the add dialog has never been seen. Once
            // seen, the step waits however long the add takes.
            if (!*seenAdd && waited > std::chrono::seconds(30)) {
                return StepResult::Fail("the add dialog did not open");
            }
            return StepResult::Wait();
        },
        StepRunner::kUnbounded);
    runner.Add("added", Where::MainWindow, [this](Waited waited) {
        // Waits a list refresh plus 200 ms before counting, so the count matches what the list
        // shows.
        if (waited < kListSettles) return StepResult::Wait();
        FileAdapter* list = m_main.List();
        m_report.accepted = list ? list->GetItemCount() : 0;
        m_pictures.Take("added", m_main);
        Narrate("added: " + std::to_string(m_report.accepted) + " rows");
        // Zero accepted rows fails the journey before any setting is changed.
        if (m_report.accepted == 0) return StepResult::Fail("no file was taken");
        return StepResult::Done();
    });
}

void UserJourney::AddLevel(StepRunner& runner) {
    const int level = m_options.level;
    if (IsGif(m_options)) {
        runner.Add("level", Where::MainWindow, [this, level](Waited) {
            const wchar_t* radio = GifRadioFor(level);
            // The radio is looked up within the current settings page, not the whole window.
            if (std::string problem = ClickNamed(m_main, radio, SettingsPage()); !problem.empty()) {
                return StepResult::Fail(problem);
            }
            if (!SettingsPage()->FindChildByName(radio)->IsChecked()) {
                return StepResult::Fail("\"" + Utf8(radio) + "\" is not checked");
            }
            m_pictures.Take("level", m_main);
            // Reports the level the window stored for the radio, which can differ from the asked
            // level. For example, asking for 60 clicks set_middle and the narration shows whatever
            // level that radio stores.
            Narrate("level: " + Utf8(radio) + ", stored level " +
                    std::to_string(m_main.Settings().sessions.at(kSessionGif).compresslevel));
            return StepResult::Done();
        });
        return;
    }
    runner.Add("level", Where::MainWindow, [this](Waited) {
        // Stays in the click while the dialog runs.
        const std::string problem = ClickNamed(m_main, L"btn_allset", SettingsPage());
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
    runner.Add("level-dialog", Where::AnyLoop, [this, level](Waited) {
        auto* dialog = FrontDialogAs<SDlgCompressSet>(m_main);
        if (!dialog) return UnexpectedTip();
        auto* tabs = dialog->FindChildByName2<kit::STabCtrl>(L"tab_compress");
        kit::SWindow* page = tabs ? tabs->GetCurPage() : nullptr;
        auto* slider =
            page ? page->FindChildByName2<kit::SSliderBar>(L"compresdlg_slider") : nullptr;
        if (!slider) return StepResult::Fail("the settings dialog has no slider");
        // The slider counts from the lowest level, 10.
        if (std::string problem = ClickSliderValue(*dialog, *slider, level - 10);
            !problem.empty()) {
            return StepResult::Fail(problem);
        }
        m_pictures.Take("level", m_main, dialog, "settings");
        // OK is looked up on the dialog's current tab page, the same page that holds the slider.
        const std::string problem = ClickNamed(*dialog, L"btn_certain", page);
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
    runner.Add("level-set", Where::MainWindow, [this, level](Waited waited) {
        if (waited < kListSettles) return StepResult::Wait();
        // Checked only after the list settles. A mismatch reports the stored value rather than the
        // asked one.
        const int stored = m_main.Settings().sessions.at(kSessionVideo).compresslevel;
        if (stored != level) {
            return StepResult::Fail("the level is " + std::to_string(stored));
        }
        m_pictures.Take("level-set", m_main);
        const kit::SWindow* label = m_main.FindChildByName(L"txt_showparam");
        // Prefers the txt_showparam label's text and falls back to the number.
        Narrate("level: " + (label ? Utf8(label->GetWindowText()) : std::to_string(level)));
        return StepResult::Done();
    });
}

void UserJourney::AddJobs(StepRunner& runner) {
    const int jobs = m_options.jobs;
    runner.Add("jobs", Where::MainWindow, [this](Waited) {
        // Stays in the click while the menu runs.
        const std::string problem = ClickNamed(m_main, L"btn_menu");
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
    runner.Add("jobs-menu", Where::AnyLoop, [](Waited) {
        // Waits until some menu window is open, then picks the Preferences command.
        if (kit::GetOpenMenuWindows().empty()) return StepResult::Wait();
        const std::string problem = PickMenuCommand(kCmdPreferences);
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
    runner.Add("jobs-dialog", Where::AnyLoop, [this, jobs](Waited) {
        auto* dialog = FrontDialogAs<SDlgCommonSet>(m_main);
        if (!dialog) return UnexpectedTip();
        auto* combo = dialog->FindChildByName2<kit::SComboBoxEx>(L"cbx_missionnum");
        if (!combo) return StepResult::Fail("the preferences have no jobs choice");
        // Combo items count from 0 for one job, so jobs 3 picks item 2.
        if (std::string problem = PickComboItem(*dialog, *combo, jobs - 1); !problem.empty()) {
            return StepResult::Fail(problem);
        }
        m_pictures.Take("jobs", m_main, dialog, "preferences");
        const std::string problem = ClickNamed(*dialog, L"btn_ok");
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
    runner.Add("jobs-set", Where::MainWindow, [this, jobs](Waited) {
        // Judged by the window's GetMissionLimit, not by the combo's selection.
        if (m_main.GetMissionLimit() != jobs) {
            return StepResult::Fail("jobs at a time: " + std::to_string(m_main.GetMissionLimit()));
        }
        Narrate("jobs: " + std::to_string(jobs) + " at a time");
        return StepResult::Done();
    });
}

void UserJourney::AddOutput(StepRunner& runner) {
    runner.Add("output", Where::MainWindow, [this](Waited) {
        auto* combo = SettingsPage()
                          ? SettingsPage()->FindChildByName2<kit::SComboBoxEx>(L"cbx_outdir")
                          : nullptr;
        if (!combo) return StepResult::Fail("there is no output-folder choice");
        // The folder picker answers the chosen folder.
        m_pickers.calls.clear();
        m_pickers.Answer({platform::Utf8ToWide(m_options.out)});
        // Item 2 opens the folder picker, which the scripted pickers answer with m_options.out
        // converted to a wide string.
        const std::string problem = PickComboItem(m_main, *combo, kCustomFolderItem);
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
    runner.Add("output-set", Where::MainWindow, [this](Waited) {
        // The picker runs from a message the window posts to itself.
        if (m_pickers.calls.empty()) return StepResult::Wait();
        const std::wstring out = platform::Utf8ToWide(m_options.out);
        // Fails both when the stored output differs and when needsourcedir is still set.
        if (m_main.Settings().output != out || m_main.Settings().needsourcedir) {
            return StepResult::Fail("the output folder is " + Utf8(m_main.Settings().output));
        }
        m_pictures.Take("output", m_main);
        Narrate("output: " + m_options.out);
        return StepResult::Done();
    });
}

void UserJourney::AddCompress(StepRunner& runner) {
    const wchar_t* start = IsGif(m_options) ? L"btn_gif_start" : L"btn_video_start";
    runner.Add("compress", Where::MainWindow, [this, start](Waited) {
        // Remembers the shell call count so that "opened" looks only at calls made after the
        // start.
        m_shellCallsBefore = m_shell.calls.size();
        // A tip the start shows keeps the click until it is answered.
        const std::string problem = ClickNamed(m_main, start, SettingsPage());
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
    runner.Add("compressing", Where::AnyLoop, [this, start](Waited) {
        const kit::SWindow* button =
            SettingsPage() ? SettingsPage()->FindChildByName(start) : nullptr;
        const bool reportUp =
            FrontDialogAs<SDlgAllSuccess>(m_main) || FrontDialogAs<SDlgFilterResult>(m_main);
        // The start button taking the kIdCancelAll id shows that the batch is running.
        if (button && button->GetID() == kIdCancelAll) {
            m_pictures.Take("compressing", m_main);
            Narrate("compressing: " + Utf8(button->GetWindowText()));
            return StepResult::Done();
        }
        // A small batch may be over before anyone looks.
        if (reportUp) return StepResult::Done();
        // Otherwise the step fails on a tip, or keeps waiting.
        return UnexpectedTip();
    });
    runner.Add(
        "report", Where::AnyLoop,
        [this](Waited) {
            kit::SHostWnd* dialog = FrontDialogAs<SDlgAllSuccess>(m_main);
            auto* mixed = FrontDialogAs<SDlgFilterResult>(m_main);
            if (!dialog && !mixed) return UnexpectedTip();
            // Rows are read while the report is up, at the end of the batch and before it is
            // dismissed.
            CollectRows();
            m_report.batchEnded = true;
            // A filter-result report is closed with OK and its rows are printed as failed. The
            // all-success report is left through its output-folder button instead.
            if (mixed) {
                const kit::SWindow* header = mixed->FindChildByName(L"dlg_header");
                Narrate("report: " + (header ? EscapeReportText(header->GetWindowText()) : ""));
                PrintFilterRows("failed", mixed->GetAdapter().GetRows());
                m_pictures.Take("report", m_main, mixed, "report");
                const std::string problem = ClickNamed(*mixed, L"btn_ok");
                return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
            }
            Narrate("report: " + Utf8(dialog->GetWindowText()));
            m_pictures.Take("report", m_main, dialog, "report");
            const std::string problem = ClickNamed(*dialog, L"btn_tooutdir");
            return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
        },
        StepRunner::kUnbounded);
    runner.Add("opened", Where::MainWindow, [this](Waited) {
        // The report's button asks for the folder off the window's thread.
        if (m_main.AsksAPath()) return StepResult::Wait();
        // If several Folder calls were made since the start, the last one is recorded.
        for (size_t i = m_shellCallsBefore; i < m_shell.calls.size(); ++i) {
            if (m_shell.calls[i].kind == kit::SRecordingShell::Call::Kind::Folder) {
                m_report.openedFolder = m_shell.calls[i].target;
            }
        }
        // A batch with no successes passes even when no folder was opened.
        if (m_report.tally.succeeded > 0 && m_report.openedFolder.empty()) {
            return StepResult::Fail("the report opened no output folder");
        }
        if (!m_report.openedFolder.empty()) {
            Narrate("opened: " + EscapeReportText(m_report.openedFolder));
        }
        m_pictures.Take("opened", m_main);
        return StepResult::Done();
    });
}

void UserJourney::CollectRows() {
    // Runs once, whether from the report step or WindUp; later calls keep the first reading.
    if (m_rowsCollected) return;
    m_rowsCollected = true;
    FileAdapter* list = m_main.List();
    for (int i = 0; list && i < list->GetItemCount(); ++i) {
        const ItemFileList* row = list->Row(i);
        // Null rows are skipped, but each line keeps its list index i, so the numbering can have
        // gaps.
        if (!row) continue;
        m_report.rowLines.push_back(FormatRowReport(static_cast<size_t>(i), *row));
        CountRowOutcome(row->State(), m_report.tally);
    }
}

void UserJourney::AddClose(StepRunner& runner) {
    runner.Add("close", Where::MainWindow, [this](Waited) {
        // Stays in the click while the exit question is open.
        const std::string problem = ClickNamed(m_main, L"btn_close");
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
    runner.Add("close-question", Where::AnyLoop, [this](Waited) {
        auto* question = FrontDialogAs<kit::SDlgTipChina>(m_main);
        // Waits for the exit-question tip, then confirms the exit with OK.
        if (!question) return StepResult::Wait();
        m_pictures.Take("close", m_main, question, "question");
        Narrate("close: " + Joined(TipTexts(*question)));
        const std::string problem = ClickNamed(*question, L"btn_ok");
        return problem.empty() ? StepResult::Done() : StepResult::Fail(problem);
    });
}

}  // namespace tryout
