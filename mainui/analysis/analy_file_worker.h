#pragma once

// The add dialog's worker: turns a batch of paths into analysed rows by the
// program's one intake rule (app/intake/file_intake.h). A bounded set of
// threads screens the paths, analyses them (a download cache is converted
// first, one conversion at a time) and cuts the thumbnails of the usable
// ones, several paths at once. Results are settled strictly in path order,
// by whichever thread completes the next one, so the counter, the order of
// the rows and the check against the paths already listed and those
// accepted before are those of one path after another. It
// builds results only: the rows stay out of the file list until the caller
// commits them, with their settings, on the UI thread. It touches no window.
//
// Counters are atomics read by the UI thread while the worker runs; the
// result is taken once the worker has been joined.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/intake/file_intake.h"
#include "app/rows/file_analy_queue.h"
#include "app/rows/item_file_list.h"
#include "engine/media_info.h"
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
    // The paths came from outside the window (the command line, a later
    // copy): a file another page takes is told to go there.
    bool tellOtherPage = false;
    // The thumbnail of a usable row from its probed path; empty: none.
    // Called on several threads at once.
    std::function<kit::SAutoRefPtr<kit::IBitmap>(const std::wstring& probedPath)> makeThumbnail;
    // Paths analysed at once; 0: one per core, at most kMaxThreads.
    size_t threads = 0;
    static constexpr size_t kMaxThreads = 8;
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
    // Starts the work. `onFinished` is its last act (on the worker's own
    // thread, once every analysing thread has ended).
    AnalyFileWorker(AnalyFileRequest request, std::function<void()> onFinished);
    // Cancels and joins.
    ~AnalyFileWorker();
    AnalyFileWorker(const AnalyFileWorker&) = delete;
    AnalyFileWorker& operator=(const AnalyFileWorker&) = delete;

    // The path being done (the first whose result is not taken yet) ends
    // and is still taken, unless its cache conversion is stopped (that row
    // is dropped without a message); the paths after it are dropped, those
    // running end soon and the rest are never begun. Any thread.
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

    // A cache conversion's progress, on an analysing thread.
    void OnProgress(int current, int total) override;

private:
    // What became of one path on an analysing thread.
    struct Outcome {
        std::optional<IntakeVerdict> early;  // turned away before the analysis
        ItemFileList::Ptr row;               // analysed; null when a cancel skipped it
        kit::SAutoRefPtr<kit::IBitmap> thumbnail;
        bool done = false;
    };

    void Run();
    // One analysing thread: takes the next path until none is left.
    void Analyse(FileAnalyQueue& analysis);
    Outcome AnalysePath(const std::wstring& path, FileAnalyQueue& analysis);
    // Takes the results that are complete in path order; under m_mutex.
    void TakeInOrder();
    void Take(size_t index);
    void SetProgress(int filePercent);

    AnalyFileRequest m_request;
    std::function<void()> m_onFinished;
    // One analysis front per analysing thread, so a cancel reaches each.
    std::vector<std::unique_ptr<FileAnalyQueue>> m_analyses;
    std::mutex m_cacheConversion;     // one download cache converted at a time
    std::mutex m_mutex;               // everything below up to the atomics
    FileIntake m_intake;              // listed, or accepted in this batch
    std::vector<Outcome> m_outcomes;  // one per path
    size_t m_handedOut = 0;           // paths given to analysing threads
    size_t m_nextToTake = 0;          // the path being done, as the counter shows it
    size_t m_lastToTake = SIZE_MAX;   // after a cancel: the path that was being done
    AnalyFileResult m_result;
    std::atomic<int> m_processed{0};
    std::atomic<int> m_percent{0};
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;  // last: starts once everything above exists
};
