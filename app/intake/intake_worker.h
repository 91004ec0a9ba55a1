#pragma once

// IntakeWorker: takes a batch of paths by the intake's one rule
// (file_intake.h) on a bounded set of threads, for the add dialog and the
// headless driver alike. The threads screen the paths and analyse them (a
// download cache is converted first, one conversion at a time), several
// paths at once. Results are settled strictly in path order, by whichever
// thread completes the next one, so the counter, the order of the rows and
// the check against the paths listed and those taken before are those of
// one path after another. It builds results only: the rows stay out of any
// list until the caller commits them. The threads probe under the
// allocator's between-jobs setting (app/jobs/job_memory.h), which the worker
// takes when no job runs. A stop asked for through the request's token
// cancels the worker as Cancel does.
//
//   IntakeRequest request{paths, rules};
//   request.onTaken = [](size_t, const std::wstring& path, const IntakeOutcome& out) { ... };
//   IntakeWorker worker(std::move(request), nullptr);
//   worker.Join();
//   std::vector<ItemFileList::Ptr> rows = worker.TakeRows();
//
// Counters are atomics any thread may read while the worker runs; the rows
// are taken once the worker has been joined.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/intake/file_intake.h"
#include "app/rows/file_analy_queue.h"
#include "app/rows/item_file_list.h"
#include "engine/media_info.h"

// The share of a file's own progress that `current` of `total` is, 0..100;
// 0 for a total of 0 or less.
int AnalyFilePercent(int current, int total);
// filePercent / count + processed * 100 / count, integer divisions; 0 for no
// paths. 4 paths, the third at 50 % -> 62.
int AnalyPercent(int filePercent, int processed, size_t count);

struct IntakeRequest {
    std::vector<std::wstring> paths;
    IntakeRules rules;
    // A usable row just analysed, on an analysing thread (several at once);
    // empty: nothing.
    std::function<void(ItemFileList& row)> onUsable;
    // Every path's outcome in path order, under the worker's lock; a usable
    // one is taken after it. Empty: nothing.
    std::function<void(size_t index, const std::wstring& path, const IntakeOutcome& outcome)>
        onTaken;
    // A stop here cancels the worker as Cancel does, from any thread but
    // inside onTaken (which runs under the worker's lock); none: only Cancel.
    std::stop_token stop;
    // Paths analysed at once; 0: one per core, at most kMaxThreads.
    size_t threads = 0;
    static constexpr size_t kMaxThreads = 8;
};

class IntakeWorker final : public IVoAnalyCallBack {
public:
    // Starts the work. `onFinished` is its last act (on the worker's own
    // thread, once every analysing thread has ended); may be empty.
    IntakeWorker(IntakeRequest request, std::function<void()> onFinished);
    // Cancels and joins.
    ~IntakeWorker();
    IntakeWorker(const IntakeWorker&) = delete;
    IntakeWorker& operator=(const IntakeWorker&) = delete;

    // The path being done (the first whose result is not taken yet) ends
    // and is still taken, unless its cache conversion is stopped (that row
    // is dropped without a word); the paths after it are dropped, those
    // running end soon and the rest are never begun. Any thread.
    void Cancel();
    // Waits for the thread; once is enough, more do nothing. Not from the
    // worker thread.
    void Join();
    // Waits at most `limit` for the work to end (its onFinished done); true
    // once it has, and Join then returns at once.
    bool WaitEnd(std::chrono::milliseconds limit);
    // A path a share that stopped answering holds keeps the worker for ever:
    // unless the work has ended, its thread is let go and counted (Held)
    // until it ends, and true. The object must then outlive the thread: the
    // caller never destroys it. Call after Cancel.
    bool LetGoUnlessEnded();
    // Workers let go whose thread has not ended yet.
    static size_t Held();

    size_t Count() const { return m_request.paths.size(); }
    const std::wstring& PathAt(size_t i) const { return m_request.paths[i]; }
    int Processed() const { return m_processed.load(); }
    int Percent() const { return m_percent.load(); }

    // The usable rows in path order; only after Join, or after a let-go
    // (the rows settled by then).
    std::vector<ItemFileList::Ptr> TakeRows();

    // A cache conversion's progress, on an analysing thread.
    void OnProgress(int current, int total) override;

private:
    // What became of one path on an analysing thread.
    struct Outcome {
        std::optional<IntakeVerdict> early;  // turned away before the analysis
        ItemFileList::Ptr row;               // analysed; null when a cancel skipped it
        bool done = false;
    };

    struct CancelOnStop {
        IntakeWorker* worker;
        void operator()() const { worker->Cancel(); }
    };

    void Run();
    // One analysing thread: takes the next path until none is left.
    void Analyse(FileAnalyQueue& analysis);
    Outcome AnalysePath(const std::wstring& path, FileAnalyQueue& analysis);
    // Takes the results that are complete in path order; under m_mutex.
    void TakeInOrder();
    void Take(size_t index);
    void SetProgress(int filePercent);

    IntakeRequest m_request;
    std::function<void()> m_onFinished;
    // One analysis front per analysing thread, so a cancel reaches each.
    std::vector<std::unique_ptr<FileAnalyQueue>> m_analyses;
    std::mutex m_cacheConversion;     // one download cache converted at a time
    std::mutex m_mutex;               // everything below up to the atomics
    FileIntake m_intake;              // listed, or accepted in this batch
    std::vector<Outcome> m_outcomes;  // one per path
    size_t m_handedOut = 0;           // paths given to analysing threads
    size_t m_nextToTake = 0;          // the path being done, as a counter shows it
    size_t m_lastToTake = SIZE_MAX;   // after a cancel: the path that was being done
    std::vector<ItemFileList::Ptr> m_rows;
    bool m_ended = false;  // onFinished done
    bool m_letGo = false;  // counted as held until the thread ends
    std::condition_variable m_endedChanged;
    std::atomic<int> m_processed{0};
    std::atomic<int> m_percent{0};
    std::atomic<bool> m_cancel{false};
    // Made once the analyses exist; goes before them.
    std::optional<std::stop_callback<CancelOnStop>> m_onStop;
    std::thread m_thread;  // last: starts once everything above exists
};
