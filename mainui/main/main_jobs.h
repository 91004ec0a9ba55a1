#pragma once

// The main window's file list and the compression jobs behind it: the list
// adapter (which holds the job manager) and the process-wide mission pool
// the jobs queue on. Queued jobs report back to the manager when the pool
// lets them go, so the pool is released before the list goes; this object
// is the window's one owner of both and its destructor keeps that order.

#include <cstdint>

#include "kit/core/obj_ref.h"
#include "mainui/filelist/file_adapter.h"

class MainJobs {
public:
    MainJobs() = default;
    // Releases the pool (dropped jobs report to the manager), then the list.
    ~MainJobs();
    MainJobs(const MainJobs&) = delete;
    MainJobs& operator=(const MainJobs&) = delete;

    // Makes the list once, over `view` (may be null), with the limit set so far.
    FileAdapter& CreateList(kit::SMCListViewEx* view, IFileListOwner* owner,
                            FileListServices services);
    // Null before CreateList.
    FileAdapter* List() const { return m_list; }

    // The most jobs that run at once, held to 1..3.
    void SetMissionLimit(int32_t count);
    int32_t GetMissionLimit() const { return m_limit; }
    bool IsBusy() { return m_list && m_list->IsBusy(); }
    int RowCount() const { return m_list ? m_list->GetItemCount() : 0; }

private:
    kit::SAutoRefPtr<FileAdapter> m_list;
    int32_t m_limit = 0;  // none applied yet
};
