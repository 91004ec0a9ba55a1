#pragma once

// Event maps of hosts: events that bubbled up from the window tree reach the
// host's HandleEvent. An entry that matches runs its handler, counts the
// event as handled and ends the map.
//
//   EVENT_MAP_BEGIN()
//       EVENT_NAME_COMMAND(L"btn_close", OnClose)
//       EVENT_ID_HANDLER(1110, EventCmd::EventID, OnStart)
//   EVENT_MAP_END()

#include "kit/wnd/event_args.h"

#define EVENT_MAP_BEGIN()                                     \
public:                                                       \
    virtual ::kit::BOOL HandleEvent(::kit::EventArgs* pEvt) { \
        const int kitEventId = pEvt->GetID();                 \
        (void)kitEventId;

#define EVENT_MAP_END()  \
    return ::kit::FALSE; \
    }

// Ends the map of a class whose base has one of its own.
#define CHAIN_EVENT_MAP(baseCls) \
    if (baseCls::HandleEvent(pEvt)) return ::kit::TRUE;

// void func()
#define EVENT_NAME_COMMAND(name, func)                                \
    if (kitEventId == ::kit::EVT_CMD && pEvt->NameFrom() == (name)) { \
        ++pEvt->handled;                                              \
        func();                                                       \
        return ::kit::TRUE;                                           \
    }
#define EVENT_ID_COMMAND(id, func)                                \
    if (kitEventId == ::kit::EVT_CMD && pEvt->IdFrom() == (id)) { \
        ++pEvt->handled;                                          \
        func();                                                   \
        return ::kit::TRUE;                                       \
    }
// void func(int id): commands from ids in [first, last].
#define EVENT_ID_COMMAND_RANGE(first, last, func)                                                \
    if (kitEventId == ::kit::EVT_CMD && pEvt->IdFrom() >= (first) && pEvt->IdFrom() <= (last)) { \
        ++pEvt->handled;                                                                         \
        func(pEvt->IdFrom());                                                                    \
        return ::kit::TRUE;                                                                      \
    }

// void func(EventArgs*) (or a derived event class)
#define EVENT_NAME_HANDLER(name, evtId, func)                  \
    if (kitEventId == (evtId) && pEvt->NameFrom() == (name)) { \
        ++pEvt->handled;                                       \
        func(pEvt);                                            \
        return ::kit::TRUE;                                    \
    }
#define EVENT_ID_HANDLER(id, evtId, func)                  \
    if (kitEventId == (evtId) && pEvt->IdFrom() == (id)) { \
        ++pEvt->handled;                                   \
        func(pEvt);                                        \
        return ::kit::TRUE;                                \
    }
#define EVENT_HANDLER(evtId, func) \
    if (kitEventId == (evtId)) {   \
        ++pEvt->handled;           \
        func(pEvt);                \
        return ::kit::TRUE;        \
    }
