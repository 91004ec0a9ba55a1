#pragma once

// The journey a person takes through the main window, as steps of a
// StepRunner:
//   start      the fresh window on its welcome page
//   session    the session's tab
//   drop       the inputs dropped on the page; the add dialog runs, the
//              files it turns away are listed (and printed), OK
//   added      the accepted rows are in the list
//   level      video: "All settings", the slider at the level, OK;
//              GIF: the level's radio button
//   jobs       the caption menu's "Preferences", jobs at a time, OK
//   output     "Customize" in the output-folder combo; the folder picker
//              answers the chosen folder
//   compress   "Compress All"; the batch runs
//   report     the end-of-batch report; its button to the output folder
//   opened     the folder it opened (recorded, not opened)
//   close      the close button, the exit question, OK
// Level, jobs and output are skipped when not asked for.

#include <chrono>
#include <string>
#include <vector>

#include "app/jobs/row_report.h"
#include "kit/svc/svc_doubles.h"
#include "tools/ui_tryout/pictures.h"
#include "tools/ui_tryout/step_runner.h"
#include "tools/ui_tryout/tryout_options.h"

class CMainDlg;

namespace kit {
class SWindow;
}

namespace tryout {

struct JourneyReport {
    int accepted = 0;                   // rows the add dialog took
    std::vector<std::string> rowLines;  // FormatRowReport of each, at the end of the batch
    BatchTally tally;
    bool batchEnded = false;
    std::wstring openedFolder;
};

class UserJourney {
public:
    // The pickers and the shell are the ones installed for the window.
    UserJourney(CMainDlg& main, const TryoutOptions& options, kit::SScriptedFileDialogs& pickers,
                kit::SRecordingShell& shell, Pictures& pictures);

    void AddSteps(StepRunner& runner);
    const JourneyReport& Report() const { return m_report; }
    // Reads the rows' lines and counts once (the report step does so at
    // the end of the batch; a journey that stopped earlier, at its end).
    void CollectRows();
    // What is in front of the main window, for a step that waited for it.
    std::string DescribeFront() const;
    // After a failure: turns down the dialog in front (its close, Cancel or
    // No button, never OK); false when none is in front, or when the one
    // declined before still stands after a grace (its loop is ended then).
    bool DeclineFront();
    // After a failure, back in the main loop: every job stops and the rows
    // are read as they are now.
    void WindUp();

private:
    void AddSession(StepRunner& runner);
    void AddDrop(StepRunner& runner);
    void AddLevel(StepRunner& runner);
    void AddJobs(StepRunner& runner);
    void AddOutput(StepRunner& runner);
    void AddCompress(StepRunner& runner);
    void AddClose(StepRunner& runner);

    // The page of the settings pane in front.
    kit::SWindow* SettingsPage() const;
    // Fails when a tip dialog is in front: the journey expects none there.
    StepResult UnexpectedTip() const;
    void Narrate(const std::string& line) const;

    CMainDlg& m_main;
    const TryoutOptions& m_options;
    kit::SScriptedFileDialogs& m_pickers;
    kit::SRecordingShell& m_shell;
    Pictures& m_pictures;
    StepRunner* m_runner = nullptr;
    JourneyReport m_report;
    size_t m_shellCallsBefore = 0;
    bool m_rowsCollected = false;
    kit::HWND m_declined = nullptr;
    std::chrono::steady_clock::time_point m_declinedAt{};
};

}  // namespace tryout
