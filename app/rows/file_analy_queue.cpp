/*
 * Runs a row's analysis on the calling thread and records the row as current meanwhile, so
 * StopCurrent on another thread can stop its cache conversion; Remove and Clear drop waiting rows
 * by marking them analysed. The mutex is never held while the analysis itself runs.
 */
#include "app/rows/file_analy_queue.h"

#include <algorithm>

#include "app/rows/item_file_list.h"

void FileAnalyQueue::SetCallBack(IVoAnalyCallBack* callBack) {
    if (callBack == nullptr) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    callBack_ = callBack;
}

void FileAnalyQueue::AnalyzeNow(ItemFileList* row) {
    RunAnalysis(row, true);
}

void FileAnalyQueue::AnalyzeItem(ItemFileList* row) {
    RunAnalysis(row, false);
}

void FileAnalyQueue::RunAnalysis(ItemFileList* row, bool clearAnalysed) {
    if (row == nullptr) return;
    // From here on Release leaves the deletion to OnAnalyResult.
    row->BeginAnalysis(clearAnalysed);

    ItemAnalyzer& analyzer = row->Analyzer();
    analyzer.CreateConverter();
    IVoAnalyCallBack* callBack = nullptr;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        callBack = callBack_;
    }
    if (callBack != nullptr) analyzer.SetConvertCallBack(callBack);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        current_ = row;
    }
    const int code = analyzer.Analyze(row->Text(ItemFileList::SourcePath));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Cleared before OnAnalyResult, which may delete a released row, so StopCurrent never
        // reaches a freed row.
        current_ = nullptr;
    }
    row->OnAnalyResult(code);
}

void FileAnalyQueue::StopCurrent() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != nullptr) current_->Analyzer().StopConvert();
}

bool FileAnalyQueue::Remove(ItemFileList* row) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find(pending_.begin(), pending_.end(), row);
    if (found == pending_.end()) return false;
    // Waiters kept by WhenAnalysed run here with this queue's mutex held, so they must not call
    // back into the queue.
    row->MarkAnalysed();
    pending_.erase(found);
    return true;
}

void FileAnalyQueue::Clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (ItemFileList* row : pending_) row->MarkAnalysed();
    pending_.clear();
}
