// SWindow on its own: attribute answers, state, kit messages and the
// handled state, tree operations and user data.

#include "kit/wnd/swindow.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "tests/kit/kit_app_fixture.h"
#include "tests/kit/kit_test_container.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

// One row of the attribute table: the attribute name and value handed to SetAttribute, and the
// HRESULT the window must return for them.
struct AttrCase {
    const wchar_t* name;
    const wchar_t* value;
    HRESULT expected;
};
// gtest finds this overload by argument-dependent lookup and uses it to print a failing row as
// name="value", converting both wide strings to UTF-8 first.
void PrintTo(const AttrCase& c, std::ostream* os) {
    *os << platform::WideToUtf8(c.name) << "=\"" << platform::WideToUtf8(c.value) << '"';
}

// Each row of the table runs against its own freshly made SWindow, inside the application set up
// by AppFixture.
class WindowAttributes : public kittest::AppFixture,
                         public ::testing::WithParamInterface<AttrCase> {};

TEST_P(WindowAttributes, Answers) {
    // Adopt takes over the reference from new without adding one, so the smart pointer holds a
    // count of 1; the tree test below relies on that count.
    SAutoRefPtr<SWindow> w = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    // With FALSE as the third argument the call is the same kind that the redraw test below sees
    // repaint. Only the returned code is checked here.
    EXPECT_EQ(w->SetAttribute(GetParam().name, GetParam().value, FALSE), GetParam().expected);
}

// In this table, ids accept numbers and symbols such as IDCANCEL but not words. Attribute names
// match in any case, while align values must match case exactly. @color references must name an
// existing colour, padding needs one, two or four values (three fails), and an unknown class still
// gives S_OK. Among accepted attributes, colorText returns S_OK and name returns S_FALSE; in the
// redraw test only colorText repaints. An unknown attribute name gives E_FAIL.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowAttributes,
    ::testing::Values(
        AttrCase{L"id", L"12", S_FALSE}, AttrCase{L"ID", L"IDCANCEL", S_FALSE},
        AttrCase{L"id", L"twelve", E_INVALIDARG}, AttrCase{L"name", L"x", S_FALSE},
        AttrCase{L"colorText", L"#112233", S_OK}, AttrCase{L"COLORTEXT", L"#112233", S_OK},
        AttrCase{L"colorText", L"@color/font_nm", S_OK},
        AttrCase{L"colorText", L"@color/nothing", E_INVALIDARG},
        AttrCase{L"colorText", L"blue", E_INVALIDARG}, AttrCase{L"align", L"center", S_OK},
        AttrCase{L"align", L"Center", E_INVALIDARG}, AttrCase{L"valign", L"middle", S_OK},
        AttrCase{L"padding", L"1,2dp,3px,4sp", S_OK}, AttrCase{L"padding", L"1,2,3", E_INVALIDARG},
        AttrCase{L"margin", L"2", S_OK}, AttrCase{L"alpha", L"0x80", S_OK},
        AttrCase{L"visible", L"false", S_FALSE}, AttrCase{L"focusable", L"yes", S_FALSE},
        AttrCase{L"data", L"0xFFFFFFFF", S_FALSE}, AttrCase{L"text", L"abc", S_OK},
        AttrCase{L"class", L"no_such_class", S_OK}, AttrCase{L"noSuchAttribute", L"1", E_FAIL}),
    [](const auto& p) {
        // Test names must be unique, and several rows share an attribute name, so the row index is
        // appended; row 4, for example, becomes colorText_4.
        std::string name = platform::WideToUtf8(p.param.name);
        return name + "_" + std::to_string(p.index);
    });

using Window = kittest::AppFixture;

