/*
 * Set raises the flag under the mutex and wakes one waiter; Wait sleeps until the flag is raised
 * or the time runs out, then lowers it.
 */
#include "base/threads/task_done_event.h"

#include <chrono>

namespace ShareCode {

void CTaskDoneEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_cv.notify_one();
}

bool CTaskDoneEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    const auto signalled = [this] { return m_signalled; };
    if (timeoutMs == kWaitForever) {
        m_cv.wait(lock, signalled);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
        return false;
    }
    m_signalled = false;
    return true;
}

}  // namespace ShareCode
