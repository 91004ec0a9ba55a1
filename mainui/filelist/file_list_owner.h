#pragma once

// What the file list needs of the window that owns it (the main window).
// The list maps rows to row panels and runs the per-row buttons; everything
// that belongs to the window itself (its settings copy, pages, buttons) and
// every job goes through here: a row's start or stop goes list -> owner ->
// batch control. Tests use a recording owner. UI thread only.

#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"
#include "app/settings/out_param_manager.h"

class IFileListOwner {
public:
    // The window's settings copy: the session type and, for new rows,
    // needsourcedir. The list only reads it.
    virtual OutParamManager& Settings() = 0;
    // "tab_main" page 1 (the list) or page 0 (the welcome page).
    virtual void ShowListPage(bool list) = 0;
    // The "Clear All" button follows the row count.
    virtual void UpdateEmptyButton() = 0;
    // A row's start/stop button: the row with its own record (null: the
    // session's). False when a check kept the row from starting.
    virtual bool StartOrStopRow(ItemFileList& row, const CompressParam* param) = 0;
    // At close: every running row is stopped.
    virtual void StopRunningRows() = 0;
    // The row leaves the list; its job has not started or has ended.
    virtual void ForgetRowJob(ItemFileList& row) = 0;
    // Whether any job is held (the whole list is not removed then).
    virtual bool IsBusy() = 0;

protected:
    ~IFileListOwner() = default;
};
