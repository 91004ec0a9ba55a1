#include "base/threads/thread_pool_h.h"

#include <exception>
#include <memory>
#include <mutex>

#include "base/system/debug_sink.h"
#include "base/text/code_pages.h"

namespace ShareCode {

struct ThreadPoolHDeleter {
    void operator()(ThreadPoolH* pool) const { delete pool; }
};

namespace {

thread_local const ThreadPoolH* t_workerOfH = nullptr;

std::mutex s_lifeMutex;
std::atomic<ThreadPoolH*> s_instance{nullptr};
std::unique_ptr<ThreadPoolH, ThreadPoolHDeleter> s_owner;

}  // namespace

uint64_t ThreadPoolH::WorkerCountFor(unsigned logicalProcessors) {
    const uint64_t half = logicalProcessors / 2;
    return half <= 2 ? 2 : half;
}

ThreadPoolH* ThreadPoolH::Instance() {
    if (ThreadPoolH* pool = s_instance.load(std::memory_order_acquire)) {
        return pool;
    }
    std::lock_guard lock(s_lifeMutex);
    if (!s_instance.load()) {
        s_owner.reset(new ThreadPoolH());
        s_instance.store(s_owner.get(), std::memory_order_release);
    }
    return s_instance.load();
}

bool ThreadPoolH::Release() {
    std::lock_guard life(s_lifeMutex);
    ThreadPoolH* pool = s_instance.load();
    if (!pool) {
        return true;
    }
    {
        std::lock_guard lock(pool->m_mutex);
        pool->m_running = false;
        pool->m_queue.clear();
        // A worker inside a task (the caller itself, when Release is called
        // from one) cannot be joined now; it ends after its task.
        if (pool->m_busy > 0 || t_workerOfH == pool) {
            pool->m_cv.notify_all();
            return false;
        }
    }
    pool->m_cv.notify_all();
    pool->JoinThreads();
    s_instance.store(nullptr, std::memory_order_release);
    s_owner.reset();
    return true;
}

ThreadPoolH::ThreadPoolH() {
    const uint64_t count = WorkerCountFor(std::thread::hardware_concurrency());
    for (uint64_t i = 0; i < count; ++i) {
        m_threads.emplace_back([this] { Worker(); });
        ++m_threadCount;
    }
}

ThreadPoolH::~ThreadPoolH() {
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_queue.clear();
    }
    m_cv.notify_all();
    JoinThreads();
}

TaskDoneEventPtr ThreadPoolH::AddTask(IThreadMission* task, bool wait) {
    if (!task) {
        return nullptr;
    }
    TaskDoneEventPtr event = wait ? std::make_shared<CTaskDoneEvent>() : nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running) {
            return nullptr;
        }
        m_queue.push_back(Node{task, event});
    }
    m_cv.notify_one();
    return event;
}

void ThreadPoolH::Worker() {
    t_workerOfH = this;
    std::unique_lock lock(m_mutex);
    while (true) {
        // Waiting under the pool mutex with a predicate: a task queued
        // between the test and the wait cannot be missed.
        ++m_waiting;
        m_cv.wait(lock, [this] { return !m_running || !m_queue.empty(); });
        --m_waiting;
        if (!m_running) {
            break;
        }
        Node node = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_busy;
        lock.unlock();
        try {
            node.task->Run();
        } catch (const std::exception& e) {
            DebugOutput(L"ThreadPoolH: a task ended with an exception: " + ExceptionWhat(e) +
                        L"\r\n");
        } catch (...) {
            DebugOutput(L"ThreadPoolH: a task ended with an exception\r\n");
        }
        // Counted out before the event is set, so a caller that has seen the
        // event finds the pool idle in Release.
        lock.lock();
        --m_busy;
        lock.unlock();
        if (node.event) {
            node.event->Set();
        }
        node = Node{};
        lock.lock();
    }
    --m_threadCount;
    t_workerOfH = nullptr;
}

}  // namespace ShareCode
