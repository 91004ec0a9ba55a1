#pragma once

// Message maps of windows inside a host (SWindow::ProcessSwndMessage). The
// entries are those of message_map.h and message_crackers.h; the handled
// state is the window's own.
//
//   SOUI_MSG_MAP_BEGIN()
//       MSG_WM_TIMER(OnTimer)
//       MESSAGE_HANDLER_EX(UM_SETSCALE, OnSetScale)
//   SOUI_MSG_MAP_END()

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
