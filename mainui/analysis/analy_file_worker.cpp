#include "mainui/analysis/analy_file_worker.h"

#include <algorithm>
#include <utility>

#include "mainui/analysis/analy_texts.h"
#include "mainui/analysis/row_thumbnail.h"

namespace {

IntakeRules RulesOf(const AnalyFileRequest& request) {
    return IntakeRules{request.sessionType, request.listedPaths, request.listMutex,
                       request.needSourceDir, request.services};
}

size_t AnalysingThreads(size_t asked, size_t paths) {
    size_t threads = asked;
    if (threads == 0) {
        threads =
            std::min<size_t>(std::thread::hardware_concurrency(), AnalyFileRequest::kMaxThreads);
    }
    return std::max<size_t>(1, std::min(threads, paths));
}

}  // namespace

AnalyFileWorker::AnalyFileWorker(AnalyFileRequest request, std::function<void()> onFinished)
    : m_request(std::move(request)),
      m_onFinished(std::move(onFinished)),
      m_intake(RulesOf(m_request)),
      m_outcomes(m_request.paths.size()) {
    const size_t threads = AnalysingThreads(m_request.threads, m_request.paths.size());
    for (size_t i = 0; i < threads; ++i) {
        m_analyses.push_back(std::make_unique<FileAnalyQueue>());
        m_analyses.back()->SetCallBack(this);
    }
    m_thread = std::thread([this] { Run(); });
}

AnalyFileWorker::~AnalyFileWorker() {
    Cancel();
    Join();
}

void AnalyFileWorker::Cancel() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_cancel) m_lastToTake = m_nextToTake;
        m_cancel = true;
    }
    for (const std::unique_ptr<FileAnalyQueue>& analysis : m_analyses) analysis->StopCurrent();
}

void AnalyFileWorker::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void AnalyFileWorker::OnProgress(int current, int total) {
    SetProgress(AnalyFilePercent(current, total));
}

void AnalyFileWorker::SetProgress(int filePercent) {
    m_percent = AnalyPercent(filePercent, m_processed.load(), Count());
}

void AnalyFileWorker::Run() {
    std::vector<std::thread> threads;
    threads.reserve(m_analyses.size());
    for (const std::unique_ptr<FileAnalyQueue>& analysis : m_analyses) {
        threads.emplace_back([this, queue = analysis.get()] { Analyse(*queue); });
    }
    for (std::thread& thread : threads) thread.join();
    // Rows analysed past a cancel are let go before the end is told.
    m_outcomes.clear();
    if (m_onFinished) m_onFinished();
}

void AnalyFileWorker::Analyse(FileAnalyQueue& analysis) {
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

AnalyFileWorker::Outcome AnalyFileWorker::AnalysePath(const std::wstring& path,
                                                      FileAnalyQueue& analysis) {
    Outcome outcome;
    outcome.done = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // An earlier copy still being analysed is settled when it is taken.
        outcome.early = m_intake.Screen(path);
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
    if (m_request.makeThumbnail && outcome.row->AnalyResult() == ItemFileList::ITEM_USABLE) {
        outcome.thumbnail = m_request.makeThumbnail(outcome.row->Text(ItemFileList::ProbedPath));
    }
    return outcome;
}

void AnalyFileWorker::TakeInOrder() {
    while (m_nextToTake < Count() && m_nextToTake <= m_lastToTake &&
           m_outcomes[m_nextToTake].done) {
        Take(m_nextToTake);
        ++m_nextToTake;
        ++m_processed;
        SetProgress(0);
    }
}

void AnalyFileWorker::Take(size_t index) {
    const std::wstring& path = m_request.paths[index];
    Outcome outcome = std::move(m_outcomes[index]);
    const ItemFileList::Ptr& row = outcome.row;
    // A cancel skipped its conversion: no message.
    if (!outcome.early && !row) return;
    switch (outcome.early ? *outcome.early : m_intake.Settle(*row)) {
        case IntakeVerdict::Usable:
            break;
        case IntakeVerdict::Missing:
            m_result.errors.push_back(MissingText(path));
            return;
        case IntakeVerdict::TooLong:
            m_result.errors.push_back(TooLongText(path));
            return;
        case IntakeVerdict::WrongType:
            m_result.errors.push_back(RejectedTypeText(path));
            return;
        case IntakeVerdict::Duplicate:
            m_result.errors.push_back(DuplicateText(path));
            return;
        case IntakeVerdict::Unusable:
            m_result.errors.push_back(UnusableReason(*row) + L"\n" + path);
            return;
        case IntakeVerdict::Dropped:  // a cache conversion failed or was stopped: no message
            return;
    }
    if (m_request.makeThumbnail) {
        std::unique_lock<std::mutex> lock;
        if (m_request.listMutex) lock = std::unique_lock<std::mutex>(*m_request.listMutex);
        SetRowThumbnail(*row, outcome.thumbnail);
    }
    m_result.rows.push_back(std::move(outcome.row));
}
