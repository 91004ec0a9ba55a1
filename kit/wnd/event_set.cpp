/*
 * Keeps per-event handler lists and the set that maps event ids to them. FireEvent finds the event
 * by the args' id, and SEvent::Fire runs each handler in turn, counting true answers in
 * args.handled. Every handler runs whether or not an earlier one handled the event.
 */
#include "kit/wnd/event_set.h"

#include <algorithm>

namespace kit {

// Lambdas and other callables carry no identity, so SameAs never matches them and each one is
// added.
bool SEvent::Subscribe(const Subscriber& subscriber) {
    for (const auto& existing : m_subscribers) {
        if (existing->SameAs(subscriber)) return false;
    }
    m_subscribers.push_back(std::make_shared<Subscriber>(subscriber));
    return true;
}

// Removes the first match only; a subscriber without identity is never found.
bool SEvent::Unsubscribe(const Subscriber& subscriber) {
    const auto found = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                    [&](const auto& s) { return s->SameAs(subscriber); });
    if (found == m_subscribers.end()) return false;
    m_subscribers.erase(found);
    return true;
}

void SEvent::Fire(EventArgs& args) {
    // The copy holds shared_ptrs, so a handler removed mid-fire stays alive until the loop ends;
    // presence is checked by pointer.
    const auto snapshot = m_subscribers;
    for (const auto& subscriber : snapshot) {
        // One unsubscribed by an earlier handler does not run.
        if (std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) ==
            m_subscribers.end()) {
            continue;
        }
        if ((*subscriber)(&args)) ++args.handled;
    }
}

// The first name given for an id stays, and a null name is stored as empty.
bool SEventSet::AddEvent(int id, LPCWSTR name) {
    if (m_events.count(id) != 0) return false;
    m_events.emplace(id, std::make_unique<SEvent>(id, name ? name : L""));
    return true;
}

void SEventSet::RemoveEvent(int id) {
    m_events.erase(id);
}

SEvent* SEventSet::GetEventObject(int id) {
    const auto found = m_events.find(id);
    return found == m_events.end() ? nullptr : found->second.get();
}

SEvent* SEventSet::GetEventObject(const std::wstring& name) {
    // An empty name never matches; among equal names the lowest id wins, since the map iterates in
    // ascending order.
    for (auto& [id, event] : m_events) {
        if (!name.empty() && event->GetName() == name) return event.get();
    }
    return nullptr;
}

bool SEventSet::subscribeEvent(int id, const Subscriber& subscriber) {
    SEvent* event = GetEventObject(id);
    return event && event->Subscribe(subscriber);
}

bool SEventSet::subscribeEvent(const std::wstring& name, const Subscriber& subscriber) {
    SEvent* event = GetEventObject(name);
    return event && event->Subscribe(subscriber);
}

bool SEventSet::unsubscribeEvent(int id, const Subscriber& subscriber) {
    SEvent* event = GetEventObject(id);
    return event && event->Unsubscribe(subscriber);
}

// Muted sets and ids never added drop the event silently.
void SEventSet::FireEvent(EventArgs& args) {
    if (m_muted) return;
    if (SEvent* event = GetEventObject(args.GetID())) event->Fire(args);
}

}  // namespace kit
