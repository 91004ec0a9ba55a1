#pragma once

// Event subscription. A window's event set knows which events it fires (the
// kit's own and those a class adds with AddEvent); a handler subscribes by
// id or name. Subscribing the same member function of the same object (or
// the same free function) twice has no effect; lambdas are always new.
// Handlers run in subscription order; one answering true counts as having
// handled the event. A muted set fires nothing.

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/wnd/event_args.h"

namespace kit {

class Subscriber {
public:
    // A member function taking EventArgs* or a derived event class.
    template <typename Obj, typename Evt>
    Subscriber(bool (Obj::*fn)(Evt*), Obj* obj)
        : m_call([fn, obj](EventArgs* e) { return (obj->*fn)(static_cast<Evt*>(e)); }),
          m_identity(IdentityOf(obj, fn)) {
        static_assert(std::is_base_of_v<EventArgs, Evt>);
    }
    template <typename Evt>
    Subscriber(bool (*fn)(Evt*))  // NOLINT: implicit, like a plain function pointer
        : m_call([fn](EventArgs* e) { return fn(static_cast<Evt*>(e)); }),
          m_identity(IdentityOf(nullptr, fn)) {
        static_assert(std::is_base_of_v<EventArgs, Evt>);
    }
    // Any callable; never equal to another subscriber.
    template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<bool, F&, EventArgs*> &&
                                                      !std::is_pointer_v<std::decay_t<F>> &&
                                                      !std::is_same_v<std::decay_t<F>, Subscriber>>>
    Subscriber(F callable)  // NOLINT: implicit so lambdas can be passed directly
        : m_call(std::move(callable)) {}

    bool operator()(EventArgs* e) const { return m_call(e); }
    bool SameAs(const Subscriber& other) const {
        return !m_identity.empty() && m_identity == other.m_identity;
    }

private:
    template <typename Fn>
    static std::string IdentityOf(const void* obj, Fn fn) {
        std::string id(sizeof(obj) + sizeof(fn), '\0');
        std::memcpy(id.data(), &obj, sizeof(obj));
        std::memcpy(id.data() + sizeof(obj), &fn, sizeof(fn));
        return id;
    }

    std::function<bool(EventArgs*)> m_call;
    std::string m_identity;
};

class SEvent {
public:
    SEvent(int id, std::wstring name) : m_id(id), m_name(std::move(name)) {}
    int GetID() const { return m_id; }
    const std::wstring& GetName() const { return m_name; }

    bool Subscribe(const Subscriber& subscriber);
    bool Unsubscribe(const Subscriber& subscriber);
    void Fire(EventArgs& args);
    size_t SubscriberCount() const { return m_subscribers.size(); }

private:
    int m_id;
    std::wstring m_name;
    // Shared so that handlers may unsubscribe while the event fires.
    std::vector<std::shared_ptr<Subscriber>> m_subscribers;
};

class SEventSet {
public:
    // False when the id is there already.
    bool AddEvent(int id, LPCWSTR name);
    template <typename T>
    bool AddEvent() {
        return AddEvent(T::EventID, T::EventName());
    }
    void RemoveEvent(int id);
    bool IsEventPresent(int id) const { return m_events.count(id) != 0; }
    SEvent* GetEventObject(int id);
    SEvent* GetEventObject(const std::wstring& name);

    // False when the event is unknown or the subscriber is there already.
    bool subscribeEvent(int id, const Subscriber& subscriber);
    bool subscribeEvent(const std::wstring& name, const Subscriber& subscriber);
    template <typename Obj, typename Evt>
    bool subscribeEvent(bool (Obj::*fn)(Evt*), Obj* obj) {
        return subscribeEvent(Evt::EventID, Subscriber(fn, obj));
    }
    bool unsubscribeEvent(int id, const Subscriber& subscriber);

    void FireEvent(EventArgs& args);

    void setMutedState(bool muted) { m_muted = muted; }
    bool isMuted() const { return m_muted; }

private:
    std::map<int, std::unique_ptr<SEvent>> m_events;
    bool m_muted = false;
};

}  // namespace kit
