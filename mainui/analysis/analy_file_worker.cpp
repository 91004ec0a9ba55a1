#include "mainui/analysis/analy_file_worker.h"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "app/formats/supported_formats.h"
#include "app/output/path_pieces.h"
#include "mainui/analysis/analy_texts.h"
#include "mainui/analysis/row_thumbnail.h"

namespace {

constexpr int32_t kSessionVideo = 1;
constexpr int32_t kSessionGif = 2;

std::wstring Lowered(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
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
      m_outcomes(m_request.paths.size()),
      m_taken(m_request.listedPaths) {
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

bool AnalyFileWorker::AcceptsType(const std::wstring& path) const {
    if (m_request.sessionType == kSessionVideo) return IsSupportedInputType(path);
    if (m_request.sessionType == kSessionGif) return Lowered(GetFileExt(path)) == L"gif";
    return false;
}

AnalyFileWorker::Outcome AnalyFileWorker::AnalysePath(const std::wstring& path,
                                                      FileAnalyQueue& analysis) {
    Outcome outcome;
    outcome.done = true;
    if (!AcceptsType(path)) {
        outcome.kind = Outcome::Kind::WrongType;
        return outcome;
    }
    if (m_request.listedPaths.count(path) != 0 || TakenAlready(path)) {
        outcome.kind = Outcome::Kind::Listed;
        return outcome;
    }
    outcome.row = ItemFileList::Create(path, m_request.listMutex, m_request.needSourceDir,
                                       m_request.services);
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

bool AnalyFileWorker::TakenAlready(const std::wstring& path) {
    // An earlier copy still being analysed is settled when it is taken.
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_taken.count(path) != 0;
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
    if (outcome.kind == Outcome::Kind::WrongType) {
        m_result.errors.push_back(RejectedTypeText(path));
        return;
    }
    // Listed, or the same path accepted earlier in this batch.
    if (outcome.kind == Outcome::Kind::Listed || m_taken.count(path) != 0) {
        m_result.errors.push_back(DuplicateText(path));
        return;
    }
    ItemFileList::Ptr row = std::move(outcome.row);
    if (!row) return;  // a cancel skipped its conversion: no message
    switch (row->AnalyResult()) {
        case ItemFileList::ITEM_USABLE:
            break;
        case ItemFileList::ITEM_UNUSABLE:
            m_result.errors.push_back(UnusableReason(*row) + L"\n" + path);
            return;
        default:  // a cache conversion failed or was stopped: no message
            return;
    }
    if (m_request.makeThumbnail) {
        std::unique_lock<std::mutex> lock;
        if (m_request.listMutex) lock = std::unique_lock<std::mutex>(*m_request.listMutex);
        SetRowThumbnail(*row, outcome.thumbnail);
    }
    m_taken.insert(path);
    m_result.rows.push_back(std::move(row));
}
