/*
 * Generates, inside a window class, a virtual ProcessWindowMessage that saves the handled state,
 * runs an inner KitProcessMap_ function named after the class, and restores the state. The inner
 * function switches on the map ID: entries before the first ALT_MSG_MAP form map 0, each
 * ALT_MSG_MAP starts another section, and END_MSG_MAP closes the switch with a FALSE answer. Each
 * entry is a plain if-statement that returns TRUE, so entries run top to bottom. The class must
 * supply IsMsgHandled and SetMsgHandled, for example by deriving from MsgHandledState.
 */
#pragma once

// Message maps. A handler runs with its window's handled state set and may
// clear it (SetMsgHandled(FALSE)) to let the message go on; the first map
// entry that leaves it set ends the processing, and the map answers TRUE.
// The state is saved and restored around each map call, so a handler may
// send further messages to its own window.
//
//   BEGIN_MSG_MAP_EX(CMyWnd)
//       MSG_WM_TIMER(OnTimer)
//       MESSAGE_HANDLER_EX(WM_MY_MESSAGE, OnMyMessage)
//       CHAIN_MSG_MAP(CBaseWnd)
//   END_MSG_MAP()

#include "kit/core/winshim.h"

namespace kit {

class MsgHandledState {
public:
    BOOL IsMsgHandled() const { return m_msgHandled; }
    void SetMsgHandled(BOOL handled) { m_msgHandled = handled; }

private:
    // Starts FALSE; between messages it holds whatever ProcessWindowMessage restored last.
    BOOL m_msgHandled = FALSE;
};

}  // namespace kit

// The class name goes into the inner function's name, so each class using these macros declares a
// distinct inner function. The void casts keep parameters that a map leaves unused from drawing
// warnings.
#define BEGIN_MSG_MAP_EX(theClass)                                                                 \
public:                                                                                            \
    virtual ::kit::BOOL ProcessWindowMessage(                                                      \
        ::kit::HWND hWnd, ::kit::UINT uMsg, ::kit::WPARAM wParam, ::kit::LPARAM lParam,            \
        ::kit::LRESULT& lResult, ::kit::DWORD dwMsgMapID = 0) {                                    \
        const ::kit::BOOL kitSavedHandled = this->IsMsgHandled();                                  \
        const ::kit::BOOL kitAnswer =                                                              \
            KitProcessMap_##theClass(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);             \
        this->SetMsgHandled(kitSavedHandled);                                                      \
        return kitAnswer;                                                                          \
    }                                                                                              \
    ::kit::BOOL KitProcessMap_##theClass(::kit::HWND hWnd, ::kit::UINT uMsg, ::kit::WPARAM wParam, \
                                         ::kit::LPARAM lParam, ::kit::LRESULT& lResult,            \
                                         ::kit::DWORD dwMsgMapID) {                                \
        (void)hWnd;                                                                                \
        (void)uMsg;                                                                                \
        (void)wParam;                                                                              \
        (void)lParam;                                                                              \
        (void)lResult;                                                                             \
        switch (dwMsgMapID) {                                                                      \
            case 0:

// The break ends the previous section; mapId becomes a case label, so it must be a constant
// distinct from 0 and from the other sections' IDs, or the switch does not compile.
#define ALT_MSG_MAP(mapId) \
    break;                 \
    case mapId:

// An ID with no section reaches default, and the map answers FALSE without touching lResult. The
// closing braces end the switch and the inner function opened by BEGIN_MSG_MAP_EX.
#define END_MSG_MAP()        \
    break;                   \
    default:                 \
        break;               \
        }                    \
        return ::kit::FALSE; \
        }

// Handler: LRESULT func(UINT msg, WPARAM wp, LPARAM lp).
#define MESSAGE_HANDLER_EX(msg, func)                 \
    if (uMsg == (msg)) {                              \
        this->SetMsgHandled(::kit::TRUE);             \
        lResult = func(uMsg, wParam, lParam);         \
        if (this->IsMsgHandled()) return ::kit::TRUE; \
    }

// Both bounds are inclusive: msgFirst 100 and msgLast 103 match four messages.
#define MESSAGE_RANGE_HANDLER_EX(msgFirst, msgLast, func) \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {        \
        this->SetMsgHandled(::kit::TRUE);                 \
        lResult = func(uMsg, wParam, lParam);             \
        if (this->IsMsgHandled()) return ::kit::TRUE;     \
    }

// Handler: void func(UINT notifyCode, int id, HWND control).
#define COMMAND_HANDLER_EX(id, code, func)                                                         \
    if (uMsg == ::kit::WM_COMMAND && (code) == ::kit::HIWORD(wParam) &&                            \
        (id) == ::kit::LOWORD(wParam)) {                                                           \
        this->SetMsgHandled(::kit::TRUE);                                                          \
        func(::kit::HIWORD(wParam), ::kit::LOWORD(wParam), reinterpret_cast<::kit::HWND>(lParam)); \
        lResult = 0;                                                                               \
        if (this->IsMsgHandled()) return ::kit::TRUE;                                              \
    }

// Matches the command ID whatever the notification code; COMMAND_CODE_HANDLER_EX below matches the
// code whatever the ID. Both write 0 to lResult even when the handler clears the handled state.
#define COMMAND_ID_HANDLER_EX(id, func)                                                            \
    if (uMsg == ::kit::WM_COMMAND && (id) == ::kit::LOWORD(wParam)) {                              \
        this->SetMsgHandled(::kit::TRUE);                                                          \
        func(::kit::HIWORD(wParam), ::kit::LOWORD(wParam), reinterpret_cast<::kit::HWND>(lParam)); \
        lResult = 0;                                                                               \
        if (this->IsMsgHandled()) return ::kit::TRUE;                                              \
    }

#define COMMAND_CODE_HANDLER_EX(code, func)                                                        \
    if (uMsg == ::kit::WM_COMMAND && (code) == ::kit::HIWORD(wParam)) {                            \
        this->SetMsgHandled(::kit::TRUE);                                                          \
        func(::kit::HIWORD(wParam), ::kit::LOWORD(wParam), reinterpret_cast<::kit::HWND>(lParam)); \
        lResult = 0;                                                                               \
        if (this->IsMsgHandled()) return ::kit::TRUE;                                              \
    }

// The qualified call runs the base class's map rather than the virtual override, with map ID 0. It
// writes into the same lResult, and its TRUE ends this map too.
#define CHAIN_MSG_MAP(theChainClass)                                              \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) \
        return ::kit::TRUE;

// If the member's map is built with BEGIN_MSG_MAP_EX, its handlers set and read the member's
// handled state, not this window's.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                        \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) \
        return ::kit::TRUE;

// Like CHAIN_MSG_MAP, but runs the base's ALT_MSG_MAP section with the given ID.
#define CHAIN_MSG_MAP_ALT(theChainClass, mapId)                                          \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, mapId)) \
        return ::kit::TRUE;
