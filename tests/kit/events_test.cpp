// Events: custom events, subscription rules, bubbling through owners to the
// host, muting, and host event maps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/wnd/event_map.h"
#include "kit/wnd/swindow.h"
#include "tests/kit/kit_app_fixture.h"
#include "tests/kit/kit_test_container.h"

namespace {

using namespace kit;

// Event arguments with their own id and name; a window must register them before it can take
// subscribers for them.
class EventCBSelChanging : public TplEventArgs<EventCBSelChanging> {
public:
    // GetID returns this id, so logs and the host record it as 10001010.
    KIT_EVENT_ID_NAME(10001010, L"on_combobox_sel_changing")
    using TplEventArgs::TplEventArgs;
    // Both stay -1 until Select fills them in.
    int nOldSel = -1;
    int nNewSel = -1;
};

// A control that fires an event of its own, registered by its constructor.
class Combo : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"testcombo")
public:
    // Registering the event in the combo's own event set is what lets subscriptions to it succeed
    // by id or by name; the panel never does this, so its subscriptions fail.
    Combo() { AddEvent(EventCBSelChanging::EventID, EventCBSelChanging::EventName()); }
    void Select(int oldSel, int newSel) {
        EventCBSelChanging evt(this);
        evt.nOldSel = oldSel;
        evt.nNewSel = newSel;
        // Combo's subscribers run first; the event then passes to the owners and finally to the
        // container.
        FireEvent(evt);
    }
};

// Collects what reaches it, in order.
struct Listener {
    // Not owned; it points at the fixture's log, which outlives every listener.
    std::vector<std::string>* log;
    std::string tag;
    bool answer = true;
    // When set, the handler clears bubbleUp, so owners and the host never see the event.
    bool stopBubbling = false;

    bool OnAny(EventArgs* e) {
        log->push_back(tag + ":" + std::to_string(e->GetID()));
        if (stopBubbling) e->bubbleUp = false;
        // Returning true marks the event as handled; FireCommand reports true only when some
        // handler did so.
        return answer;
    }
    bool OnSel(EventCBSelChanging* e) {
        log->push_back(tag + ":" + std::to_string(e->nOldSel) + ">" + std::to_string(e->nNewSel));
        return true;
    }
};

class Events : public kittest::AppFixture {
protected:
    void SetUp() override {
        top = SAutoRefPtr<SWindow>::Adopt(new SWindow());
        // Events that bubble past top reach this container, which records them for the tests to
        // check.
        top->SetContainer(&container);
        top->CreateChildrenFromXml(
            L"<window name=\"panel\"><window name=\"inner\">"
            L"<button name=\"btn_ok\" id=\"1\"/></window></window>");
        panel = top->FindChildByName(L"panel");
        inner = top->FindChildByName(L"inner");
        button = top->FindChildByName(L"btn_ok");
        // A failed assertion here ends SetUp and skips the test body.
        ASSERT_TRUE(panel && inner && button);
    }

    kittest::TestContainer container;
    SAutoRefPtr<SWindow> top;
    SWindow* panel = nullptr;
    SWindow* inner = nullptr;
    SWindow* button = nullptr;
    std::vector<std::string> log;
};

TEST_F(Events, CommandsBubbleThroughTheOwnersToTheHost) {
    Listener onButton{&log, "button"};
    Listener onPanel{&log, "panel"};
    EXPECT_TRUE(button->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onButton)));
    // Subscribing by the name "on_command" reaches the same event as EVT_CMD; the log shows both
    // listeners with id 10000.
    EXPECT_TRUE(panel->subscribeEvent(L"on_command", Subscriber(&Listener::OnAny, &onPanel)));
    EXPECT_TRUE(button->FireCommand());
    // The button's own subscriber runs first, then each owner in turn (button, inner, panel);
    // inner has no subscriber.
    EXPECT_EQ(log, (std::vector<std::string>{"button:10000", "panel:10000"}));
    ASSERT_EQ(container.events.size(), 1u);
    EXPECT_EQ(container.events[0].id, EVT_CMD);
    EXPECT_EQ(container.events[0].from, L"btn_ok");
}

TEST_F(Events, AHandlerCanStopTheBubbling) {
    // The fourth field is stopBubbling, so inner ends the chain before panel and the host.
    Listener onInner{&log, "inner", true, true};
    Listener onPanel{&log, "panel"};
    inner->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onInner));
    panel->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onPanel));
    EXPECT_TRUE(button->FireCommand());
    EXPECT_EQ(log, (std::vector<std::string>{"inner:10000"}));
    EXPECT_TRUE(container.events.empty());
}

