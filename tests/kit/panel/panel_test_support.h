#pragma once

// Shared by the panel tests: a container whose window timers run on a
// manual clock (Advance fires what is due, in time order, by sending
// WM_TIMER to the window), with capture and focus; and a panel that records
// its scroll calls and the client mouse messages its own map sees.

#include <map>
#include <utility>
#include <vector>

#include "kit/panel/spanel.h"
#include "kit/wnd/swindow.h"
#include "kit/wnd/swnd_container.h"

namespace paneltest {

class ManualContainer : public kit::ISwndContainer {
public:
    kit::BOOL OnFireEvent(kit::EventArgs*) override { return kit::FALSE; }
    kit::HWND GetHostHwnd() override { return nullptr; }
    std::wstring GetTranslatorContext() const override { return {}; }
    void OnRedraw(const kit::CRect&) override { ++redraws; }
    kit::SWND OnSetSwndCapture(kit::SWND swnd) override { return std::exchange(capture, swnd); }
    kit::BOOL OnReleaseSwndCapture() override {
        if (!capture) return kit::FALSE;
        capture = 0;
        return kit::TRUE;
    }
    kit::SWND OnGetSwndCapture() const override { return capture; }
    void OnSetSwndFocus(kit::SWND swnd) override { focus = swnd; }
    kit::SWND GetFocus() const override { return focus; }
    kit::BOOL RegisterSwndTimer(kit::SWND swnd, kit::UINT id, kit::UINT elapseMs) override {
        timers[{swnd, id}] = Timer{elapseMs, now + elapseMs};
        return kit::TRUE;
    }
    kit::BOOL UnregisterSwndTimer(kit::SWND swnd, kit::UINT id) override {
        return timers.erase({swnd, id}) > 0 ? kit::TRUE : kit::FALSE;
    }

    // Moves the clock on by `ms`, firing every tick that falls due.
    void Advance(long long ms) {
        const long long end = now + ms;
        for (;;) {
            auto due = timers.end();
            for (auto it = timers.begin(); it != timers.end(); ++it) {
                if (it->second.due <= end &&
                    (due == timers.end() || it->second.due < due->second.due)) {
                    due = it;
                }
            }
            if (due == timers.end()) break;
            const auto key = due->first;
            now = due->second.due;
            due->second.due += due->second.interval;
            if (kit::SWindow* w = kit::SWindowMgr::GetWindow(key.first)) {
                w->SendSwndMessage(kit::WM_TIMER, key.second);
            }
        }
        now = end;
    }
    bool HasTimer(kit::SWND swnd, kit::UINT id) const { return timers.count({swnd, id}) != 0; }

    struct Timer {
        kit::UINT interval;
        long long due;
    };
    std::map<std::pair<kit::SWND, kit::UINT>, Timer> timers;
    long long now = 0;
    kit::SWND capture = 0;
    kit::SWND focus = 0;
    int redraws = 0;
};

// A panel as a list would derive one: its own map takes the client mouse
// messages; it records every scroll call.
class TestPanel : public kit::SPanel {
    SOUI_CLASS_NAME(kit::SPanel, L"testpanel")

public:
    struct Call {
        kit::BOOL vertical;
        kit::UINT code;
        int pos;  // the position after the call
        kit::BOOL moved;
    };
    std::vector<Call> calls;
    std::vector<kit::UINT> clientMouse;

    using kit::SPanel::OnScroll;
    kit::BOOL OnScroll(kit::BOOL vertical, kit::UINT code, int pos) override {
        const kit::BOOL moved = kit::SPanel::OnScroll(vertical, code, pos);
        calls.push_back({vertical, code, GetScrollPos(vertical), moved});
        return moved;
    }
    std::vector<kit::UINT> Codes() const {
        std::vector<kit::UINT> out;
        for (const Call& c : calls) out.push_back(c.code);
        return out;
    }

    // clang-format off
    SOUI_MSG_MAP_BEGIN()
        MESSAGE_RANGE_HANDLER_EX(kit::WM_MOUSEMOVE, kit::WM_MBUTTONDBLCLK, OnClientMouse)
    SOUI_MSG_MAP_END()
    // clang-format on

private:
    kit::LRESULT OnClientMouse(kit::UINT msg, kit::WPARAM, kit::LPARAM) {
        clientMouse.push_back(msg);
        return 0;
    }
};

}  // namespace paneltest
