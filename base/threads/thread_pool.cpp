#include "base/threads/thread_pool.h"

#include <memory>
#include <vector>

#include "base/threads/held_thread_count.h"

namespace ShareCode {

namespace {

thread_local const ThreadPoolBase* t_workerOf = nullptr;

constexpr int64_t kInitialCapacity = 7;

// Made before the first pool's workers can be let go, so that an ordinary
// exit waits for them.
HeldThreadCount& HeldPoolWorkers() {
    static HeldThreadCount count;
    return count;
}

}  // namespace

struct ThreadPoolFDeleter {
    void operator()(ThreadPoolF* pool) const { delete pool; }
};

namespace {

// Creation and release are serialised; workers of a releasing pool still see
// it through Instance() until every one of them has ended.
std::mutex s_lifeMutex;
std::atomic<ThreadPoolF*> s_instance{nullptr};
std::unique_ptr<ThreadPoolF, ThreadPoolFDeleter> s_owner;

}  // namespace

void ThreadPoolBase::JoinThreads() {
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_threads.clear();
}

size_t ThreadPoolBase::JoinThreadsWithin(std::chrono::milliseconds limit) {
    HeldThreadCount& held = HeldPoolWorkers();
    size_t letGo = 0;
    {
        std::unique_lock lock(m_mutex);
        const auto ended = [this] { return m_liveWorkers == 0; };
        if (limit == std::chrono::milliseconds::max()) {
            m_workerEnded.wait(lock, ended);
        } else if (!m_workerEnded.wait_for(lock, limit, ended)) {
            letGo = m_liveWorkers;
            m_letGo = true;
            for (size_t i = 0; i < letGo; ++i) held.Add();
        }
    }
    if (letGo == 0) {
        JoinThreads();
        return 0;
    }
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) thread.detach();
    }
    m_threads.clear();
    return letGo;
}

void ThreadPoolBase::WorkerEnded() {
    bool counted = false;
    {
        const std::lock_guard lock(m_mutex);
        --m_liveWorkers;
        counted = m_letGo;
        m_workerEnded.notify_all();
    }
    // Nothing of the pool is touched after this.
    if (counted) HeldPoolWorkers().Done();
}

bool ThreadPoolBase::IsWorkerThread() const {
    return t_workerOf == this;
}

uint64_t ThreadPoolF::WorkerCountFor(unsigned logicalProcessors) {
    const uint64_t half = logicalProcessors / 2;
    return half <= 3 ? 3 : half;
}

ThreadPoolF* ThreadPoolF::Instance() {
    if (ThreadPoolF* pool = s_instance.load(std::memory_order_acquire)) {
        return pool;
    }
    std::lock_guard lock(s_lifeMutex);
    if (!s_instance.load()) {
        s_owner.reset(new ThreadPoolF());
        s_instance.store(s_owner.get(), std::memory_order_release);
    }
    return s_instance.load();
}

bool ThreadPoolF::Release() {
    // A worker cannot wait for itself; checked before the lock, which a
    // releasing thread holds while it waits for the workers.
    if (ThreadPoolF* current = s_instance.load(); current && current->IsWorkerThread()) {
        return false;
    }
    std::lock_guard lock(s_lifeMutex);
    ThreadPoolF* pool = s_instance.load();
    if (!pool) {
        return true;
    }
    pool->Stop();
    s_instance.store(nullptr, std::memory_order_release);
    s_owner.reset();
    return true;
}

size_t ThreadPoolF::ReleaseWithin(std::chrono::milliseconds limit) {
    if (ThreadPoolF* current = s_instance.load(); current && current->IsWorkerThread()) {
        return 0;
    }
    std::lock_guard lock(s_lifeMutex);
    ThreadPoolF* pool = s_instance.load();
    if (!pool) {
        return 0;
    }
    const size_t letGo = pool->Stop(limit);
    s_instance.store(nullptr, std::memory_order_release);
    if (letGo > 0) {
        // Its held workers still use it: it stays for them, never destroyed
        // (its destructor would join them) and kept where it can be found.
        static auto* const kept = new std::vector<ThreadPoolF*>();
        kept->push_back(s_owner.release());
    } else {
        s_owner.reset();
    }
    return letGo;
}

size_t ThreadPoolF::HeldWorkers() {
    return HeldPoolWorkers().Running();
}

ThreadPoolF::ThreadPoolF() {
    const uint64_t count = WorkerCountFor(std::thread::hardware_concurrency());
    m_queue.Resize(kInitialCapacity);
    m_maxRunning = static_cast<int32_t>(count);
    m_runningCount = 0;
    StartThreads(count);
}

ThreadPoolF::~ThreadPoolF() {
    Stop();
}

void ThreadPoolF::StartThreads(uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        {
            const std::lock_guard lock(m_mutex);
            ++m_liveWorkers;
        }
        m_threads.emplace_back([this] {
            Worker();
            WorkerEnded();
        });
        ++m_threadCount;
    }
}

int ThreadPoolF::AddTask(IThreadMission* mission, bool /*flag*/) {
    if (!mission) {
        return 0;
    }
    {
        // Under the pool mutex so that Release cannot drain the queue between
        // the running test and the push.
        std::lock_guard lock(m_mutex);
        if (!m_running) {
            return 0;
        }
        m_queue.Push(mission);
    }
    m_cv.notify_one();
    return 0;
}

void ThreadPoolF::SetMaxRunning(int32_t count) {
    {
        std::lock_guard lock(m_mutex);
        m_maxRunning = count;
    }
    m_cv.notify_all();
}

void ThreadPoolF::Worker() {
    t_workerOf = this;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_cv.wait(lock, [this] {
            return !m_running || (!m_queue.IsEmpty() && m_runningCount < m_maxRunning);
        });
        if (!m_running) {
            break;
        }
        IThreadMission* mission = m_queue.Pop();
        if (!mission) {
            continue;
        }
        ++m_runningCount;
        lock.unlock();
        mission->Run();
        lock.lock();
        --m_runningCount;
    }
    t_workerOf = nullptr;
}

size_t ThreadPoolF::Stop(std::chrono::milliseconds limit) {
    std::vector<IThreadMission*> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running && m_threads.empty()) {
            return 0;
        }
        m_running = false;
        while (IThreadMission* mission = m_queue.Pop()) {
            dropped.push_back(mission);
        }
    }
    m_cv.notify_all();
    for (IThreadMission* mission : dropped) {
        mission->OnDropped();
    }
    return JoinThreadsWithin(limit);
}

}  // namespace ShareCode