TEST_F(Events, AMutedWindowNeitherFiresNorPassesOn) {
    Listener onInner{&log, "inner"};
    Listener onButton{&log, "button"};
    inner->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onInner));
    button->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onButton));
    // Muting inner stops its own subscribers and also blocks passing the event further up.
    inner->GetEventSet()->setMutedState(true);
    EXPECT_TRUE(button->FireCommand());  // the button's own handler took it
    EXPECT_EQ(log, (std::vector<std::string>{"button:10000"}));
    EXPECT_TRUE(container.events.empty());
    button->GetEventSet()->setMutedState(true);
    // Once the button itself is muted, no handler runs and FireCommand reports false.
    EXPECT_FALSE(button->FireCommand());
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(Events, CustomEventsBySubscriptionIdOrNameAndThroughAnOwner) {
    SAutoRefPtr<Combo> combo = SAutoRefPtr<Combo>::Adopt(new Combo());
    panel->InsertChild(combo);
    Listener onCombo{&log, "combo"};
    Listener onPanel{&log, "panel"};
    // This overload takes the event type from OnSel's parameter, so no id is given.
    EXPECT_TRUE(combo->subscribeEvent(&Listener::OnSel, &onCombo));
    EXPECT_TRUE(
        combo->subscribeEvent(L"on_combobox_sel_changing", Subscriber(&Listener::OnAny, &onPanel)));
    // The panel never registered the event: its subscribers cannot take it.
    EXPECT_FALSE(
        panel->subscribeEvent(EventCBSelChanging::EventID, Subscriber(&Listener::OnAny, &onPanel)));
    EXPECT_FALSE(
        panel->subscribeEvent(L"on_combobox_sel_changing", Subscriber(&Listener::OnAny, &onPanel)));
    combo->Select(0, 2);
    // Both log entries come from the combo's subscribers; the panel only relays the event to the
    // host.
    EXPECT_EQ(log, (std::vector<std::string>{"combo:0>2", "panel:10001010"}));
    ASSERT_EQ(container.events.size(), 1u);
    EXPECT_EQ(container.events[0].id, 10001010);

    // A list inside a combo hands its events to the combo, not to its parent.
    log.clear();
    container.events.clear();
    SAutoRefPtr<SWindow> list = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    inner->InsertChild(list);
    // Ownership, not the parent, decides the route: list sits under inner but bubbles to the
    // combo, so inner's listener stays silent.
    list->SetOwner(combo);
    Listener onInner{&log, "inner"};
    inner->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onInner));
    combo->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onCombo));
    list->FireCommand();
    EXPECT_EQ(log, (std::vector<std::string>{"combo:10000"}));
}

TEST_F(Events, DuplicateSubscriptionsAreIgnoredButLambdasAreNot) {
    Listener onButton{&log, "button"};
    EXPECT_TRUE(button->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onButton)));
    EXPECT_FALSE(button->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onButton)));
    Listener other{&log, "other"};
    EXPECT_TRUE(button->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &other)));
    int lambdaCalls = 0;
    auto lambda = [&lambdaCalls](EventArgs*) {
        ++lambdaCalls;
        return false;
    };
    EXPECT_TRUE(button->subscribeEvent(EVT_CMD, lambda));
    // Each lambda subscription is accepted, so the lambda runs twice per event.
    EXPECT_TRUE(button->subscribeEvent(EVT_CMD, lambda));
    // 424242 was never registered on the button, so the subscription fails.
    EXPECT_FALSE(button->subscribeEvent(424242, lambda));
    EventCmd evt(button);
    // Clearing bubbleUp before firing keeps the event on the button.
    evt.bubbleUp = false;
    button->FireEvent(evt);
    EXPECT_EQ(log, (std::vector<std::string>{"button:10000", "other:10000"}));
    EXPECT_EQ(lambdaCalls, 2);
    // handled counts the subscribers that returned true: the two listeners, but neither lambda
    // call.
    EXPECT_EQ(evt.handled, 2);  // the lambdas answered false
    // Unsubscribing matches the same member function and object that were passed when subscribing.
    EXPECT_TRUE(button->unsubscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &onButton)));
    log.clear();
    button->FireCommand();
    EXPECT_EQ(log, (std::vector<std::string>{"other:10000"}));
}

TEST_F(Events, AHandlerMayUnsubscribeAnotherWhileTheEventFires) {
    Listener second{&log, "second"};
    bool removed = false;
    // Subscribed first, so it runs first and removes second before second's turn; the empty log
    // proves that.
    button->subscribeEvent(EVT_CMD, [&](EventArgs*) {
        removed = button->unsubscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &second));
        return true;
    });
    button->subscribeEvent(EVT_CMD, Subscriber(&Listener::OnAny, &second));
    button->FireCommand();
    EXPECT_TRUE(removed);
    EXPECT_TRUE(log.empty());
}

// A host's event map.
class MappedHost : public kittest::TestContainer {
public:
    // Records, in call order, the map entries that matched.
    std::vector<std::string> calls;

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_ok", OnOk)
        EVENT_ID_COMMAND(2, OnCancel)
        EVENT_ID_HANDLER(7, EventCBSelChanging::EventID, OnSelChanging)
    EVENT_MAP_END()
    // clang-format on

    void OnOk() { calls.push_back("ok"); }
    void OnCancel() { calls.push_back("cancel"); }
    void OnSelChanging(EventArgs* e) {
        // The cast relies on the map entry for id 7 matching only EventCBSelChanging::EventID.
        auto* sel = static_cast<EventCBSelChanging*>(e);
        calls.push_back("sel " + std::to_string(sel->nNewSel));
    }
};

TEST_F(Events, HostEventMapsMatchByNameIdAndEvent) {
    MappedHost host;
    top->SetContainer(&host);
    EXPECT_TRUE(button->FireCommand());
    SAutoRefPtr<Combo> combo = SAutoRefPtr<Combo>::Adopt(new Combo());
    panel->InsertChild(combo);
    combo->SetID(2);
    EXPECT_TRUE(combo->FireCommand());
    // Only the id 7 entry takes this event, so the map leaves it alone while the combo's id is 2.
    combo->Select(1, 3);  // id 2, not 7: no entry
    combo->SetID(7);
    combo->Select(1, 4);
    // inner matches no entry by name or id, so the command counts as unhandled.
    EXPECT_FALSE(inner->FireCommand());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ok", "cancel", "sel 4"}));
    // All five fired events reach the host whether or not an entry matched: three commands and two
    // selection changes.
    EXPECT_EQ(host.events.size(), 5u);
}

}  // namespace