// Only "0" and lower-case "false" read as false; "FALSE" and "no" both count as true. The cases
// alternate, so most steps flip the visibility, and a value that was ignored would leave the old
// state showing.
TEST_F(Window, BooleanAttributesAreFalseOnlyForZeroAndFalse) {
    SAutoRefPtr<SWindow> w = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    const std::pair<const wchar_t*, bool> kCases[] = {
        {L"0", false}, {L"1", true}, {L"false", false}, {L"FALSE", true}, {L"no", true}};
    for (const auto& [text, expected] : kCases) {
        w->SetAttribute(L"visible", text, TRUE);
        EXPECT_EQ(w->IsVisible() != FALSE, expected) << platform::WideToUtf8(text);
    }
}

// The container counts the redraw requests it receives. A call with the third argument TRUE asks
// for none.
TEST_F(Window, AttributesSetOutsideLoadingRedraw) {
    kittest::TestContainer container;
    SAutoRefPtr<SWindow> w = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    w->SetContainer(&container);
    w->SetAttribute(L"colorText", L"#112233", TRUE);
    EXPECT_EQ(container.redraws, 0);
    // Setting the same colour again after loading still asks for a redraw, so the window does not
    // compare the new value with the old one.
    w->SetAttribute(L"colorText", L"#112233", FALSE);
    EXPECT_EQ(container.redraws, 1);
    // A name change needs no repaint, and a rejected value asks for none either, so the count
    // stays at 1.
    w->SetAttribute(L"name", L"quiet", FALSE);
    w->SetAttribute(L"colorText", L"bad", FALSE);
    EXPECT_EQ(container.redraws, 1);
    // Hidden windows ask for nothing.
    w->SetVisible(FALSE);
    w->SetAttribute(L"colorText", L"#000000", FALSE);
    EXPECT_EQ(container.redraws, 1);
}

// The state index maps normal to 0, hover to 1, push-down and checked to 2, and disabled to 3.
// EVT_STATECHANGED carries the old and new state masks.
TEST_F(Window, StateChangesFireOnceWithOldAndNew) {
    SAutoRefPtr<SWindow> parent = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    SAutoRefPtr<SWindow> w = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    parent->InsertChild(w);
    std::vector<std::pair<DWORD, DWORD>> changes;
    w->subscribeEvent(EVT_STATECHANGED, [&](EventArgs* e) {
        auto* s = static_cast<EventSwndStateChanged*>(e);
        changes.emplace_back(s->dwOldState, s->dwNewState);
        return true;
    });
    EXPECT_EQ(w->GetStateIndex(), 0);
    w->ModifyState(WndState_Hover, 0);
    EXPECT_EQ(w->GetStateIndex(), 1);
    // Adding a bit that is already set leaves the mask unchanged and fires no event.
    w->ModifyState(WndState_Hover, 0);  // no change, no event
    // Adding one bit and removing another in a single call fires one event, from Hover straight to
    // PushDown.
    w->ModifyState(WndState_PushDown, WndState_Hover);
    EXPECT_EQ(w->GetStateIndex(), 2);
    w->ModifyState(0, WndState_PushDown);
    w->SetCheck(TRUE);
    EXPECT_EQ(w->GetStateIndex(), 2);
    // Disabling the parent makes IsDisabled(TRUE) true through the ancestor, while the window's
    // own bit stays clear. The index becomes 3, but no state event is recorded for it, since the
    // expected list ends at Check.
    parent->EnableWindow(FALSE);
    EXPECT_TRUE(w->IsDisabled(TRUE));
    EXPECT_FALSE(w->IsDisabled(FALSE));
    EXPECT_EQ(w->GetStateIndex(), 3);
    EXPECT_EQ(changes, (std::vector<std::pair<DWORD, DWORD>>{{0, WndState_Hover},
                                                             {WndState_Hover, WndState_PushDown},
                                                             {WndState_PushDown, 0},
                                                             {0, WndState_Check}}));
}

