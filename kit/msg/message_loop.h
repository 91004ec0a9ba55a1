#pragma once

// Message loops of the UI thread. A running loop handles the thread's
// posted messages, timers and input; before dispatch each of them passes the
// filters of the innermost running loop (last added first), and a filter that
// answers TRUE consumes it. Sent messages do not pass filters. Loops nest: a
// modal dialog runs its own loop with its own filters inside the
// application's loop.

#include <memory>
#include <optional>
#include <vector>

#include "kit/msg/msg.h"

namespace platform {
class EventLoop;
}

namespace kit {

class IMessageFilter {
public:
    virtual ~IMessageFilter() = default;
    virtual BOOL PreTranslateMessage(MSG* pMsg) = 0;
};

class SMessageLoop {
public:
    SMessageLoop();
    virtual ~SMessageLoop();
    SMessageLoop(const SMessageLoop&) = delete;
    SMessageLoop& operator=(const SMessageLoop&) = delete;

    // False when the filter is already there (or null).
    BOOL AddMessageFilter(IMessageFilter* filter);
    BOOL RemoveMessageFilter(IMessageFilter* filter);

    // Offers the message to the filters, last added first, until one
    // consumes it. A filter removed by an earlier one is skipped.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Runs until Quit or until a PostQuitMessage arrives while this is the
    // innermost running loop; returns the code. A Quit that came before Run
    // makes it return at once. Not reentrant.
    int Run();
    // Ends this loop with `code` (a loop started inside it returns first).
    void Quit(int code = 0);
    BOOL IsRunning() const;
    // Whether the last Run ended because of PostQuitMessage, so that a
    // modal loop can pass the quit on to the loop around it.
    BOOL IsQuitByWmQuit() const { return m_quitByWmQuit; }

    // The innermost running loop of the calling thread, or null.
    static SMessageLoop* GetCurrent();

private:
    void QuitFromWmQuit(int code);
    friend void PostQuitMessage(int code);
    friend void OnThreadQuit(int code);

    std::unique_ptr<platform::EventLoop> m_loop;
    std::vector<IMessageFilter*> m_filters;
    std::optional<int> m_pendingQuit;
    bool m_quitByWmQuit = false;
};

// Asks the calling thread's innermost loop running when the request is
// handled to quit with `code`; with no loop running then, the thread's next
// loop to run returns at once.
void PostQuitMessage(int code);

// Sends a message that did not come through the platform queue (input from
// the window system, for example) the way a loop would: the innermost
// running loop's filters first, then the window's procedure. The answer of
// the procedure, or 0 when a filter consumed the message.
LRESULT DispatchMessage(MSG msg);

}  // namespace kit
