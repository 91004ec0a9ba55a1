#pragma once

// A part: a region of a host window whose layout is a resource of its own
// ("src": "TYPE:name", or a layout name alone, with an "include" root) and
// whose behaviour lives in a handler object outside the window class.
//
// The host offers the part its commands, copy-data records, timers and user
// messages (from WM_USER up) with SendSwndMessage; the part hands each one
// to its handler with the part's handled state cleared. A handler that
// consumes the message says so with GetPart()->SetMsgHandled(TRUE); the host
// then stops there. Otherwise the message goes on to the caption handling,
// and the host offers it to the next part and then handles it itself.
// SetPartHandler sends WM_INITDIALOG, so OnPartInit runs once, at once.
//
// The part derives from SCaptionEx: its empty area drags the host window.
// Setting "src" again replaces everything the earlier "src" created.
//
// Lifetime: the host owns the handler and keeps it while the part can get
// messages; the part does not own it.

#include <string>
#include <vector>

#include "uiext/part/scaption_ex.h"

namespace kit {

class SCtrlPart;
class SHostWnd;

class ISCtrlPartHandler {
public:
    ISCtrlPartHandler(SHostWnd* host, SCtrlPart* part) : m_host(host), m_part(part) {}
    virtual ~ISCtrlPartHandler() = default;
    ISCtrlPartHandler(const ISCtrlPartHandler&) = delete;
    ISCtrlPartHandler& operator=(const ISCtrlPartHandler&) = delete;

    virtual void OnPartInit() = 0;
    virtual void OnPartCommand(UINT notifyCode, UINT commandId, LPARAM lParam) = 0;
    virtual LRESULT OnPartMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void OnPartCopyData(WPARAM wParam, LPARAM lParam) = 0;
    // By default the timer stays unhandled: it goes on to the other parts
    // and the host.
    virtual void OnPartTimer(UINT_PTR timerId);

    SHostWnd* GetHost() const { return m_host; }
    SCtrlPart* GetPart() const { return m_part; }
    // Children of the part.
    SWindow* FindChildByName(const std::wstring& name, int depth = -1) const;
    SWindow* FindChildById(int id, int depth = -1) const;
    void InvalidatePart();

protected:
    SHostWnd* m_host;
    SCtrlPart* m_part;
};

class SCtrlPart : public SCaptionEx {
    SOUI_CLASS_NAME(SCaptionEx, L"part")

public:
    SCtrlPart();
    ~SCtrlPart() override;

    // Stores the handler (not owned) and runs its OnPartInit.
    void SetPartHandler(ISCtrlPartHandler* handler);
    ISCtrlPartHandler* GetPartHandler() const { return m_handler; }
    const std::wstring& GetSource() const { return m_source; }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src", OnAttrSrc)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MESSAGE_HANDLER_EX(WM_INITDIALOG, OnForwarded)
        MESSAGE_HANDLER_EX(WM_COMMAND, OnForwarded)
        MESSAGE_HANDLER_EX(WM_TIMER, OnForwarded)
        MESSAGE_HANDLER_EX(WM_COPYDATA, OnForwarded)
        // Every user message, up to the last number.
        if (uMsg >= WM_USER) {
            SetMsgHandled(TRUE);
            lResult = OnForwarded(uMsg, wParam, lParam);
            if (IsMsgHandled()) return TRUE;
        }
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    // Replaces what an earlier "src" created with the new layout's content.
    HRESULT OnAttrSrc(const std::wstring& value, BOOL loading);
    LRESULT OnForwarded(UINT msg, WPARAM wParam, LPARAM lParam);

    std::wstring m_source;
    ISCtrlPartHandler* m_handler = nullptr;
    // The children the last "src" created.
    std::vector<SWND> m_sourceChildren;
};

}  // namespace kit
