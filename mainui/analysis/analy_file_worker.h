#pragma once

// The add dialog's worker: turns a batch of paths into analysed rows on the
// intake's worker (app/intake/intake_worker.h: several paths analysed at
// once, results settled in path order), cuts the thumbnails of the usable
// ones on its analysing threads and words the reason for every path turned
// away. It builds results only: the rows stay out of the file list until
// the caller commits them, with their settings, on the UI thread. It
// touches no window.
//
// Counters are atomics read by the UI thread while the worker runs; the
// result is taken once the worker has ended, or when a share that stopped
// answering holds it and it is let go (LetGo).

#include <atomic>
#include <chrono>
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
#include "app/intake/intake_worker.h"
#include "app/rows/item_file_list.h"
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
    static constexpr size_t kMaxThreads = IntakeRequest::kMaxThreads;
};

// Results out.
struct AnalyFileResult {
    // The usable rows, in path order, thumbnails set.
    std::vector<ItemFileList::Ptr> rows;
    // One "reason\npath" per path turned away, in path order.
    std::vector<std::wstring> errors;
};

class AnalyFileWorker {
public:
    // Starts the work. `onFinished` is its last act (on the worker's own
    // thread, once every analysing thread has ended).
    AnalyFileWorker(AnalyFileRequest request, std::function<void()> onFinished);
    AnalyFileWorker(const AnalyFileWorker&) = delete;
    AnalyFileWorker& operator=(const AnalyFileWorker&) = delete;

    // The path being done (the first whose result is not taken yet) ends
    // and is still taken, unless its cache conversion is stopped (that row
    // is dropped without a message); the paths after it are dropped, those
    // running end soon and the rest are never begun. Any thread.
    void Cancel() { m_intake->Cancel(); }
    // Waits for the thread; once is enough, more do nothing. Not from the
    // worker thread.
    void Join() { m_intake->Join(); }
    // Waits at most `limit` for the work to end; true once it has.
    bool WaitEnd(std::chrono::milliseconds limit) { return m_intake->WaitEnd(limit); }
    // Takes what was settled (after a Cancel) and, unless the work has
    // ended, lets the worker go: held inside a file system, it is counted
    // (IntakeWorker::Held) and outlives its owner; it is never freed.
    static AnalyFileResult LetGo(std::unique_ptr<AnalyFileWorker> worker);

    size_t Count() const { return m_intake->Count(); }
    const std::wstring& PathAt(size_t i) const { return m_intake->PathAt(i); }
    int Processed() const { return m_intake->Processed(); }
    int Percent() const { return m_intake->Percent(); }

    // The results; only after Join.
    AnalyFileResult TakeResult();

private:
    // Declared before the intake, whose threads write it until it ends.
    std::mutex m_errorsMutex;
    std::vector<std::wstring> m_errors;      // under m_errorsMutex
    std::unique_ptr<IntakeWorker> m_intake;  // cancelled and joined first when this goes
};
