#pragma once

// The add dialog's worker: turns a batch of paths into analysed rows on a
// thread of its own, one path after another. Each path is filtered by the
// session, checked against the paths already listed and those accepted
// before it, analysed (a download cache is converted first), and given a
// thumbnail when it is usable. It builds results only: the rows stay out of
// the file list until the caller commits them, with their settings, on the
// UI thread. It touches no window.
//
// Counters are atomics read by the UI thread while the worker runs; the
// result is taken once the worker has been joined.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/rows/file_analy_queue.h"
#include "app/rows/item_file_list.h"
#include "engine/cache_import/vo_video_analy.h"
#include "kit/gfx/bitmap.h"

// Values in.
struct AnalyFileRequest {
    std::vector<std::wstring> paths;
    int32_t sessionType = 1;  // 1 video, 2 GIF; anything else takes nothing
    // Source paths of the rows listed now (exact, case-sensitive).
    std::set<std::wstring> listedPaths;
    // The file list's mutex, handed to every new row; may be null.
    std::mutex* listMutex = nullptr;
    bool needSourceDir = false;
    AnalyServices services = AnalyServices::Engine();
    // The thumbnail of a usable row from its probed path; empty: none.
    std::function<kit::SAutoRefPtr<kit::IBitmap>(const std::wstring& probedPath)> makeThumbnail;
};

// Results out.
struct AnalyFileResult {
    // The usable rows, in path order, thumbnails set.
    std::vector<ItemFileList::Ptr> rows;
    // One "reason\npath" per path turned away, in path order.
    std::vector<std::wstring> errors;
};

class AnalyFileWorker final : public IVoAnalyCallBack {
public:
    // Starts the thread. `onFinished` is its last act (on the worker thread).
    AnalyFileWorker(AnalyFileRequest request, std::function<void()> onFinished);
    // Cancels and joins.
    ~AnalyFileWorker();
    AnalyFileWorker(const AnalyFileWorker&) = delete;
    AnalyFileWorker& operator=(const AnalyFileWorker&) = delete;

    // The path being done ends (a cache conversion is stopped and that row
    // dropped without a message); the rest are skipped. Any thread.
    void Cancel();
    // Waits for the thread; once is enough, more do nothing. Not from the
    // worker thread.
    void Join();

    size_t Count() const { return m_request.paths.size(); }
    const std::wstring& PathAt(size_t i) const { return m_request.paths[i]; }
    int Processed() const { return m_processed.load(); }
    int Percent() const { return m_percent.load(); }

    // The results; only after Join.
    AnalyFileResult TakeResult() { return std::move(m_result); }

    // A cache conversion's progress, on the worker thread.
    void OnProgress(int current, int total) override;

private:
    void Run();
    void AddPath(const std::wstring& path);
    bool AcceptsType(const std::wstring& path) const;
    void SetProgress(int filePercent);

    AnalyFileRequest m_request;
    std::function<void()> m_onFinished;
    FileAnalyQueue m_analysis;
    std::set<std::wstring> m_taken;  // listed, or accepted in this batch
    AnalyFileResult m_result;
    std::atomic<int> m_processed{0};
    std::atomic<int> m_percent{0};
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;  // last: starts once everything above exists
};
