#pragma once

// An auto-reset event a caller waits on until a queued task has run: Set wakes
// one waiter and the signal is used up by that wait.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace ShareCode {

inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;

class CTaskDoneEvent {
public:
    CTaskDoneEvent() = default;
    CTaskDoneEvent(const CTaskDoneEvent&) = delete;
    CTaskDoneEvent& operator=(const CTaskDoneEvent&) = delete;

    void Set();
    // True when the event was signalled within the time (kWaitForever: no
    // limit); a true result clears the signal.
    bool Wait(uint32_t timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;
};

using TaskDoneEventPtr = std::shared_ptr<CTaskDoneEvent>;

}  // namespace ShareCode
