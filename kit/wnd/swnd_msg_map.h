#pragma once

// Message maps of windows inside a host (SWindow::ProcessSwndMessage). The
// entries are those of message_map.h and message_crackers.h; the handled
// state is the window's own.
//
//   SOUI_MSG_MAP_BEGIN()
//       MSG_WM_TIMER(OnTimer)
//       MESSAGE_HANDLER_EX(UM_SETSCALE, OnSetScale)
//   SOUI_MSG_MAP_END()

#include "kit/gfx/render_target.h"
#include "kit/msg/message_crackers.h"

#define SOUI_MSG_MAP_BEGIN()                                                                     \
public:                                                                                          \
    ::kit::BOOL ProcessSwndMessage(::kit::UINT uMsg, ::kit::WPARAM wParam, ::kit::LPARAM lParam, \
                                   ::kit::LRESULT& lResult) override {                           \
        (void)uMsg;                                                                              \
        (void)wParam;                                                                            \
        (void)lParam;                                                                            \
        (void)lResult;

// Messages the map does not keep go to the base class's map.
#define SOUI_MSG_MAP_END()                                                  \
    return KitBaseClass::ProcessSwndMessage(uMsg, wParam, lParam, lResult); \
    }

// Messages the map does not keep go nowhere.
#define SOUI_MSG_MAP_END_BASE() \
    return ::kit::FALSE;        \
    }

// Painting messages carry the render target in wParam.
// void func(IRenderTarget*)
#define MSG_WM_PAINT_EX(func)                              \
    KIT_CRACK_BEGIN(::kit::WM_PAINT)                       \
    func(reinterpret_cast<::kit::IRenderTarget*>(wParam)); \
    lResult = 0;                                           \
    KIT_CRACK_END()
// BOOL func(IRenderTarget*)
#define MSG_WM_ERASEBKGND_EX(func)                                                                \
    KIT_CRACK_BEGIN(::kit::WM_ERASEBKGND)                                                         \
    lResult = static_cast<::kit::LRESULT>(func(reinterpret_cast<::kit::IRenderTarget*>(wParam))); \
    KIT_CRACK_END()
// void func(IRenderTarget*)
#define MSG_WM_NCPAINT_EX(func)                            \
    KIT_CRACK_BEGIN(::kit::WM_NCPAINT)                     \
    func(reinterpret_cast<::kit::IRenderTarget*>(wParam)); \
    lResult = 0;                                           \
    KIT_CRACK_END()
