#pragma once

// The main window's file list and the compression jobs behind it: the list
// adapter (the rows), the batch control (the job manager) and the
// process-wide mission pool the jobs queue on. Queued jobs report back to
// the manager when the pool lets them go, and jobs hold rows, so the pool is
// released first, then the batch control, then the list; this object is the
// window's one owner of all three and its destructor keeps that order.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/batch/batch_control.h"
#include "kit/core/obj_ref.h"
#include "mainui/filelist/file_adapter.h"

class MainJobs {
public:
    MainJobs() = default;
    // Releases the pool (dropped jobs report to the manager), then the batch
    // control, then the list.
    ~MainJobs();
    MainJobs(const MainJobs&) = delete;
    MainJobs& operator=(const MainJobs&) = delete;

    // Makes the list and the batch control once, the list over `view` (may
    // be null); the batch control takes the limit set so far and puts its
    // questions to the user in the tip dialog unless `batchServices` asks.
    FileAdapter& Create(kit::SMCListViewEx* view, IFileListOwner* listOwner,
                        FileListServices listServices, IBatchHost* batchHost,
                        const BatchServices& batchServices);
    // Null before Create.
    FileAdapter* List() const { return m_list; }
    BatchControl* Batch() const { return m_batch.get(); }

    // Stops the pool and waits a short while for its workers: queued jobs
    // are dropped (they report to the manager), running ones end; a job that
    // a file system holds past the wait keeps its worker, which is let go
    // and counted (ThreadPoolF::HeldWorkers), and the manager and the list
    // then outlive this object. Gives the number let go. Again: nothing.
    size_t ReleasePool();
    // The most jobs that run at once, held to 1..3.
    void SetMissionLimit(int32_t count);
    int32_t GetMissionLimit() const { return m_limit; }
    bool IsBusy() { return m_batch && m_batch->IsBusy(); }
    int RowCount() const { return m_list ? m_list->GetItemCount() : 0; }

private:
    kit::SAutoRefPtr<FileAdapter> m_list;
    std::unique_ptr<BatchControl> m_batch;
    int32_t m_limit = 0;  // none applied yet
};
