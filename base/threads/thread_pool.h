#pragma once

// The process-wide mission pool that runs the compression jobs: a fixed set of
// worker threads taking missions first-in first-out, with a limit on how many
// run at the same time.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "base/threads/ring_queue.h"

namespace ShareCode {

// A job for the pool. The pool never deletes a mission: its creator does.
class IThreadMission {
public:
    virtual ~IThreadMission() = default;
    virtual void Run() = 0;
    // Called once by ThreadPoolF::Release, on the releasing thread, for a
    // mission taken off the queue without being run, so that its owner can
    // dispose of it.
    virtual void OnDropped() {}
};

// Shared state of the program's thread pools.
class ThreadPoolBase {
public:
    ThreadPoolBase(const ThreadPoolBase&) = delete;
    ThreadPoolBase& operator=(const ThreadPoolBase&) = delete;

    uint64_t ThreadCount() const { return m_threadCount.load(); }

protected:
    ThreadPoolBase() = default;
    ~ThreadPoolBase() = default;

    // Joins the workers in start order.
    void JoinThreads();
    // Joins the workers once every one has ended within `limit`; otherwise
    // lets every one go (an ended one is not held by that) and gives the
    // number still running. Workers call WorkerEnded as their last act.
    size_t JoinThreadsWithin(std::chrono::milliseconds limit);
    void WorkerEnded();
    // True on one of this pool's worker threads.
    bool IsWorkerThread() const;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<uint64_t> m_threadCount{0};
    std::vector<std::thread> m_threads;
    std::condition_variable m_workerEnded;
    size_t m_liveWorkers = 0;  // under m_mutex
    bool m_letGo = false;      // under m_mutex: ending workers are counted as held
};

class ThreadPoolF : public ThreadPoolBase {
public:
    // The pool, created on the first call (and again after Release).
    static ThreadPoolF* Instance();
    // Stops the pool: refuses new missions, drops the queued ones (each gets
    // IThreadMission::OnDropped), waits for the running ones and ends every
    // worker, then destroys the pool. False only when called from inside a
    // mission, which the pool cannot wait for.
    static bool Release();
    // As Release, but waits at most `limit` for the running missions: a
    // mission that a file system holds (a share that stopped answering) keeps
    // its worker, which is let go and counted until it ends (HeldWorkers);
    // the pool object then stays for it. Gives the number let go.
    static size_t ReleaseWithin(std::chrono::milliseconds limit);
    // Workers let go by ReleaseWithin that have not ended yet.
    static size_t HeldWorkers();

    // Queues a mission; null, or any mission once Release has begun, is
    // ignored. Callable from any thread, also from inside a mission.
    // `flag` has no effect. Always 0.
    int AddTask(IThreadMission* mission, bool flag = false);
    // From now on at most `count` missions run at the same time; 0 or less
    // holds every mission in the queue.
    void SetMaxRunning(int32_t count);

    // Workers for a machine with this many logical processors: half of them,
    // at least 3.
    static uint64_t WorkerCountFor(unsigned logicalProcessors);

private:
    ThreadPoolF();
    ~ThreadPoolF();
    friend struct ThreadPoolFDeleter;

    void StartThreads(uint64_t count);
    void Worker();
    // Ends the workers, waiting at most `limit` (none: for ever); gives the
    // number let go.
    size_t Stop(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

    std::atomic<bool> m_running{true};
    std::atomic<int32_t> m_maxRunning{0};
    std::atomic<int32_t> m_runningCount{0};
    RingQueue m_queue;
};

}  // namespace ShareCode
