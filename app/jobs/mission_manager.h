#pragma once

// The compression jobs of the file list: plans each row's output, queues,
// stops, restarts and forgets jobs on the mission pool, and records every
// job's end in the batch record before telling the owner, with a value.
// When the last job has ended (and no forgotten job is still on its way to a
// worker) the manager is idle, and WaitIdle returns.
//
// Locks: the manager mutex, then the batch-record mutex, never the other way
// round; a job's own mutex only inside the manager mutex. Reading the record
// takes the batch-record mutex alone. Called from the UI thread, except
// OnMissionEnd and OnMissionDropped (pool threads) and WaitIdle (any thread
// but a pool worker). Release the mission pool before destroying the
// manager: queued jobs report back.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
    // was cancelled while queued) with `settings`. True.
    bool Start(ItemFileList* row, const JobSettings& settings);
    // Stops the row's job and writes the pause text into the row: true when
    // the job had not started (it is cancelled); false when it runs or ran
    // (it stops at its next step), or when the row has no job.
    bool Stop(ItemFileList* row);
    // Stops the jobs of `rows` as Stop does, under one hold of the lock:
    // workers ending the jobs stopped so far would take turns with every stop.
    void StopAll(const std::vector<ItemFileList*>& rows);
    // A row a stop kept from being queued reads as a stopped row whose job
    // had not started.
    static void MarkStoppedUnqueued(ItemFileList& row);
    // A row that could not start (no room for its output) counts as ended,
    // and as a failure of the batch with the row's error text.
    void CountFailedStart(const ItemFileList& row);
    // Cancels and forgets the row's job, so the row may go. Only for a row
    // whose job has not started or has ended: a queued job is left to its
    // worker, which finds it forgotten.
    void Forget(ItemFileList* row);

    // The end of a job, on its worker.
    void OnMissionEnd(MissonConvert* job);
    // The pool shut down with the job still queued.
    void OnMissionDropped(MissonConvert* job);
    // True when no job is registered (ended ones are deleted now).
    bool IsIdle();
    // Waits until every registered job has ended and every forgotten one has
    // been reached by its worker; false when `timeout` passed first.
    bool WaitIdle(std::chrono::milliseconds timeout);
    void SetMaxRunning(int32_t count);
    // A copy of the batch record.
    BatchResult GetBatchResult() const;
    // A copy of the batch record, which starts again from nothing.
    BatchResult TakeBatchResult();

private:
    // Deletes the jobs of the ended rows. Manager mutex held.
    void DeleteFinished();
    // Stop with the manager mutex held.
    bool StopLocked(ItemFileList* row);
    // Lists a failure of the batch; a source listed already keeps its first
    // text. Batch-record mutex held.
    void AddFailure(const std::wstring& sourcePath, const std::wstring& text);
    // Records one ended job and tells the owner. Both locks held.
    void RecordEnd(ItemFileList* row, const MissonConvert& job, JobEnd end);
    // How a row of the running batch ended last.
    enum class RowOutcome { succeeded, failed, cancelled };
    // Takes back what the row's earlier end in this batch counted: a row
    // stopped and run again counts once, by how it ended last. The earlier
    // outcome, if any. Batch-record mutex held.
    std::optional<RowOutcome> UncountEarlierEnd(const ItemFileList* row);
    // Counts the row's end by `outcome`, finished jobs and cancelled ones
    // apart. Batch-record mutex held.
    void CountEnd(const ItemFileList* row, RowOutcome outcome);
    // Manager mutex held: no job left to end or to reach.
    bool Quiet() const;

    std::map<ItemFileList*, std::unique_ptr<MissonConvert>> registrations_;
    std::vector<ItemFileList*> endedRows_;
    // Jobs no longer registered that a worker still has to reach (or that
    // still have to report their end); deleted when they do.
    std::vector<std::unique_ptr<MissonConvert>> orphans_;
    IJobOwner* owner_;
    std::shared_ptr<ICompressBackend> backend_;
    std::mutex mutex_;
    std::condition_variable quiet_;  // with mutex_: a job ended or went
    mutable std::mutex batchMutex_;
    BatchResult batch_;
    // The batch's rows by their last end; with batchMutex_. A row forgotten
    // leaves it, its count stays.
    std::map<const ItemFileList*, RowOutcome> batchRows_;
};
