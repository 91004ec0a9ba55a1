#pragma once

// Scripted answers for modal loops. The steps run one after another from a
// timer, inside whatever loop runs at the time (a modal dialog's own loop);
// a step answers false to be tried again at the next tick. Once the
// patience has run out the script stops and ends every running loop, from
// the innermost out, so that no test hangs on a dialog nobody answers.
//
//   kittest::ModalScript script;
//   script.Then([&] { return backend.Key(dlg.GetHwnd(), kit::VK_ESCAPE); });
//   script.Start();
//   EXPECT_EQ(dlg.DoModal(owner), kit::IDCANCEL);
//   EXPECT_TRUE(script.Finished());

#include <chrono>
#include <deque>
#include <functional>

#include "kit/msg/message_loop.h"
#include "kit/msg/native_wnd.h"

namespace kittest {

class ModalScript : public kit::SNativeWnd {
public:
    explicit ModalScript(int patienceMs = 5000) : m_patience(patienceMs) {}

    ModalScript& Then(std::function<bool()> step) {
        m_steps.push_back(std::move(step));
        return *this;
    }
    void Start() {
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_patience);
        CreateNative();
        SetTimer(1, 10);
    }
    // Every step ran.
    bool Finished() const { return m_steps.empty() && !m_timedOut; }
    bool TimedOut() const { return m_timedOut; }

    kit::BOOL ProcessWindowMessage(kit::HWND, kit::UINT msg, kit::WPARAM, kit::LPARAM,
                                   kit::LRESULT& result, kit::DWORD) override {
        result = 0;
        if (msg == kit::WM_TIMER) {
            if (m_timedOut || std::chrono::steady_clock::now() > m_deadline) {
                m_timedOut = true;
                if (kit::SMessageLoop* loop = kit::SMessageLoop::GetCurrent()) loop->Quit(-2);
            } else if (!m_steps.empty() && !m_stepPosted) {
                // Steps run from a posted message: a timer does not tick
                // again while its own tick is still being handled, and a
                // step may run a dialog's loop for a long time.
                m_stepPosted = PostMessage(kRunStep);
            }
            return kit::TRUE;
        }
        if (msg == kRunStep) {
            m_stepPosted = false;
            if (m_timedOut || m_steps.empty()) return kit::TRUE;
            // A step may run a loop of its own (open a dialog); the next
            // steps run inside it meanwhile.
            auto step = std::move(m_steps.front());
            m_steps.pop_front();
            if (!step()) m_steps.push_front(std::move(step));
            return kit::TRUE;
        }
        return kit::FALSE;
    }

private:
    int m_patience;
    std::chrono::steady_clock::time_point m_deadline;
    std::deque<std::function<bool()>> m_steps;
    static constexpr kit::UINT kRunStep = kit::WM_USER + 1;
    bool m_timedOut = false;
    bool m_stepPosted = false;
};

// Runs `body` inside `loop`, as input arrives in the program, then ends
// the loop; true when the body ran.
inline bool RunInLoop(kit::SMessageLoop& loop, const std::function<void()>& body) {
    ModalScript script;
    script.Then([&] {
        body();
        loop.Quit(0);
        return true;
    });
    script.Start();
    loop.Run();
    return script.Finished();
}

}  // namespace kittest
