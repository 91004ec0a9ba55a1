#include "app/intake/intake_worker.h"

#include <algorithm>
#include <utility>

#include "app/jobs/job_memory.h"
#include "base/threads/held_thread_count.h"

namespace {

// Made before the first worker is let go, so that an ordinary exit waits
// for the held ones.
HeldThreadCount& HeldWorkers() {
    static HeldThreadCount count;
    return count;
}

size_t AnalysingThreads(size_t asked, size_t paths) {
    size_t threads = asked;
    if (threads == 0) {
        threads = std::min<size_t>(std::thread::hardware_concurrency(), IntakeRequest::kMaxThreads);
    }
    return std::max<size_t>(1, std::min(threads, paths));
}

}  // namespace

int AnalyFilePercent(int current, int total) {
    if (total <= 0) return 0;
    return static_cast<int>(static_cast<long long>(current) * 100 / total);
}

int AnalyPercent(int filePercent, int processed, size_t count) {
    if (count == 0) return 0;
    const auto n = static_cast<long long>(count);
    return static_cast<int>(filePercent / n + static_cast<long long>(processed) * 100 / n);
}

IntakeWorker::IntakeWorker(IntakeRequest request, std::function<void()> onFinished)
    : m_request(std::move(request)),
      m_onFinished(std::move(onFinished)),
      m_intake(m_request.rules),
      m_outcomes(m_request.paths.size()) {
    // Left to its own heuristics, the allocator maps, trims and faults in
    // again the codec contexts every probe opens, on each analysing thread's
    // fresh arena; with the page faults and TLB flushes of several threads
    // that costs more than the threads gain.
    jobmemory::UseIdleSetting();
    const size_t threads = AnalysingThreads(m_request.threads, m_request.paths.size());
    for (size_t i = 0; i < threads; ++i) {
        m_analyses.push_back(std::make_unique<FileAnalyQueue>());
        m_analyses.back()->SetCallBack(this);
    }
    // A stop already asked for cancels here, before the first path.
    m_onStop.emplace(m_request.stop, CancelOnStop{this});
    m_thread = std::thread([this] { Run(); });
}

IntakeWorker::~IntakeWorker() {
    Cancel();
    Join();
}

void IntakeWorker::Cancel() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_cancel) m_lastToTake = m_nextToTake;
        m_cancel = true;
    }
    for (const std::unique_ptr<FileAnalyQueue>& analysis : m_analyses) analysis->StopCurrent();
}

void IntakeWorker::Join() {
    if (m_thread.joinable()) m_thread.join();
}

bool IntakeWorker::WaitEnd(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_endedChanged.wait_for(lock, limit, [this] { return m_ended; });
}

bool IntakeWorker::LetGoUnlessEnded() {
    HeldThreadCount& held = HeldWorkers();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended || m_letGo || !m_thread.joinable()) return m_letGo;
        m_letGo = true;
        held.Add();
    }
    m_thread.detach();
    return true;
}

size_t IntakeWorker::Held() {
    return HeldWorkers().Running();
}

std::vector<ItemFileList::Ptr> IntakeWorker::TakeRows() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::move(m_rows);
}

void IntakeWorker::OnProgress(int current, int total) {
    SetProgress(AnalyFilePercent(current, total));
}

void IntakeWorker::SetProgress(int filePercent) {
    m_percent = AnalyPercent(filePercent, m_processed.load(), Count());
}

void IntakeWorker::Run() {
    std::vector<std::thread> threads;
    threads.reserve(m_analyses.size());
    for (const std::unique_ptr<FileAnalyQueue>& analysis : m_analyses) {
        threads.emplace_back([this, queue = analysis.get()] { Analyse(*queue); });
    }
    for (std::thread& thread : threads) thread.join();
    // Rows analysed past a cancel are let go before the end is told.
    m_outcomes.clear();
    if (m_onFinished) m_onFinished();
    bool counted = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        counted = m_letGo;
        m_endedChanged.notify_all();
    }
    if (counted) HeldWorkers().Done();
}

void IntakeWorker::Analyse(FileAnalyQueue& analysis) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_cancel && m_handedOut < Count()) {
        const size_t index = m_handedOut++;
        lock.unlock();
        Outcome outcome = AnalysePath(m_request.paths[index], analysis);
        lock.lock();
        m_outcomes[index] = std::move(outcome);
        TakeInOrder();
    }
}

IntakeWorker::Outcome IntakeWorker::AnalysePath(const std::wstring& path,
                                                FileAnalyQueue& analysis) {
    Outcome outcome;
    outcome.done = true;
    // The file system is asked outside the lock: Cancel takes it on the UI
    // thread while a share may hold this question.
    outcome.early = m_intake.ScreenSource(path);
    if (!outcome.early) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // An earlier copy still being analysed is settled when it is taken.
        outcome.early = m_intake.ScreenTaken(path);
    }
    if (outcome.early) return outcome;
    outcome.row = m_intake.MakeRow(path);
    if (IsSpecialFormat(path)) {
        const std::lock_guard<std::mutex> lock(m_cacheConversion);
        // A cancel while this path waited for its turn skips the conversion,
        // as it would have stopped it.
        if (m_cancel) {
            outcome.row.reset();
            return outcome;
        }
        analysis.AnalyzeNow(outcome.row.get());
    } else {
        analysis.AnalyzeNow(outcome.row.get());
    }
    if (m_request.onUsable && outcome.row->AnalyResult() == ItemFileList::ITEM_USABLE) {
        m_request.onUsable(*outcome.row);
    }
    return outcome;
}

void IntakeWorker::TakeInOrder() {
    while (m_nextToTake < Count() && m_nextToTake <= m_lastToTake &&
           m_outcomes[m_nextToTake].done) {
        Take(m_nextToTake);
        ++m_nextToTake;
        ++m_processed;
        SetProgress(0);
    }
}

void IntakeWorker::Take(size_t index) {
    Outcome outcome = std::move(m_outcomes[index]);
    // A cancel skipped its conversion: no word of it.
    if (!outcome.early && !outcome.row) return;
    IntakeOutcome taken;
    taken.verdict = outcome.early ? *outcome.early : m_intake.Settle(*outcome.row);
    taken.row = std::move(outcome.row);
    if (m_request.onTaken) m_request.onTaken(index, m_request.paths[index], taken);
    if (taken.verdict == IntakeVerdict::Usable) m_rows.push_back(std::move(taken.row));
}
