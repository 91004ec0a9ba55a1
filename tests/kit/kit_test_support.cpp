/*
 * Runs a private kit message loop until a caller's condition holds or a time limit passes.
 * RunUntil checks the condition once up front. It then makes a hidden native window whose 2 ms
 * timer polls the condition and quits the loop with 0 on success, or with 1 once the deadline is
 * past.
 */
#include "tests/kit/kit_test_support.h"

#include <chrono>

#include "kit/msg/message_loop.h"
#include "kit/msg/native_wnd.h"

namespace kittest {

namespace {

class Watch : public kit::SNativeWnd {
public:
    Watch(kit::SMessageLoop& loop, const std::function<bool()>& done, int patienceMs)
        : m_loop(loop),
          m_done(done),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs)) {}

    kit::BOOL ProcessWindowMessage(kit::HWND, kit::UINT msg, kit::WPARAM, kit::LPARAM,
                                   kit::LRESULT& result, kit::DWORD) override {
        if (msg != kit::WM_TIMER) {
            return kit::FALSE;
        }
        result = 0;
        // The condition is checked before the deadline, so a tick that finds it met after the
        // deadline still counts as success.
        if (m_done()) {
            m_loop.Quit(0);
        } else if (std::chrono::steady_clock::now() > m_deadline) {
            m_loop.Quit(1);
        }
        return kit::TRUE;
    }

private:
    kit::SMessageLoop& m_loop;
    // A reference to the caller's function, valid only while RunUntil, which holds both the loop
    // and this window, is running.
    const std::function<bool()>& m_done;
    std::chrono::steady_clock::time_point m_deadline;
};

}  // namespace

bool RunUntil(const std::function<bool()>& done, int patienceMs) {
    // Nothing to wait for: no window or loop is created.
    if (done()) {
        return true;
    }
    kit::SMessageLoop loop;
    Watch watch(loop, done, patienceMs);
    watch.CreateNative();
    watch.SetTimer(1, 2);
    return loop.Run() == 0;
}

}  // namespace kittest
