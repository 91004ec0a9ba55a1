#pragma once

// HeadlessBatch: a batch run without a window, for drivers. It hosts the
// batch control as the main window does: every row starts as by the start
// button (with the same checks before the start), a stop request stops the
// running rows as the stop button does, and the failure texts of the job
// ends are written into their rows.
//
//   HeadlessBatch batch(settings, services);
//   // a signal handler's thread: batch.RequestStop();
//   batch.Run(rows, std::nullopt);      // returns once every job has ended
//
// Run on one thread (the driver's main thread); RequestStop from any.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/batch/batch_control.h"
#include "app/batch/batch_host.h"
#include "app/batch/batch_services.h"
#include "app/jobs/batch_result.h"
#include "app/settings/out_param_manager.h"

class HeadlessBatch final : private IBatchHost {
public:
    // The usage event of one ended job, on a pool worker under the job
    // manager's locks: it must only queue.
    using JobReport = std::function<void(const BatchResult& record)>;

    // `settings` as the window would hold them (jobs at once, output folder
    // and its modes); empty members of `services` are the program's own.
    HeadlessBatch(OutParamManager settings, const BatchServices& services,
                  JobReport reportJob = {});
    // Releases the mission pool before the batch control.
    ~HeadlessBatch();
    HeadlessBatch(const HeadlessBatch&) = delete;
    HeadlessBatch& operator=(const HeadlessBatch&) = delete;

    // Starts every row and waits until every job has ended. A stop request,
    // or `stopAfter` once it has passed, stops the running rows and starts
    // no further one; the call still waits for their ends. False when
    // nothing started (a check before the start refused, or the stop came
    // first).
    bool Run(const std::vector<BatchRow>& rows, std::optional<std::chrono::milliseconds> stopAfter);
    // Any thread, also before Run.
    void RequestStop();

    BatchResult GetBatchResult() const { return m_batch.GetBatchResult(); }

private:
    // IBatchHost: ends are queued for Run; nothing is shown.
    OutParamManager& Settings() override { return m_settings; }
    void RefreshOutputDirText() override {}
    void ShowTotalProgress() override {}
    void EnableStartButton(bool /*enable*/) override {}
    void PostBatchFinished(uint64_t endId, int over) override;
    void SendBatchFinished(int over) override;
    void PostUpdateStartButton(int /*wParam*/) override {}
    void ReportJobResult(const BatchResult& record) override;

    // Writes the failure texts of the queued ends into `rows`.
    void TakeEnds(const std::vector<BatchRow>& rows);

    OutParamManager m_settings;
    JobReport m_reportJob;
    std::mutex m_mutex;  // the queue; a stop is asked for under it
    std::condition_variable m_changed;
    std::deque<uint64_t> m_ends;
    std::stop_source m_stop;
    // Last: its jobs report to the members above until it has gone.
    BatchControl m_batch;
};
