#pragma once

// BatchControl: the one way of its owner (the main window; HeadlessBatch for
// drivers without one) to its compression jobs. It owns
// the job manager and runs the start button (start every row, cancel the
// batch), a row's start/stop button, the stop at close, the checks before a
// start (start_checks.h) and the ends of jobs, which reach the window as
// values: the manager's report is kept in an inbox (job_end_inbox.h) and
// WM_BATCH_FINISHED carries its id, which the window redeems with
// TakeJobEnd. The rows stay the file list's; each call names the rows it
// acts on with their records.
//
//   BatchControl batch(window, BatchServices::System());
//   batch.StartAll(rows);                  // the start button, idle
//   ...WM_BATCH_FINISHED(id, over):
//   if (auto end = batch.TakeJobEnd(id)) BatchControl::ApplyErrorText(*end, rows);
//
// Threads: everything on the UI thread, except the job reports, which come
// on pool workers and only post to the window. Release the mission pool
// before destroying the control: queued jobs report back to its manager.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/batch/batch_host.h"
#include "app/batch/batch_services.h"
#include "app/batch/job_end_inbox.h"
#include "app/batch/start_checks.h"
#include "app/jobs/batch_result.h"
#include "app/jobs/job_owner.h"
#include "app/jobs/job_settings.h"
#include "app/jobs/mission_manager.h"
#include "app/rows/item_file_list.h"

// One listed row as the batch control takes it: the row (the list's; it
// stays listed during the call) and its own record.
struct BatchRow {
    ItemFileList* row = nullptr;
    CompressParam param;
};

class BatchControl final : private IJobOwner {
public:
    // Empty members of `services` are the program's own.
    explicit BatchControl(IBatchHost& host, const BatchServices& services = {});
    ~BatchControl();
    BatchControl(const BatchControl&) = delete;
    BatchControl& operator=(const BatchControl&) = delete;

    // The start button, idle: after the output-folder and room checks, starts
    // every startable row; a row without room (outputs next to their
    // sources) fails alone, and when no job started and none runs, the
    // batch ends at once (WM_BATCH_FINISHED, over, without a job end). False
    // when nothing could start: no rows, the folder cannot be made, or the
    // room tip was closed. A stop asked for through `stop` (any thread)
    // starts no further row.
    bool StartAll(const std::vector<BatchRow>& rows, std::stop_token stop = {});
    // The same with what it asks the file system answered already (a
    // window asks off its thread: QuestionsForAll, AskStartQuestions).
    bool StartAll(const std::vector<BatchRow>& rows, const StartAnswers& answers,
                  std::stop_token stop = {});
    // The start button while jobs run: disables it and stops every row.
    void CancelAll(const std::vector<BatchRow>& rows);
    // At close: stops the rows that run.
    void StopAll(const std::vector<BatchRow>& rows);
    // A row's start/stop button: a startable row starts after the room and
    // folder checks; any other row is stopped (without checks). False when
    // a check kept the row from starting.
    bool StartOrStop(const BatchRow& row);
    // The same with the start's questions (QuestionsForRow) answered already.
    bool StartOrStop(const BatchRow& row, const StartAnswers& answers);
    // What StartAll of `rows`, or a row's start, asks the file system.
    StartQuestions QuestionsForAll(const std::vector<BatchRow>& rows) const;
    StartQuestions QuestionsForRow(const BatchRow& row) const;
    // The services the questions are asked with; every member set.
    const BatchServices& Services() const { return m_services; }
    // Forgets the row's job before the row leaves the list. Call only for a
    // row whose job has not started (or has ended).
    void ForgetRow(ItemFileList& row);

    // Whether any job is held.
    bool IsBusy() { return !m_missions.IsIdle(); }
    // Waits until every job has ended and reported; false after `timeout`.
    bool WaitIdle(std::chrono::milliseconds timeout) { return m_missions.WaitIdle(timeout); }
    // The most jobs that run at once.
    void SetMissionLimit(int32_t count) { m_missions.SetMaxRunning(count); }
    BatchResult GetBatchResult() const { return m_missions.GetBatchResult(); }
    // The record for the end-of-batch report; the next batch counts from nothing.
    BatchResult TakeBatchResult() { return m_missions.TakeBatchResult(); }

    // The job end that WM_BATCH_FINISHED names, once; none for id 0.
    std::optional<JobEnd> TakeJobEnd(uint64_t id) { return m_ends.Take(id); }
    // Writes the end's failure text, if any, into the rows of its source.
    static void ApplyErrorText(const JobEnd& end, const std::vector<BatchRow>& rows);

    StartChecks& Checks() { return m_checks; }

private:
    // IJobOwner, on pool workers.
    void OnJobEnded(JobEnd end) override;
    void ReportJobResult(const BatchResult& record) override;

    JobSettings JobFor(const CompressParam& param) const;
    // The bytes the row's output is expected to take; none when unknown.
    std::optional<uint64_t> EstimateFor(const BatchRow& row) const;
    // The largest of the startable rows' estimates; none when one is unknown.
    std::optional<uint64_t> LargestEstimate(const std::vector<BatchRow>& rows) const;

    IBatchHost& m_host;
    BatchServices m_services;
    StartChecks m_checks;
    JobEndInbox m_ends;
    // Last: its jobs report to the members above until it has gone.
    MissionManager m_missions;
};
