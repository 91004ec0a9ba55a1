#include "mainui/analysis/analy_file_worker.h"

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

}  // namespace

AnalyFileWorker::AnalyFileWorker(AnalyFileRequest request, std::function<void()> onFinished)
    : m_request(std::move(request)),
      m_onFinished(std::move(onFinished)),
      m_taken(m_request.listedPaths) {
    m_analysis.SetCallBack(this);
    m_thread = std::thread([this] { Run(); });
}

AnalyFileWorker::~AnalyFileWorker() {
    Cancel();
    Join();
}

void AnalyFileWorker::Cancel() {
    m_cancel = true;
    m_analysis.StopCurrent();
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
    for (const std::wstring& path : m_request.paths) {
        AddPath(path);
        ++m_processed;
        SetProgress(0);
        if (m_cancel) break;
    }
    if (m_onFinished) m_onFinished();
}

bool AnalyFileWorker::AcceptsType(const std::wstring& path) const {
    if (m_request.sessionType == kSessionVideo) return IsSupportedInputType(path);
    if (m_request.sessionType == kSessionGif) return Lowered(GetFileExt(path)) == L"gif";
    return false;
}

void AnalyFileWorker::AddPath(const std::wstring& path) {
    // A cancel that came before this path began skips it: a stop only
    // reaches a conversion that runs.
    if (m_cancel) return;
    if (!AcceptsType(path)) {
        m_result.errors.push_back(RejectedTypeText(path));
        return;
    }
    if (m_taken.count(path) != 0) {
        m_result.errors.push_back(DuplicateText(path));
        return;
    }
    ItemFileList::Ptr row = ItemFileList::Create(path, m_request.listMutex, m_request.needSourceDir,
                                                 m_request.services);
    m_analysis.AnalyzeNow(row.get());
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
        const kit::SAutoRefPtr<kit::IBitmap> picture =
            m_request.makeThumbnail(row->Text(ItemFileList::ProbedPath));
        std::unique_lock<std::mutex> lock;
        if (m_request.listMutex) lock = std::unique_lock<std::mutex>(*m_request.listMutex);
        SetRowThumbnail(*row, picture);
    }
    m_taken.insert(path);
    m_result.rows.push_back(std::move(row));
}
