#pragma once

// What the file list needs of the window that owns it (the main window).
// The list maps rows to row panels and runs the per-row buttons; everything
// that belongs to the window itself (its settings copy, pages, buttons,
// progress strip, batch messages) goes through here. Tests use a recording
// owner. UI thread only, except the IJobOwner calls (see job_owner.h).
// The list also posts IJobOwner::PostBatchFinished(nullptr, 0) itself when
// the last job was stopped from its row: with lParam 0 there is no record.

#include "app/jobs/batch_result.h"
#include "app/jobs/job_owner.h"
#include "app/settings/out_param_manager.h"

class IFileListOwner : public IJobOwner {
public:
    // The window's settings copy: session type, output folder, createdir,
    // needsourcedir and the session records. The list changes only the
    // output folder (and puts it back after a one-off switch).
    virtual OutParamManager& Settings() = 0;
    // The output folder changed: show it again in the folder combo.
    virtual void RefreshOutputDirText() = 0;
    // "tab_main" page 1 (the list) or page 0 (the welcome page).
    virtual void ShowListPage(bool list) = 0;
    // The "Clear All" button follows the row count.
    virtual void UpdateEmptyButton() = 0;
    // A row was started: show the total-progress strip.
    virtual void ShowTotalProgress() = 0;
    // The start button of the current session ("btn_video_start" or
    // "btn_gif_start") enabled or disabled.
    virtual void EnableStartButton(bool enable) = 0;
    // WM_BATCH_FINISHED sent at once with a copy of the record and lParam
    // `over` (0: the batch goes on; the receiver does not read the record).
    virtual void SendBatchFinished(const BatchResult& record, int over) = 0;
    // WM_UPDATE_START_BUTTON posted with `wParam`.
    virtual void PostUpdateStartButton(int wParam) = 0;

protected:
    ~IFileListOwner() = default;
};
