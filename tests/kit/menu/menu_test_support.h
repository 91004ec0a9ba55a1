#pragma once

// A manual clock for the menus' delays: a started timer fires (WM_TIMER to
// its window) only when the test moves the clock past its time.

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "kit/menu/menu_timer.h"
#include "kit/msg/native_window.h"

namespace kittest {

class ManualMenuTimers : public kit::IMenuTimerSource {
public:
    ManualMenuTimers() : m_previous(kit::SetMenuTimerSource(this)) {}
    ~ManualMenuTimers() override { kit::SetMenuTimerSource(m_previous); }
    ManualMenuTimers(const ManualMenuTimers&) = delete;
    ManualMenuTimers& operator=(const ManualMenuTimers&) = delete;

    void Start(kit::HWND wnd, kit::UINT_PTR id, kit::UINT elapseMs) override {
        m_timers[{wnd, id}] = Timer{m_now + static_cast<long>(elapseMs), elapseMs};
    }
    void Stop(kit::HWND wnd, kit::UINT_PTR id) override { m_timers.erase({wnd, id}); }

    // Moves the clock on and fires what is due, in order of due time.
    void Advance(long ms) {
        m_now += ms;
        for (;;) {
            auto due = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.due <= m_now &&
                    (due == m_timers.end() || it->second.due < due->second.due)) {
                    due = it;
                }
            }
            if (due == m_timers.end()) return;
            const auto key = due->first;
            due->second.due += std::max<long>(1, due->second.interval);
            kit::SendMessage(key.first, kit::WM_TIMER, key.second);
        }
    }
    size_t Running() const { return m_timers.size(); }

private:
    struct Timer {
        long due;
        kit::UINT interval;
    };
    std::map<std::pair<kit::HWND, kit::UINT_PTR>, Timer> m_timers;
    long m_now = 0;
    kit::IMenuTimerSource* m_previous;
};

}  // namespace kittest
