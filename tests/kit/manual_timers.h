#pragma once

// A manual clock for the delays the kit's menus and the program's dialogs
// and tooltips wait on (kit/msg/timer_source.h): installed while it lives,
// a started timer fires (WM_TIMER to its window) only when the test moves
// the clock past its time.

#include <algorithm>
#include <map>
#include <utility>

#include "kit/msg/native_window.h"
#include "kit/msg/timer_source.h"

namespace kittest {

class ManualTimers : public kit::ITimerSource {
public:
    ManualTimers() : m_previous(kit::SetTimerSource(this)) {}
    ~ManualTimers() override { kit::SetTimerSource(m_previous); }
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    void Start(kit::HWND wnd, kit::UINT_PTR id, kit::UINT elapseMs) override {
        m_timers[{wnd, id}] = Timer{elapseMs, m_now + elapseMs};
    }
    void Stop(kit::HWND wnd, kit::UINT_PTR id) override { m_timers.erase({wnd, id}); }

    // Moves the clock on by `ms`, sending WM_TIMER for each tick that falls
    // due, in time order (the clock reads each tick's time while it runs);
    // timers of windows that are gone are dropped.
    void Advance(long long ms) {
        const long long end = m_now + ms;
        for (;;) {
            auto due = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (!kit::IsWindow(it->first.first)) continue;
                if (it->second.due <= end &&
                    (due == m_timers.end() || it->second.due < due->second.due)) {
                    due = it;
                }
            }
            if (due == m_timers.end()) break;
            const auto key = due->first;
            m_now = due->second.due;
            due->second.due += std::max<long long>(1, due->second.interval);
            kit::SendMessage(key.first, kit::WM_TIMER, key.second);
        }
        std::erase_if(m_timers, [](const auto& t) { return !kit::IsWindow(t.first.first); });
        m_now = end;
    }
    bool IsRunning(kit::HWND wnd, kit::UINT_PTR id) const { return m_timers.count({wnd, id}) != 0; }
    // The period of a running timer; 0 when it does not run.
    kit::UINT Period(kit::HWND wnd, kit::UINT_PTR id) const {
        const auto found = m_timers.find({wnd, id});
        return found == m_timers.end() ? 0 : found->second.interval;
    }
    size_t Running() const { return m_timers.size(); }

private:
    struct Timer {
        kit::UINT interval;
        long long due;
    };
    std::map<std::pair<kit::HWND, kit::UINT_PTR>, Timer> m_timers;
    long long m_now = 0;
    kit::ITimerSource* m_previous;
};

}  // namespace kittest
