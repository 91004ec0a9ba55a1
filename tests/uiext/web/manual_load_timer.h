/*
 * Stands in for the web views' load timer with a clock that moves only when a test calls Advance.
 * The constructor installs it through SetWebLoadTimer and keeps the timer it replaced, which the
 * destructor puts back, so instances must end in reverse order of creation. Arm keeps one pending
 * callback per owner, a second Arm replacing the first; Advance fires what falls due by the new
 * time, earliest first, setting the clock to each one's due time before it runs.
 */
#pragma once

// The web views' load time-out on a clock the test moves on.

#include <chrono>
#include <functional>
#include <map>

#include "uiext/web/web_load_timer.h"

namespace webtest {

class ManualLoadTimer : public kit::IWebLoadTimer {
public:
    ManualLoadTimer() : m_previous(kit::SetWebLoadTimer(this)) {}
    ~ManualLoadTimer() override { kit::SetWebLoadTimer(m_previous); }
    ManualLoadTimer(const ManualLoadTimer&) = delete;
    ManualLoadTimer& operator=(const ManualLoadTimer&) = delete;

    void Arm(const void* owner, std::chrono::milliseconds delay,
             std::function<void()> due) override {
        m_armed[owner] = Armed{m_now + delay.count(), std::move(due)};
    }
    void Cancel(const void* owner) override { m_armed.erase(owner); }

    // Moves the clock on; what falls due fires, in time order.
    void Advance(long long ms) {
        const long long end = m_now + ms;
        for (;;) {
            auto next = m_armed.end();
            for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
                if (it->second.due <= end &&
                    (next == m_armed.end() || it->second.due < next->second.due)) {
                    next = it;
                }
            }
            if (next == m_armed.end()) break;
            m_now = next->second.due;
            // The callback is moved out and its entry erased before it runs, so it may arm its
            // owner again; a deadline armed that way is still picked up by this same Advance if it
            // falls due by the end.
            auto due = std::move(next->second.fire);
            m_armed.erase(next);
            due();
        }
        m_now = end;
    }
    bool IsArmed(const void* owner) const { return m_armed.count(owner) != 0; }

private:
    struct Armed {
        long long due;
        std::function<void()> fire;
    };
    std::map<const void*, Armed> m_armed;
    long long m_now = 0;
    kit::IWebLoadTimer* m_previous;
};

}  // namespace webtest
