#pragma once

// Event arguments. Each event class names its id and its name; the sender's
// id and name travel with it. `handled` counts the handlers that reported
// handling it; a handler clears `bubbleUp` to keep it from the sender's
// owners and host.
//
//   class EventCBSelChanging : public TplEventArgs<EventCBSelChanging> {
//   public:
//       KIT_EVENT_ID_NAME(10001010, L"on_combobox_sel_changing")
//       using TplEventArgs::TplEventArgs;
//       int nOldSel = -1;
//       int nNewSel = -1;
//   };

#include <string>

#include "kit/core/geometry.h"

namespace kit {

class SObject;

// Event ids of the kit.
enum : int {
    EVT_SETFOCUS = 8000,
    EVT_KILLFOCUS = 8001,
    EVT_CREATE = 8002,
    EVT_DESTROY = 8003,
    EVT_SIZE = 8004,
    EVT_VISIBLECHANGED = 8005,
    EVT_STATECHANGED = 8006,
    EVT_MOUSE_HOVER = 9000,
    EVT_MOUSE_LEAVE = 9001,
    EVT_CMD = 10000,
    // Ids from here on are free for the program's own events.
    EVT_EXTERNAL_BEGIN = 10000000,
};

class EventArgs {
public:
    explicit EventArgs(SObject* sender);
    virtual ~EventArgs() = default;
    EventArgs(const EventArgs&) = delete;
    EventArgs& operator=(const EventArgs&) = delete;

    virtual int GetID() const = 0;
    virtual LPCWSTR GetName() const = 0;

    SObject* Sender() const { return sender; }
    int IdFrom() const { return idFrom; }
    const std::wstring& NameFrom() const { return nameFrom; }

    SObject* sender;
    int idFrom;
    std::wstring nameFrom;
    int handled = 0;
    bool bubbleUp = true;
};

template <typename T>
class TplEventArgs : public EventArgs {
public:
    using EventArgs::EventArgs;
    int GetID() const override { return T::EventID; }
    LPCWSTR GetName() const override { return T::EventName(); }
};

}  // namespace kit

#define KIT_EVENT_ID_NAME(id, name)      \
    static constexpr int EventID = (id); \
    static ::kit::LPCWSTR EventName() {  \
        return name;                     \
    }

namespace kit {

class EventCmd : public TplEventArgs<EventCmd> {
public:
    KIT_EVENT_ID_NAME(EVT_CMD, L"on_command")
    using TplEventArgs::TplEventArgs;
};

class EventSwndMouseHover : public TplEventArgs<EventSwndMouseHover> {
public:
    KIT_EVENT_ID_NAME(EVT_MOUSE_HOVER, L"on_mouse_hover")
    using TplEventArgs::TplEventArgs;
};

class EventSwndMouseLeave : public TplEventArgs<EventSwndMouseLeave> {
public:
    KIT_EVENT_ID_NAME(EVT_MOUSE_LEAVE, L"on_mouse_leave")
    using TplEventArgs::TplEventArgs;
};

class EventSwndStateChanged : public TplEventArgs<EventSwndStateChanged> {
public:
    KIT_EVENT_ID_NAME(EVT_STATECHANGED, L"on_state_changed")
    using TplEventArgs::TplEventArgs;
    DWORD dwOldState = 0;
    DWORD dwNewState = 0;
    bool CheckState(DWORD flag) const { return ((dwOldState ^ dwNewState) & flag) != 0; }
};

class EventSwndVisibleChanged : public TplEventArgs<EventSwndVisibleChanged> {
public:
    KIT_EVENT_ID_NAME(EVT_VISIBLECHANGED, L"on_visible_changed")
    using TplEventArgs::TplEventArgs;
};

class EventSwndSize : public TplEventArgs<EventSwndSize> {
public:
    KIT_EVENT_ID_NAME(EVT_SIZE, L"on_size")
    using TplEventArgs::TplEventArgs;
    CSize szWnd;
};

class EventSwndCreate : public TplEventArgs<EventSwndCreate> {
public:
    KIT_EVENT_ID_NAME(EVT_CREATE, L"on_create")
    using TplEventArgs::TplEventArgs;
};

class EventSwndDestroy : public TplEventArgs<EventSwndDestroy> {
public:
    KIT_EVENT_ID_NAME(EVT_DESTROY, L"on_destroy")
    using TplEventArgs::TplEventArgs;
};

class EventSetFocus : public TplEventArgs<EventSetFocus> {
public:
    KIT_EVENT_ID_NAME(EVT_SETFOCUS, L"on_set_focus")
    using TplEventArgs::TplEventArgs;
};

class EventKillFocus : public TplEventArgs<EventKillFocus> {
public:
    KIT_EVENT_ID_NAME(EVT_KILLFOCUS, L"on_kill_focus")
    using TplEventArgs::TplEventArgs;
};

}  // namespace kit
