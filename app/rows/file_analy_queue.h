#pragma once

// The analysis front of the file list: runs the analysis of a row on the
// calling thread and lets another thread stop the cache conversion of the
// row being analysed.

#include <deque>
#include <mutex>

class IVoAnalyCallBack;
class ItemFileList;

class FileAnalyQueue {
public:
    FileAnalyQueue() = default;
    FileAnalyQueue(const FileAnalyQueue&) = delete;
    FileAnalyQueue& operator=(const FileAnalyQueue&) = delete;

    // Stores the conversion progress callback (not owned); null is ignored.
    void SetCallBack(IVoAnalyCallBack* callBack);
    // Clears the row's analysed flag and analyses it on this thread.
    void AnalyzeNow(ItemFileList* row);
    // Analyses the row on this thread and reports to it; null does nothing.
    // The row may be deleted when this returns (it was released meanwhile).
    void AnalyzeItem(ItemFileList* row);
    // Stops the cache conversion of the row being analysed, if any.
    void StopCurrent();
    // Takes a waiting row out, marking it analysed; false when it is not waiting.
    bool Remove(ItemFileList* row);
    // Marks every waiting row analysed and forgets them.
    void Clear();

private:
    void RunAnalysis(ItemFileList* row, bool clearAnalysed);

    // Rows waiting for an analysis of their own; AnalyzeNow never adds to it.
    std::deque<ItemFileList*> pending_;
    std::mutex mutex_;  // pending rows, current row, callback
    IVoAnalyCallBack* callBack_ = nullptr;
    ItemFileList* current_ = nullptr;
};
