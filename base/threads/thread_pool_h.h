#pragma once

// The second process-wide worker pool: every queued task runs as soon as a
// worker is free (no running limit), and a caller may ask for an event that is
// signalled when its task has run.

#include <atomic>
#include <cstdint>
#include <deque>

#include "base/threads/task_done_event.h"
#include "base/threads/thread_pool.h"

namespace ShareCode {

class ThreadPoolH : public ThreadPoolBase {
public:
    // The pool, created on the first call (and again after a Release that
    // destroyed it).
    static ThreadPoolH* Instance();
    // Stops the pool: refuses new tasks and drops the queued ones without
    // running them or signalling their events. When no task is running the
    // workers are ended, the pool is destroyed and the result is true. When a
    // task is still running (or Release is called from inside a task) the
    // pool stays stopped but alive and the result is false; call again later.
    static bool Release();

    // Queues the task. With `wait` the result is an event that is signalled
    // once, after the task's Run has returned; the caller owns it. Null when
    // the task is null, the pool is stopped, or `wait` is false. The pool
    // never deletes a task.
    TaskDoneEventPtr AddTask(IThreadMission* task, bool wait);

    // Workers for a machine with this many logical processors: half of them,
    // at least 2.
    static uint64_t WorkerCountFor(unsigned logicalProcessors);

    // Tasks that a worker is running now.
    int32_t BusyCount() const { return m_busy.load(); }

private:
    struct Node {
        IThreadMission* task = nullptr;
        TaskDoneEventPtr event;
    };

    ThreadPoolH();
    ~ThreadPoolH();
    friend struct ThreadPoolHDeleter;

    void Worker();

    std::deque<Node> m_queue;  // guarded by m_mutex
    std::atomic<int32_t> m_waiting{0};
    std::atomic<int32_t> m_busy{0};
    std::atomic<bool> m_running{true};
};

}  // namespace ShareCode
