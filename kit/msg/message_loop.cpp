/*
 * Keeps a per-thread stack of running SMessageLoop objects and routes messages through the
 * innermost loop's filters, both for posted messages, through a filter installed in the platform
 * pump, and for DispatchMessage. PostQuitMessage posts WM_QUIT to a per-thread window whose
 * procedure makes the loop innermost at that moment quit, or records the code for the thread's
 * next Run. Run consumes any pending quit before starting, then stays on the stack while the
 * platform loop runs.
 */
#include "kit/msg/message_loop.h"

#include <algorithm>

#include "kit/msg/native_window.h"
#include "platform/window_messages.h"

namespace kit {

namespace {

struct ThreadLoops {
    std::vector<SMessageLoop*> running;  // innermost last
    std::optional<int> pendingQuit;      // a quit that found no loop
    HWND quitWindow = nullptr;           // receives PostQuitMessage requests
};

thread_local ThreadLoops t_loops;

// Filters of the innermost loop; the quit requests themselves pass freely.
bool FilterPosted(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages for the quit window skip the filters, so no filter can swallow a WM_QUIT.
    if (window == t_loops.quitWindow) {
        return false;
    }
    SMessageLoop* loop = SMessageLoop::GetCurrent();
    if (!loop) {
        return false;
    }
    MSG msg{window, message, wParam, lParam};
    return loop->PreTranslateMessage(&msg) != FALSE;
}

// Every run installs it again: the thread's message pump (and its filter)
// ends with the QCoreApplication it belongs to.
void InstallFilter() {
    platform::SetPostedMessageFilter(&FilterPosted);
}

}  // namespace

void OnThreadQuit(int code) {
    if (SMessageLoop* loop = SMessageLoop::GetCurrent()) {
        loop->QuitFromWmQuit(code);
    } else {
        // No loop is running, so the code is stored for the thread, and the next Run on this
        // thread returns it at once.
        t_loops.pendingQuit = code;
    }
}

namespace {

LRESULT QuitWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUIT) {
        OnThreadQuit(static_cast<int>(wParam));
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

SMessageLoop::SMessageLoop() : m_loop(std::make_unique<platform::EventLoop>()) {}

SMessageLoop::~SMessageLoop() = default;

BOOL SMessageLoop::AddMessageFilter(IMessageFilter* filter) {
    if (!filter || std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end()) {
        return FALSE;
    }
    m_filters.push_back(filter);
    return TRUE;
}

BOOL SMessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
    const auto found = std::find(m_filters.begin(), m_filters.end(), filter);
    if (found == m_filters.end()) {
        return FALSE;
    }
    m_filters.erase(found);
    return TRUE;
}

BOOL SMessageLoop::PreTranslateMessage(MSG* pMsg) {
    // Filters may add or remove filters while they run.
    const std::vector<IMessageFilter*> snapshot = m_filters;
    // Walking the copy backwards offers the message to the most recently added filter first;
    // filters added during the pass do not see this message.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (std::find(m_filters.begin(), m_filters.end(), *it) == m_filters.end()) {
            continue;
        }
        if ((*it)->PreTranslateMessage(pMsg)) {
            return TRUE;
        }
    }
    return FALSE;
}

int SMessageLoop::Run() {
    m_quitByWmQuit = false;
    if (m_loop->IsRunning()) {
        return -1;
    }
    // A Quit made on this loop while it was not running takes precedence; a thread-level pending
    // quit then stays for a later Run.
    if (m_pendingQuit) {
        const int code = *m_pendingQuit;
        m_pendingQuit.reset();
        return code;
    }
    if (t_loops.pendingQuit) {
        const int code = *t_loops.pendingQuit;
        t_loops.pendingQuit.reset();
        m_quitByWmQuit = true;
        return code;
    }
    InstallFilter();
    t_loops.running.push_back(this);
    // Removes this loop from the thread's stack when the platform loop returns, finding it by
    // value rather than popping the last entry.
    struct Pop {
        SMessageLoop* loop;
        ~Pop() {
            auto& running = t_loops.running;
            running.erase(std::find(running.begin(), running.end(), loop));
        }
    } pop{this};
    return m_loop->Run();
}

void SMessageLoop::Quit(int code) {
    // When the platform loop does not take the quit and returns false, the code waits for this
    // loop's next Run.
    if (!m_loop->Quit(code)) {
        m_pendingQuit = code;
    }
}

void SMessageLoop::QuitFromWmQuit(int code) {
    m_quitByWmQuit = true;
    Quit(code);
}

BOOL SMessageLoop::IsRunning() const {
    return m_loop->IsRunning();
}

SMessageLoop* SMessageLoop::GetCurrent() {
    return t_loops.running.empty() ? nullptr : t_loops.running.back();
}

void PostQuitMessage(int code) {
    // Recreated whenever the handle is no longer a window, so destroying it does not stop later
    // quit requests.
    if (!IsWindow(t_loops.quitWindow)) {
        t_loops.quitWindow = CreateWindowHandle(&QuitWindowProc);
    }
    PostMessage(t_loops.quitWindow, WM_QUIT, static_cast<WPARAM>(code), 0);
}

LRESULT DispatchMessage(MSG msg) {
    if (SMessageLoop* loop = SMessageLoop::GetCurrent()) {
        if (loop->PreTranslateMessage(&msg)) {
            return 0;
        }
    }
    return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

}  // namespace kit
