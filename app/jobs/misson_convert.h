#pragma once

// One compression job: a pool worker reserves a unique output name for the
// row and compresses it with a copy of the settings taken at the start, into
// a work file that takes the reserved name only when the job succeeds.
// Progress and stop go through the row's atomics and the cancel flag.
//
// The manager owns the job; the job never deletes itself. Its mutex is taken
// inside the manager's mutex, never the other way round.
//
// A job that reaches a row still being analysed leaves the pool and waits:
// the analysis queues it again when it ends (or a stop does, so that the
// stop ends it at once). Every run that ends the job reports the end to the
// manager exactly once, whichever way it leaves.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/jobs/compress_backend.h"
#include "app/jobs/job_settings.h"
#include "app/rows/item_file_list.h"
#include "app/settings/compress_param.h"
#include "base/threads/thread_pool.h"
#include "engine/task_runner.h"

class MissionManager;

class MissonConvert final : public ShareCode::IThreadMission, public IProgressHandler {
public:
    static constexpr int32_t JOB_NEW = 0;        // queued
    static constexpr int32_t JOB_RUNNING = 1;    // started by a worker
    static constexpr int32_t JOB_ENDED = 2;      // finished
    static constexpr int32_t JOB_CANCELLED = 3;  // cancelled before it started

    // Keeps a copy of `settings`; the row turns ROW_RUNNING.
    MissonConvert(ItemFileList* row, MissionManager* manager, const JobSettings& settings,
                  std::shared_ptr<ICompressBackend> backend);
    ~MissonConvert() override;
    MissonConvert(const MissonConvert&) = delete;
    MissonConvert& operator=(const MissonConvert&) = delete;

    void Run() override;
    // The pool shut down with the job still queued.
    void OnDropped() override;

    // The row's progress; the answer asks the compression to stop.
    bool OnProgress(const std::wstring& path, int64_t done, int64_t total) override;
    bool OnReadProgress(const std::wstring& path, int64_t done, int64_t total) override;
    void OnMergeStep(int inputIndex, int nextState) override;
    // The engine asks before every step, so a stop needs no progress report.
    bool StopRequested() override { return cancel_.load(); }

    // Stops the job. True when it had not started: it is then cancelled for
    // good (the row forgotten when `detach`); false when it runs or ran, and
    // the row gets ROW_STOP_REQUESTED.
    bool Cancel(bool detach);
    // The row's final state and progress at the end of the job: 100 when
    // done, 0 when cancelled; a failed row keeps the progress it reached.
    void FinishItem();
    // Makes a job cancelled while queued ready again with new settings and
    // the row's new planned path. False when the job is in any other state.
    bool Restart(const JobSettings& settings);

    // The row the job works on; null once detached.
    ItemFileList* Row() const;
    bool IsCancelled() const { return cancel_.load(); }
    // Ended without cancel and without failure.
    bool Succeeded() const;
    std::wstring ErrorText() const;
    // The output file this job put in place; "" when it put none.
    std::wstring ReservedPath() const;
    int32_t SessionType() const;
    CompressParam Settings() const;

private:
    // Reports the job's end when the run leaves, unless the job only waits.
    class EndReport;
    // What the row's analysis calls when it ends; outlives the job safely.
    struct Wakeup {
        std::mutex mutex;
        MissonConvert* job = nullptr;
    };

    // Job mutex held: true when the row's analysis is pending and the job
    // now waits for it outside the pool.
    bool WaitForAnalysis();
    // Queues a waiting job again; nothing when it no longer waits.
    void Resume();
    // Job mutex held: the state taken at the start of a run; the row to work
    // on, or null when there is nothing to do.
    ItemFileList* BeginRun(bool& unusable);
    // The work of a run, exceptions turned into the row's failure.
    void Work(ItemFileList& row, bool unusable);
    void Prepare(const JobSettings& settings);
    // The compression itself, without the job mutex.
    void Compress(ItemFileList& row);
    // Writes the output into `workPath`; false when it failed or was stopped.
    bool Encode(ItemFileList& row, const std::wstring& workPath);
    void Fail(ItemFileList& row, const std::wstring& text);

    std::wstring errorText_;
    std::atomic<bool> cancel_{false};
    ItemFileList* row_;
    mutable std::mutex mutex_;
    int32_t state_ = JOB_NEW;
    bool failed_ = false;
    MissionManager* manager_;
    CompressParam settings_;
    int32_t sessionType_ = kSessionVideo;
    std::wstring outputPath_;    // the planned path
    std::wstring reservedPath_;  // the output Run put in place
    std::shared_ptr<WorkFileSweep> sweep_;
    std::shared_ptr<ICompressBackend> backend_;
    bool waiting_ = false;  // out of the pool until the row's analysis ends
    std::shared_ptr<Wakeup> wakeup_;
};
