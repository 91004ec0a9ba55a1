/*
 * Each entry expands inside the inner map function that BEGIN_MSG_MAP_EX generates, so it reads
 * that function's uMsg, wParam and lParam, writes its lResult, and calls the window's
 * SetMsgHandled and IsMsgHandled. Every entry is a KIT_CRACK_BEGIN and KIT_CRACK_END pair around
 * one conversion, cutting the handler's arguments from wParam and lParam with LOWORD, HIWORD, the
 * GET_ helpers, CPoint::FromLParam or plain casts. A handler's return value, when it has one, is
 * cast into lResult; entries for void handlers store 0 after the call. Entries are tried in map
 * order, so the first matching one whose handler keeps the handled state set decides the answer.
 */
#pragma once

// Typed entries for message maps (BEGIN_MSG_MAP_EX and the window maps of
// SWindow). Each unpacks the message's parameters, runs the handler with the
// handled state set, and ends the map when the handler leaves it set.

#include "kit/core/geometry.h"
#include "kit/msg/message_map.h"

// Opens a brace that only KIT_CRACK_END closes, so the two must always be used as a pair around
// exactly one handler call. The handled state is set TRUE before the handler runs, so a handler
// that never touches it counts as having handled the message.
#define KIT_CRACK_BEGIN(msg) \
    if (uMsg == (msg)) {     \
        this->SetMsgHandled(::kit::TRUE);

// Returns TRUE from the enclosing map function. A handler that cleared the handled state leaves
// lResult already written and falls through to the map's later entries; a later match overwrites
// lResult, and when none matches the map returns FALSE with this value still in lResult.
#define KIT_CRACK_END()                           \
    if (this->IsMsgHandled()) return ::kit::TRUE; \
    }

// int func(LPCREATESTRUCT)
#define MSG_WM_CREATE(func)                                                                       \
    KIT_CRACK_BEGIN(::kit::WM_CREATE)                                                             \
    lResult = static_cast<::kit::LRESULT>(func(reinterpret_cast<::kit::LPCREATESTRUCT>(lParam))); \
    KIT_CRACK_END()

// BOOL func(HWND focus, LPARAM initParam)
#define MSG_WM_INITDIALOG(func)                                                                 \
    KIT_CRACK_BEGIN(::kit::WM_INITDIALOG)                                                       \
    lResult = static_cast<::kit::LRESULT>(func(reinterpret_cast<::kit::HWND>(wParam), lParam)); \
    KIT_CRACK_END()

// void func()
#define KIT_CRACK_VOID(msg, func) \
    KIT_CRACK_BEGIN(msg)          \
    func();                       \
    lResult = 0;                  \
    KIT_CRACK_END()
// Handlers with no arguments: wParam and lParam are ignored, and the answer stored in lResult is
// always 0.
#define MSG_WM_DESTROY(func) KIT_CRACK_VOID(::kit::WM_DESTROY, func)
#define MSG_WM_NCDESTROY(func) KIT_CRACK_VOID(::kit::WM_NCDESTROY, func)
#define MSG_WM_CLOSE(func) KIT_CRACK_VOID(::kit::WM_CLOSE, func)
// The mouse-leave handler gets no cursor position; it is called with no arguments like the destroy
// and close handlers.
#define MSG_WM_MOUSELEAVE(func) KIT_CRACK_VOID(::kit::WM_MOUSELEAVE, func)

// void func(UINT_PTR id)
#define MSG_WM_TIMER(func)                      \
    KIT_CRACK_BEGIN(::kit::WM_TIMER)            \
    func(static_cast<::kit::UINT_PTR>(wParam)); \
    lResult = 0;                                \
    KIT_CRACK_END()

// void func(UINT type, CSize size)
#define MSG_WM_SIZE(func)                                                         \
    KIT_CRACK_BEGIN(::kit::WM_SIZE)                                               \
    func(static_cast<::kit::UINT>(wParam),                                        \
         ::kit::CSize(::kit::GET_X_LPARAM(lParam), ::kit::GET_Y_LPARAM(lParam))); \
    lResult = 0;                                                                  \
    KIT_CRACK_END()

// void func(CPoint position)
#define MSG_WM_MOVE(func)                    \
    KIT_CRACK_BEGIN(::kit::WM_MOVE)          \
    func(::kit::CPoint::FromLParam(lParam)); \
    lResult = 0;                             \
    KIT_CRACK_END()

