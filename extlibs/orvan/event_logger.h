#pragma once

// The usage-event queue: callers only enqueue (bounded; the oldest event
// drops when it is full) and one sender thread does the network, so a
// caller never waits on the service.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvan {

struct LogEvent {
    std::string type;
    std::string json;
};

class EventLogger {
public:
    // Runs on the sender thread; `abort` turns true when Stop gives up.
    using Sender = std::function<void(const LogEvent& event, const std::atomic<bool>& abort)>;

    EventLogger(Sender sender, size_t capacity);
    ~EventLogger();
    EventLogger(const EventLogger&) = delete;
    EventLogger& operator=(const EventLogger&) = delete;

    // Starts the sender thread; a second call does nothing.
    void Start();
    // Takes no more events, sends what is queued for at most `flush`, then
    // drops the rest, aborts a send in progress and ends the thread.
    void Stop(std::chrono::milliseconds flush);
    // False when the logger is not running; never blocks on a send.
    bool Enqueue(LogEvent event);
    size_t Dropped() const;

private:
    void Run();

    Sender m_sender;
    const size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<LogEvent> m_queue;
    bool m_running = false;
    bool m_stopping = false;
    bool m_sending = false;
    size_t m_dropped = 0;
    std::atomic<bool> m_abort{false};
    std::thread m_thread;
};

}  // namespace orvan
