#pragma once

// The compression jobs of the file list: plans each row's output, queues,
// pauses, restarts and forgets jobs on the mission pool, and records every
// job's end in the batch record before telling the owner, with a value.
//
// Locks: the manager mutex, then the batch-record mutex, never the other way
// round; a job's own mutex only inside the manager mutex. Reading the record
// takes the batch-record mutex alone. Called from the UI thread, except
// OnMissionEnd and OnMissionDropped (pool threads). Release the mission pool
// before destroying the manager: queued jobs report back.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/jobs/batch_result.h"
#include "app/jobs/compress_backend.h"
#include "app/jobs/job_owner.h"
#include "app/jobs/job_settings.h"
#include "app/jobs/misson_convert.h"
#include "app/rows/item_file_list.h"

class MissionManager {
public:
    explicit MissionManager(IJobOwner* owner,
                            std::shared_ptr<ICompressBackend> backend = MakeCompressBackend());
    ~MissionManager();
    MissionManager(const MissionManager&) = delete;
    MissionManager& operator=(const MissionManager&) = delete;

    // Plans the row's output and starts its job (or restarts the one that
    // was cancelled while queued) with `settings`.
    bool AddMission(ItemFileList* row, const JobSettings& settings);
    // Starts the row when `rowState` is startable; else pauses its job: true
    // when the job had not started yet.
    bool SwitchMission(ItemFileList* row, int32_t rowState, const JobSettings& settings);
    // Cancels and forgets the row's job; true once the row is free to go.
    bool RemoveItem(ItemFileList* row);
    // Batch counts at a start: a count >= 0 sets it; finished -2 adds one,
    // -3 takes one away; a non-empty location replaces it; a row becomes the
    // last row; flag -1 keeps the next-to-source flag, else sets it.
    void UpdateStatus(int32_t succeeded, int32_t finished, const std::wstring& location,
                      const ItemFileList* row, int32_t flag);
    // The end of a job, on its worker.
    void OnMissionEnd(MissonConvert* job, int32_t jobState);
    // The pool shut down with the job still queued.
    void OnMissionDropped(MissonConvert* job);
    // True when no job is registered.
    bool IsIdle();
    void SetMaxRunning(int32_t count);
    // A copy of the batch record.
    BatchResult GetBatchResult() const;
    // A copy of the batch record, which starts again from nothing.
    BatchResult TakeBatchResult();

private:
    // Deletes the jobs of the ended rows. Manager mutex held.
    void DeleteFinished();
    // Records one ended job and tells the owner. Both locks held.
    void RecordEnd(ItemFileList* row, const MissonConvert& job, JobEnd end);

    std::map<ItemFileList*, std::unique_ptr<MissonConvert>> registrations_;
    std::vector<ItemFileList*> endedRows_;
    // Jobs no longer registered that a worker still has to reach (or that
    // still have to report their end); deleted when they do.
    std::vector<std::unique_ptr<MissonConvert>> orphans_;
    IJobOwner* owner_;
    std::shared_ptr<ICompressBackend> backend_;
    std::mutex mutex_;
    mutable std::mutex batchMutex_;
    BatchResult batch_;
};