// void func(UINT notifyCode, int id, HWND control)
#define MSG_WM_COMMAND(func)                                                                   \
    KIT_CRACK_BEGIN(::kit::WM_COMMAND)                                                         \
    func(::kit::HIWORD(wParam), ::kit::LOWORD(wParam), reinterpret_cast<::kit::HWND>(lParam)); \
    lResult = 0;                                                                               \
    KIT_CRACK_END()

// void func(UINT command, CPoint point)
#define MSG_WM_SYSCOMMAND(func)                                                \
    KIT_CRACK_BEGIN(::kit::WM_SYSCOMMAND)                                      \
    func(static_cast<::kit::UINT>(wParam), ::kit::CPoint::FromLParam(lParam)); \
    lResult = 0;                                                               \
    KIT_CRACK_END()

// void func(HWND other)
#define MSG_WM_SETFOCUS(func)                    \
    KIT_CRACK_BEGIN(::kit::WM_SETFOCUS)          \
    func(reinterpret_cast<::kit::HWND>(wParam)); \
    lResult = 0;                                 \
    KIT_CRACK_END()
// Same unpacking as MSG_WM_SETFOCUS, passing wParam through unchanged as the other window's
// handle.
#define MSG_WM_KILLFOCUS(func)                   \
    KIT_CRACK_BEGIN(::kit::WM_KILLFOCUS)         \
    func(reinterpret_cast<::kit::HWND>(wParam)); \
    lResult = 0;                                 \
    KIT_CRACK_END()

// void func(UINT keyFlags, CPoint point)
#define KIT_CRACK_MOUSE(msg, func)                                             \
    KIT_CRACK_BEGIN(msg)                                                       \
    func(static_cast<::kit::UINT>(wParam), ::kit::CPoint::FromLParam(lParam)); \
    lResult = 0;                                                               \
    KIT_CRACK_END()
// Mouse entries pass all of wParam as the key flags and decode the position from lParam with
// CPoint::FromLParam; the entries below differ only in the message they match.
#define MSG_WM_MOUSEMOVE(func) KIT_CRACK_MOUSE(::kit::WM_MOUSEMOVE, func)
#define MSG_WM_LBUTTONDOWN(func) KIT_CRACK_MOUSE(::kit::WM_LBUTTONDOWN, func)
#define MSG_WM_LBUTTONUP(func) KIT_CRACK_MOUSE(::kit::WM_LBUTTONUP, func)
#define MSG_WM_LBUTTONDBLCLK(func) KIT_CRACK_MOUSE(::kit::WM_LBUTTONDBLCLK, func)
#define MSG_WM_RBUTTONDOWN(func) KIT_CRACK_MOUSE(::kit::WM_RBUTTONDOWN, func)
#define MSG_WM_RBUTTONUP(func) KIT_CRACK_MOUSE(::kit::WM_RBUTTONUP, func)
// Hover is matched with the same layout as the button messages, so its handler has the same
// signature as theirs.
#define MSG_WM_MOUSEHOVER(func) KIT_CRACK_MOUSE(::kit::WM_MOUSEHOVER, func)

// BOOL func(UINT keyFlags, short delta, CPoint point)
#define MSG_WM_MOUSEWHEEL(func)                                         \
    KIT_CRACK_BEGIN(::kit::WM_MOUSEWHEEL)                               \
    lResult = static_cast<::kit::LRESULT>(                              \
        func(::kit::GET_KEYSTATE_WPARAM(wParam),                        \
             static_cast<short>(::kit::GET_WHEEL_DELTA_WPARAM(wParam)), \
             ::kit::CPoint::FromLParam(lParam)));                       \
    KIT_CRACK_END()

// void func(UINT key, UINT repeatCount, UINT flags)
#define KIT_CRACK_KEY(msg, func)                                                      \
    KIT_CRACK_BEGIN(msg)                                                              \
    func(static_cast<::kit::UINT>(wParam), static_cast<::kit::UINT>(lParam & 0xFFFF), \
         static_cast<::kit::UINT>((lParam & 0xFFFF0000) >> 16));                      \
    lResult = 0;                                                                      \
    KIT_CRACK_END()
