/*
 * A bounded queue drained by one thread that calls the sender with the mutex released, so Enqueue
 * only ever waits for the lock. Start launches Run, Enqueue appends and wakes it, and Stop flushes
 * for a bounded time, counts leftovers as dropped, raises the abort flag and joins.
 */
#include "extlibs/orvan/event_logger.h"

#include <utility>

namespace orvan {

EventLogger::EventLogger(Sender sender, size_t capacity)
    : m_sender(std::move(sender)), m_capacity(capacity == 0 ? 1 : capacity) {}

EventLogger::~EventLogger() {
    // A zero flush drops whatever is queued at once and tells a send in progress to abort.
    Stop(std::chrono::milliseconds(0));
}

void EventLogger::Start() {
    std::lock_guard lock(m_mutex);
    if (m_running || m_thread.joinable()) {
        return;
    }
    m_running = true;
    m_stopping = false;
    m_abort = false;
    m_thread = std::thread([this] { Run(); });
}

void EventLogger::Stop(std::chrono::milliseconds flush) {
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable()) {
            return;
        }
        m_running = false;
        m_stopping = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, flush, [this] { return m_queue.empty() && !m_sending; });
        m_dropped += m_queue.size();
        m_queue.clear();
        m_abort = true;
        m_changed.notify_all();
    }
    // The join comes after the lock is released because Run needs the mutex to see the emptied
    // queue and return.
    m_thread.join();
}

bool EventLogger::Enqueue(LogEvent event) {
    std::lock_guard lock(m_mutex);
    if (!m_running) {
        return false;
    }
    // When full, the oldest event goes: capacity 2 holding [a, b] plus c leaves [b, c] and one
    // more drop.
    if (m_queue.size() >= m_capacity) {
        m_queue.pop_front();
        ++m_dropped;
    }
    m_queue.push_back(std::move(event));
    m_changed.notify_all();
    return true;
}

size_t EventLogger::Dropped() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

void EventLogger::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        if (m_queue.empty()) {
            return;
        }
        LogEvent event = std::move(m_queue.front());
        m_queue.pop_front();
        // m_sending keeps Stop's flush wait from ending while an event already taken off the queue
        // is still being sent.
        m_sending = true;
        lock.unlock();
        m_sender(event, m_abort);
        lock.lock();
        m_sending = false;
        m_changed.notify_all();
    }
}

}  // namespace orvan
