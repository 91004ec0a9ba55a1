#pragma once

// What the batch control needs of the window that owns it (the main window;
// HeadlessBatch stands in for one; tests record). UI thread, except PostBatchFinished and
// ReportJobResult, which come from pool workers while the job manager holds its locks and therefore
// only post or queue.

#include <cstdint>

#include "app/jobs/batch_result.h"
#include "app/settings/out_param_manager.h"

class IBatchHost {
public:
    // The window's settings: session, output folder and its modes, hardware
    // flag. The batch control changes only the output folder (one that
    // cannot be made is reset to the default when the user agrees).
    virtual OutParamManager& Settings() = 0;
    // The output folder changed: show it again.
    virtual void RefreshOutputDirText() = 0;
    // Rows were started: show the total-progress strip.
    virtual void ShowTotalProgress() = 0;
    // The session's start button enabled or disabled.
    virtual void EnableStartButton(bool enable) = 0;
    // WM_BATCH_FINISHED posted with the id of a job end (0: none) and `over`.
    virtual void PostBatchFinished(uint64_t endId, int over) = 0;
    // WM_BATCH_FINISHED sent at once without a job end (a row of a start
    // failed its check; the batch goes on).
    virtual void SendBatchFinished(int over) = 0;
    // WM_UPDATE_START_BUTTON posted with `wParam`.
    virtual void PostUpdateStartButton(int wParam) = 0;
    // The usage event of one ended job; `record` is valid during the call.
    virtual void ReportJobResult(const BatchResult& record) = 0;

protected:
    ~IBatchHost() = default;
};
