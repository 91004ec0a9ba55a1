/*
 * Collects each message posted through orvan::IMessageSink into a vector guarded by a mutex, so a
 * test thread can read or wait while another thread posts. Post appends and wakes waiters,
 * Messages returns a copy taken under the lock, and WaitFor blocks until at least a given count
 * has arrived or the timeout passes.
 */
#pragma once

// Records the messages the service posts to the main window.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "extlibs/orvan/user_export.h"

namespace fhtest {

struct PostedMessage {
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    bool operator==(const PostedMessage&) const = default;
};

class RecordingSink final : public orvan::IMessageSink {
public:
    void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back({message, wparam, lparam});
        m_changed.notify_all();
    }
    std::vector<PostedMessage> Messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    bool WaitFor(size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(m_mutex);
        // Returns false on timeout; a count already reached returns true at once, without waiting.
        return m_changed.wait_for(lock, timeout, [&] { return m_messages.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<PostedMessage> m_messages;
};

}  // namespace fhtest
