#pragma once

// Selection events of the list views.

#include "kit/wnd/event_args.h"

namespace kit {

inline constexpr int EVT_LV_SELCHANGING = 15100;
inline constexpr int EVT_LV_SELCHANGED = 15101;

// Before the current row changes; a handler sets bCancel to keep the old one.
class EventLVSelChanging : public TplEventArgs<EventLVSelChanging> {
public:
    KIT_EVENT_ID_NAME(EVT_LV_SELCHANGING, L"on_listview_select_changing")
    using TplEventArgs::TplEventArgs;
    int iOldSel = -1;
    int iNewSel = -1;
    BOOL bCancel = FALSE;
};

class EventLVSelChanged : public TplEventArgs<EventLVSelChanged> {
public:
    KIT_EVENT_ID_NAME(EVT_LV_SELCHANGED, L"on_listview_select_changed")
    using TplEventArgs::TplEventArgs;
    int iOldSel = -1;
    int iNewSel = -1;
};

}  // namespace kit