// Key entries split lParam: the low 16 bits become the repeat count and bits 16 to 31 the flags.
// For lParam 0x001E0001 the handler gets repeat count 1 and flags 0x1E, while wParam goes through
// whole as the key.
#define MSG_WM_KEYDOWN(func) KIT_CRACK_KEY(::kit::WM_KEYDOWN, func)
#define MSG_WM_KEYUP(func) KIT_CRACK_KEY(::kit::WM_KEYUP, func)
// The character message is split the same way, so its handler receives the character from wParam
// in the key argument.
#define MSG_WM_CHAR(func) KIT_CRACK_KEY(::kit::WM_CHAR, func)
// System key-down uses the same lParam split, so its flags argument also comes from bits 16 to 31.
#define MSG_WM_SYSKEYDOWN(func) KIT_CRACK_KEY(::kit::WM_SYSKEYDOWN, func)

// BOOL func(HWND window, UINT hitTest, UINT message)
#define MSG_WM_SETCURSOR(func)                                                                 \
    KIT_CRACK_BEGIN(::kit::WM_SETCURSOR)                                                       \
    lResult = static_cast<::kit::LRESULT>(func(reinterpret_cast<::kit::HWND>(wParam),          \
                                               ::kit::LOWORD(lParam), ::kit::HIWORD(lParam))); \
    KIT_CRACK_END()

// void func(MINMAXINFO*)
#define MSG_WM_GETMINMAXINFO(func)                      \
    KIT_CRACK_BEGIN(::kit::WM_GETMINMAXINFO)            \
    func(reinterpret_cast<::kit::MINMAXINFO*>(lParam)); \
    lResult = 0;                                        \
    KIT_CRACK_END()

// void func(WINDOWPOS*)
#define MSG_WM_WINDOWPOSCHANGED(func)                  \
    KIT_CRACK_BEGIN(::kit::WM_WINDOWPOSCHANGED)        \
    func(reinterpret_cast<::kit::WINDOWPOS*>(lParam)); \
    lResult = 0;                                       \
    KIT_CRACK_END()

// void func(BOOL show, UINT status)
#define MSG_WM_SHOWWINDOW(func)                                               \
    KIT_CRACK_BEGIN(::kit::WM_SHOWWINDOW)                                     \
    func(static_cast<::kit::BOOL>(wParam), static_cast<::kit::UINT>(lParam)); \
    lResult = 0;                                                              \
    KIT_CRACK_END()

// void func(BOOL enabled)
#define MSG_WM_ENABLE(func)                 \
    KIT_CRACK_BEGIN(::kit::WM_ENABLE)       \
    func(static_cast<::kit::BOOL>(wParam)); \
    lResult = 0;                            \
    KIT_CRACK_END()

// void func(UINT bitsPerPixel, CSize resolution)
#define MSG_WM_DISPLAYCHANGE(func)                                    \
    KIT_CRACK_BEGIN(::kit::WM_DISPLAYCHANGE)                          \
    func(static_cast<::kit::UINT>(wParam),                            \
         ::kit::CSize(::kit::LOWORD(lParam), ::kit::HIWORD(lParam))); \
    lResult = 0;                                                      \
    KIT_CRACK_END()

// BOOL func(HWND sender, COPYDATASTRUCT*)
#define MSG_WM_COPYDATA(func)                                                                      \
    KIT_CRACK_BEGIN(::kit::WM_COPYDATA)                                                            \
    lResult = static_cast<::kit::LRESULT>(func(reinterpret_cast<::kit::HWND>(wParam),              \
                                               reinterpret_cast<::kit::COPYDATASTRUCT*>(lParam))); \
    KIT_CRACK_END()

// void func(UINT state, BOOL minimized, HWND other)
#define MSG_WM_ACTIVATE(func)                                                    \
    KIT_CRACK_BEGIN(::kit::WM_ACTIVATE)                                          \
    func(::kit::LOWORD(wParam), static_cast<::kit::BOOL>(::kit::HIWORD(wParam)), \
         reinterpret_cast<::kit::HWND>(lParam));                                 \
    lResult = 0;                                                                 \
    KIT_CRACK_END()

// UINT func()
#define MSG_WM_GETDLGCODE(func)                    \
    KIT_CRACK_BEGIN(::kit::WM_GETDLGCODE)          \
    lResult = static_cast<::kit::LRESULT>(func()); \
    KIT_CRACK_END()