// A control with its own message map on top of the window's.
class Gauge : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"gauge")
public:
    // Private message numbers above WM_USER, handled only through Gauge's map.
    static constexpr UINT kKeep = WM_USER + 10;
    static constexpr UINT kPass = WM_USER + 11;
    // Holds the wParam of the last UM_SETSCALE this control saw.
    int scaleSeen = 0;
    // The handled flag of the outer kKeep message, read after a nested send whose handler cleared
    // its own flag.
    BOOL handledAfterNestedSend = FALSE;

    // clang-format off
    SOUI_MSG_MAP_BEGIN()
        MESSAGE_HANDLER_EX(kKeep, OnKeep)
        MESSAGE_HANDLER_EX(kPass, OnPass)
        MESSAGE_HANDLER_EX(UM_SETSCALE, OnSetScale)
    SOUI_MSG_MAP_END()
    // clang-format on

    LRESULT OnKeep(UINT, WPARAM wp, LPARAM) {
        // The nested kPass handler calls SetMsgHandled(FALSE). Reading IsMsgHandled afterwards
        // shows whether the outer message's flag survived; the test expects TRUE.
        if (wp == 1) {
            BOOL nested = TRUE;
            SendSwndMessage(kPass, 0, 0, &nested);
            handledAfterNestedSend = IsMsgHandled();
        }
        return 5;
    }
    LRESULT OnPass(UINT, WPARAM, LPARAM) {
        // The handler returns a result but reports the message as not handled, so the caller
        // receives 6 with handled FALSE.
        SetMsgHandled(FALSE);
        return 6;
    }
    LRESULT OnSetScale(UINT msg, WPARAM wp, LPARAM lp) {
        scaleSeen = static_cast<int>(wp);
        SetMsgHandled(FALSE);  // the window's own handling goes on
        // The direct call applies the scale to this window; the test then sees the same scale on
        // its child.
        return OnMsgSetScale(msg, wp, lp);
    }
};

TEST_F(Window, KitMessagesReportTheHandledState) {
    SAutoRefPtr<Gauge> g = SAutoRefPtr<Gauge>::Adopt(new Gauge());
    BOOL handled = FALSE;
    EXPECT_EQ(g->SendSwndMessage(Gauge::kKeep, 0, 0, &handled), 5);
    EXPECT_TRUE(handled);
    EXPECT_EQ(g->SendSwndMessage(Gauge::kPass, 0, 0, &handled), 6);
    EXPECT_FALSE(handled);
    // A message with no handler in any map leaves handled FALSE.
    g->SendSwndMessage(WM_USER + 99, 0, 0, &handled);
    EXPECT_FALSE(handled);
    g->SendSwndMessage(Gauge::kKeep, 1, 0, &handled);
    EXPECT_TRUE(g->handledAfterNestedSend);

    SAutoRefPtr<SWindow> child = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    g->InsertChild(child);
    // The scale passes through Gauge's handler and also reaches the child window.
    g->SendSwndMessage(UM_SETSCALE, 200, 0, &handled);
    EXPECT_EQ(g->scaleSeen, 200);
    EXPECT_EQ(g->GetScale(), 200);
    EXPECT_EQ(child->GetScale(), 200);
}

