/*
 * Hosts a BatchControl without a window. Host calls that a window would turn into messages instead
 * push end ids into a mutex-guarded queue and wake a condition variable. Run, on the driver's
 * thread, drains that queue, writes failure texts into the rows, and waits until the control holds
 * no job. A stop source shared with StartAll lets RequestStop, from any thread, keep unstarted
 * rows from starting, and through Run it also stops the running ones.
 */
#include "app/batch/headless_batch.h"

#include <utility>

#include "base/threads/thread_pool.h"

HeadlessBatch::HeadlessBatch(OutParamManager settings, const BatchServices& services,
                             JobReport reportJob)
    : m_settings(std::move(settings)), m_reportJob(std::move(reportJob)), m_batch(*this, services) {
    // The running limit is set from the settings before any start.
    m_batch.SetMissionLimit(m_settings.missionnum);
}

HeadlessBatch::~HeadlessBatch() {
    // Queued jobs report to the job manager when the pool lets them go.
    ShareCode::ThreadPoolF::Release();
}

// over is dropped, because Run decides when it is done by asking IsBusy, not by this flag.
void HeadlessBatch::PostBatchFinished(uint64_t endId, int /*over*/) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_ends.push_back(endId);
    m_changed.notify_all();
}

// Sending and posting are the same here, since both only queue.
void HeadlessBatch::SendBatchFinished(int over) {
    PostBatchFinished(0, over);
}

void HeadlessBatch::ReportJobResult(const BatchResult& record) {
    if (m_reportJob) m_reportJob(record);
}

void HeadlessBatch::RequestStop() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop.request_stop();
    m_changed.notify_all();
}

// The queue is swapped out under the lock, and the ends are taken outside it, so posts from the
// job manager do not wait on the work on the rows.
void HeadlessBatch::TakeEnds(const std::vector<BatchRow>& rows) {
    std::deque<uint64_t> ends;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ends.swap(m_ends);
    }
    for (const uint64_t id : ends) {
        if (const std::optional<JobEnd> end = m_batch.TakeJobEnd(id)) {
            BatchControl::ApplyErrorText(*end, rows);
        }
    }
}

bool HeadlessBatch::Run(const std::vector<BatchRow>& rows,
                        std::optional<std::chrono::milliseconds> stopAfter) {
    const bool timed = stopAfter.has_value();
    // Without stopAfter the deadline is computed but never used, because the wait below is
    // untimed.
    const auto deadline =
        std::chrono::steady_clock::now() + stopAfter.value_or(std::chrono::milliseconds(0));
    // A stop requested before Run starts nothing and returns false.
    if (m_stop.stop_requested() || !m_batch.StartAll(rows, m_stop.get_token())) return false;
    bool stopped = false;
    for (;;) {
        TakeEnds(rows);
        // The job manager is asked without our lock: its jobs post to us
        // under its own.
        if (!m_batch.IsBusy()) break;
        std::unique_lock<std::mutex> lock(m_mutex);
        // Wakes on a queued end, or on a stop not yet acted on; after the stop, only ends wake it.
        const auto woken = [&] { return !m_ends.empty() || (m_stop.stop_requested() && !stopped); };
        if (stopped || !timed) {
            m_changed.wait(lock, woken);
        } else if (!m_changed.wait_until(lock, deadline, woken)) {
            m_stop.request_stop();
        }
        if (m_stop.stop_requested() && !stopped) {
            stopped = true;
            lock.unlock();
            m_batch.StopAll(rows);
        }
    }
    // A last drain for ends posted between the previous take and the idle check.
    TakeEnds(rows);
    return true;
}
