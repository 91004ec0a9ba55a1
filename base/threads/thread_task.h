#pragma once

// One thread that runs one callable returning a value, with the callable's
// future, optional stop flags that are written at start (false) and at stop
// (true), and a join that is safe to call from the thread itself: it never
// ends in std::terminate.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace ShareCode {

namespace thread_task_detail {

// The thread id written as decimal text and read back as a number.
uint64_t ThreadIdNumber(const std::thread::id& id);
uint64_t CurrentThreadIdNumber();
// Diagnostic line for a join asked of a thread by itself.
void ReportSelfJoin();

}  // namespace thread_task_detail

template <typename R>
class threadtask {
public:
    using Callable = std::function<R()>;

    threadtask() = default;
    explicit threadtask(Callable callable) { store(std::move(callable)); }
    // Stops (flags set, thread joined). Destroyed by its own thread, the
    // thread is detached instead and keeps what it runs alive until it ends.
    ~threadtask() { stop(); }
    threadtask(const threadtask&) = delete;
    threadtask& operator=(const threadtask&) = delete;

    // Resets (the previous thread joined, the future dropped, both stop-flag
    // pointers cleared), then stores the callable. Set stop flags afterwards.
    void assign(Callable callable) {
        reset();
        store(std::move(callable));
    }
    void set_stop_flag(bool* flag) { m_stopFlag = flag; }
    void set_stop_flag(std::atomic<bool>* flag) { m_atomicStopFlag = flag; }

    // 1 when the task is still running (nothing new is started) or a thread
    // was started; 0 without a callable or when the callable has already been
    // started (assign a new one first). Writes false into the stop flags
    // before the thread starts. Throws std::runtime_error
    // "threadtask<bool>::start" when no thread can be started.
    int start() {
        if (wait(0)) {
            return 1;
        }
        if (!m_task || m_started) {
            return 0;
        }
        join();
        writeStopFlags(false);
        std::shared_ptr<std::packaged_task<R()>> task = m_task;
        try {
            // The thread holds its own reference to the task, so dropping or
            // destroying this object never frees the callable it is running.
            m_thread = std::thread([task] { (*task)(); });
        } catch (const std::system_error&) {
            throw std::runtime_error("threadtask<bool>::start");
        }
        if (!m_thread.joinable()) {
            throw std::runtime_error("threadtask<bool>::start");
        }
        m_threadId = thread_task_detail::ThreadIdNumber(m_thread.get_id());
        m_started = true;
        return 1;
    }

    // False when no thread was started or there is no result to wait for;
    // otherwise waits up to the time and answers whether the result is still
    // not ready. wait(0) tells whether the task is still running.
    bool wait(uint32_t milliseconds) const {
        if (m_threadId == 0 || !m_future.valid()) {
            return false;
        }
        return m_future.wait_for(std::chrono::milliseconds(milliseconds)) !=
               std::future_status::ready;
    }

    // Joins the thread. From the thread itself a join would never return, so
    // the thread is detached and a diagnostic line written instead.
    void join() {
        if (!m_thread.joinable()) {
            return;
        }
        if (thread_task_detail::CurrentThreadIdNumber() == m_threadId) {
            thread_task_detail::ReportSelfJoin();
            m_thread.detach();
            return;
        }
        m_thread.join();
    }

    // Writes true into the stop flags, then joins and resets.
    void stop() {
        writeStopFlags(true);
        reset();
    }

    uint64_t thread_id() const { return m_threadId; }

    // The task's result once it is ready (see wait); rethrows what the
    // callable threw. Only once per run.
    R get() { return m_future.get(); }

private:
    void store(Callable callable) {
        if (!callable) {
            return;
        }
        m_task = std::make_shared<std::packaged_task<R()>>(std::move(callable));
        m_future = m_task->get_future();
        m_started = false;
    }

    void reset() {
        join();
        m_thread = std::thread();
        m_future = std::future<R>();
        m_task.reset();
        m_stopFlag = nullptr;
        m_atomicStopFlag = nullptr;
        m_threadId = 0;
        m_started = false;
    }

    void writeStopFlags(bool value) {
        if (m_stopFlag) {
            *m_stopFlag = value;
        }
        if (m_atomicStopFlag) {
            m_atomicStopFlag->store(value);
            m_atomicStopFlag->notify_all();  // for a task blocked in wait()
        }
    }

    std::shared_ptr<std::packaged_task<R()>> m_task;
    std::future<R> m_future;
    std::thread m_thread;
    bool* m_stopFlag = nullptr;
    std::atomic<bool>* m_atomicStopFlag = nullptr;
    std::atomic<uint64_t> m_threadId{0};
    bool m_started = false;
};

}  // namespace ShareCode