TEST_F(Window, ChildrenMoveBetweenParentsAndStayAliveWhileHeld) {
    SAutoRefPtr<SWindow> a = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    SAutoRefPtr<SWindow> b = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    kittest::TestContainer containerB;
    b->SetContainer(&containerB);
    auto make = [](const wchar_t* name) {
        auto w = SAutoRefPtr<SWindow>::Adopt(new SWindow());
        w->SetName(name);
        return w;
    };
    auto x = make(L"x");
    auto y = make(L"y");
    auto z = make(L"z");
    // x is appended, y is put first, and z goes right after y, giving the order y, z, x.
    a->InsertChild(x);
    a->InsertChild(y, ICWND_FIRST);
    a->InsertChild(z, y);
    std::vector<std::wstring> order;
    for (SWindow* c = a->GetFirstChild(); c; c = c->GetNextSibling()) order.push_back(c->GetName());
    EXPECT_EQ(order, (std::vector<std::wstring>{L"y", L"z", L"x"}));
    // The count is 2: one reference from the test's pointer and one from the parent a.
    EXPECT_EQ(x->GetRefCount(), 2);

    // Inserting z into b takes it out of a, and its parent, owner and container follow b. The
    // count stays at 2, so the move does not leave an extra reference behind.
    b->InsertChild(z);
    EXPECT_EQ(a->GetChildrenCount(), 2);
    EXPECT_EQ(z->GetParent(), b.get());
    EXPECT_EQ(z->GetOwner(), b.get());
    EXPECT_EQ(z->GetContainer(), &containerB);
    EXPECT_EQ(z->GetRefCount(), 2);
    EXPECT_EQ(a->GetLastChild(), x.get());

    // No window can hold one of its ancestors.
    z->InsertChild(b);
    EXPECT_EQ(b->GetParent(), nullptr);
    z->InsertChild(z);
    EXPECT_EQ(z->GetChildrenCount(), 0);

    // The first removal succeeds; the second finds no such child and returns false. Removal drops
    // the parent's reference and clears the container.
    EXPECT_TRUE(b->RemoveChild(z));
    EXPECT_FALSE(b->RemoveChild(z));
    EXPECT_EQ(z->GetRefCount(), 1);
    EXPECT_EQ(z->GetContainer(), nullptr);
}

TEST_F(Window, DestroyTellsTheWholeSubtree) {
    SAutoRefPtr<SWindow> top = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    // CreateChildrenFromXml returns the created top element, here panel with its two children a
    // and b.
    SWindow* panel = top->CreateChildrenFromXml(
        L"<window name=\"panel\"><window name=\"a\"/><window name=\"b\"/></window>");
    ASSERT_NE(panel, nullptr);
    std::vector<std::wstring> destroyed;
    // The lambda captures w by value, so each handler records its own window's name.
    for (SWindow* w : {panel, panel->GetChild(0), panel->GetChild(1)}) {
        w->subscribeEvent(EVT_DESTROY, [&destroyed, w](EventArgs*) {
            destroyed.push_back(w->GetName());
            return true;
        });
    }
    // The extra reference keeps b alive after the panel is destroyed.
    SAutoRefPtr<SWindow> keep(panel->GetChild(1));
    EXPECT_TRUE(top->DestroyChild(panel));
    // The parent hears EVT_DESTROY first, then its children in sibling order.
    EXPECT_EQ(destroyed, (std::vector<std::wstring>{L"panel", L"a", L"b"}));
    EXPECT_EQ(top->GetChildrenCount(), 0);
    // A child someone holds outlives its destroyed parent, detached.
    EXPECT_EQ(keep->GetParent(), nullptr);
}

TEST_F(Window, UserDataAndMoves) {
    SAutoRefPtr<SWindow> w = SAutoRefPtr<SWindow>::Adopt(new SWindow());
    // SetUserData returns the previous value, which starts at 0.
    EXPECT_EQ(w->SetUserData(41), 0u);
    EXPECT_EQ(w->SetUserData(42), 41u);
    EXPECT_EQ(w->GetUserData(), 42u);

    std::vector<CSize> sizes;
    w->subscribeEvent(EVT_SIZE, [&](EventArgs* e) {
        sizes.push_back(static_cast<EventSwndSize*>(e)->szWnd);
        return true;
    });
    w->SetAttribute(L"margin", L"2", TRUE);
    // EVT_SIZE reports the whole window's size, so (10,10,110,60) gives 100x50. The repeated
    // identical Move fires nothing, and the third Move fires for 50x50.
    w->Move(CRect(10, 10, 110, 60));
    w->Move(CRect(10, 10, 110, 60));
    w->Move(CRect(0, 0, 50, 50));
    EXPECT_EQ(sizes, (std::vector<CSize>{CSize(100, 50), CSize(50, 50)}));
    // The client rect is the window rect (0,0,50,50) inset by the margin of 2 on each side, giving
    // (2,2,48,48).
    EXPECT_EQ(w->GetClientRect(), CRect(2, 2, 48, 48));
}

}  // namespace
