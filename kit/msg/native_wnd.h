#pragma once

// The kit's plain window: a kit handle whose messages go through the
// object's message map (ProcessWindowMessage) and, when no entry handles
// them, to DefWindowProc. OnFinalMessage runs after WM_NCDESTROY, when the
// handle is already detached from the object (for a window destroyed inside
// one of its own messages, once that message has returned); a self-owning
// window deletes itself there.

#include "kit/core/geometry.h"
#include "kit/msg/message_map.h"
#include "kit/msg/msg.h"
#include "kit/msg/native_window.h"

namespace kit {

class SNativeWnd : public MsgHandledState {
public:
    SNativeWnd() = default;
    // A window still alive is destroyed without reaching this object again.
    virtual ~SNativeWnd();
    SNativeWnd(const SNativeWnd&) = delete;
    SNativeWnd& operator=(const SNativeWnd&) = delete;

    // Creates the handle and sends WM_CREATE; a WM_CREATE answer of -1
    // destroys it again and gives null.
    HWND CreateNative(LPCWSTR title = nullptr, DWORD style = 0, DWORD exStyle = 0, int x = 0,
                      int y = 0, int cx = 0, int cy = 0, HWND parent = nullptr,
                      void* createParams = nullptr);
    HWND GetHwnd() const { return m_hWnd; }
    BOOL IsWindow() const { return ::kit::IsWindow(m_hWnd); }
    BOOL DestroyWindow() { return ::kit::DestroyWindow(m_hWnd); }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::kit::SendMessage(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::kit::PostMessage(m_hWnd, message, wParam, lParam);
    }
    BOOL SetTimer(UINT_PTR id, UINT elapseMs) { return ::kit::SetTimer(m_hWnd, id, elapseMs); }
    BOOL KillTimer(UINT_PTR id) { return ::kit::KillTimer(m_hWnd, id); }

    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& lResult, DWORD dwMsgMapID = 0);
    virtual void OnFinalMessage(HWND hWnd);

    // The procedure every SNativeWnd handle starts with.
    static LRESULT WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The message being handled (null outside a message).
    const MSG* GetCurrentMessage() const { return m_currentMsg; }

protected:
    // Lets the current message go to the default handling.
    LRESULT DefWindowProc();

    HWND m_hWnd = nullptr;

private:
    const MSG* m_currentMsg = nullptr;
    int m_msgDepth = 0;
    bool m_finalPending = false;
};

// The name the program's classes derive from.
using CSimpleWnd = SNativeWnd;

}  // namespace kit
