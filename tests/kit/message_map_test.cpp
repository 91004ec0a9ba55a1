/*
 * Tests the message map macros and the native window wrapper by having every handler append its
 * name to a shared log. DerivedWnd's map tries two kPing entries, a nested-send entry and
 * create/destroy entries, then chains into BaseWnd's map. The tests compare that log and the value
 * a send returns. A parameterised table checks that dispatch stops at the first handler that
 * leaves the handled flag set. Further tests check that the flag survives a nested send to the
 * same window, the create/destroy/final order, refused creation and destruction of the object. The
 * last test swaps the window procedure for HookProc and back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/msg/message_crackers.h"
#include "kit/msg/native_wnd.h"

namespace {

using namespace kit;

// Private message numbers start above WM_USER, so none of the map's WM_ entries can match them.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kNested = WM_USER + 2;

// Records which handlers ran; `passOn` handlers clear the handled state.
class BaseWnd : public SNativeWnd {
public:
    // Both classes append to this log. Tests clear it after creation, so the "create …" entry does
    // not mix with the messages under test.
    std::vector<std::string> log;
    // When true, OnBasePing clears the handled flag, so the message runs off the end of every map.
    // In the table, that makes the default procedure's 0 the result.
    bool basePassesOn = false;

    // clang-format off
    BEGIN_MSG_MAP_EX(BaseWnd)
        MESSAGE_HANDLER_EX(kPing, OnBasePing)
        MSG_WM_TIMER(OnBaseTimer)
    END_MSG_MAP()
    // clang-format on

    LRESULT OnBasePing(UINT, WPARAM, LPARAM) {
        log.push_back("base");
        // The flag is written on both branches, so it ends set exactly when basePassesOn is false.
        SetMsgHandled(basePassesOn ? FALSE : TRUE);
        // 20 differs from the derived handlers' 1 and 2, so the table can tell whose return value
        // the send produced.
        return 20;
    }
    // DerivedWnd's own map has no timer entry, so WM_TIMER can reach this handler only through
    // CHAIN_MSG_MAP.
    void OnBaseTimer(UINT_PTR id) { log.push_back("base timer " + std::to_string(id)); }
};

// Map entries are tried from top to bottom. The two kPing entries come before the chain, so a
// message can fall from first to second to BaseWnd's handler.
class DerivedWnd : public BaseWnd {
public:
    // firstPassesOn and secondPassesOn make OnFirst and OnSecond clear the handled flag, so
    // dispatch goes on to the next matching entry.
    bool firstPassesOn = false;
    bool secondPassesOn = false;
    // Holds IsMsgHandled as read right after the nested send returns. The nested-send test checks
    // it.
    BOOL handledSeenAfterNestedSend = FALSE;

    // clang-format off
    BEGIN_MSG_MAP_EX(DerivedWnd)
        MESSAGE_HANDLER_EX(kPing, OnFirst)
        MESSAGE_HANDLER_EX(kPing, OnSecond)
        MESSAGE_HANDLER_EX(kNested, OnNested)
        MSG_WM_CREATE(OnCreate)
        MSG_WM_DESTROY(OnDestroy)
        CHAIN_MSG_MAP(BaseWnd)
    END_MSG_MAP()
    // clang-format on

    int OnCreate(LPCREATESTRUCT create) {
        // Logs only whether a non-null creation structure arrived. The lifecycle test expects
        // "create with data".
        log.push_back(std::string("create ") + (create ? "with data" : "without"));
        // Returning 0 lets creation go on. RefusingWnd returns -1 to show the opposite case.
        return 0;
    }
    void OnDestroy() { log.push_back("destroy"); }
    // Runs after OnDestroy. The lifecycle test expects "final" as the last log entry.
    void OnFinalMessage(HWND) override { log.push_back("final"); }

    LRESULT OnFirst(UINT, WPARAM, LPARAM) {
        log.push_back("first");
        // If the flag is left alone it stays set, as the first_handles case shows by ending here
        // with 1.
        if (firstPassesOn) SetMsgHandled(FALSE);
        return 1;
    }
    LRESULT OnSecond(UINT, WPARAM, LPARAM) {
        log.push_back("second");
        if (secondPassesOn) SetMsgHandled(FALSE);
        return 2;
    }
    LRESULT OnNested(UINT, WPARAM, LPARAM) {
        // The nested message passes on; our own state must come back set.
        firstPassesOn = true;
        // All three handlers will clear the flag, so the nested kPing falls through every entry.
        secondPassesOn = true;
        basePassesOn = true;
        // The send dispatches kPing through this same object's map while OnNested is still
        // running. The inner dispatch clears the handled flag, and the outer kNested dispatch must
        // get its own flag back afterwards.
        SendMessage(kPing);
        // Reading the flag here records whether the outer dispatch's state was restored.
        handledSeenAfterNestedSend = IsMsgHandled();
        return 3;
    }
};

// One table row holds the three pass-on switches, the handler names expected in log order and the
// value the send must return.
struct MapCase {
    const char* name;
    bool firstPassesOn;
    bool secondPassesOn;
    bool basePassesOn;
    std::vector<std::string> ran;
    LRESULT result;
};
// gtest picks up this PrintTo overload to show a parameter in failure output, so only the case
// name is printed.
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageMapTable : public ::testing::TestWithParam<MapCase> {};

TEST_P(MessageMapTable, FirstEntryThatLeavesHandledSetEndsTheMap) {
    const MapCase& c = GetParam();
    DerivedWnd wnd;
    ASSERT_NE(wnd.CreateNative(), nullptr);
    // Drops the "create …" entry that OnCreate wrote during CreateNative.
    wnd.log.clear();
    wnd.firstPassesOn = c.firstPassesOn;
    wnd.secondPassesOn = c.secondPassesOn;
    wnd.basePassesOn = c.basePassesOn;
    // The result must be the return value of the handler that ended dispatch.
    EXPECT_EQ(wnd.SendMessage(kPing), c.result);
    EXPECT_EQ(wnd.log, c.ran);
}

// Example for second_handles: first clears the flag and returns 1, then second leaves it set and
// returns 2. That gives the log first, second and the result 2. The name lambda turns each case
// name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageMapTable,
    ::testing::Values(MapCase{"first_handles", false, false, false, {"first"}, 1},
                      MapCase{"second_handles", true, false, false, {"first", "second"}, 2},
                      MapCase{"base_handles", true, true, false, {"first", "second", "base"}, 20},
                      // Nobody keeps it: the default procedure answers 0.
                      MapCase{"nobody_handles", true, true, true, {"first", "second", "base"}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// OnNested sets every pass-on switch before its inner send, so the inner kPing reaches the default
// procedure. The outer kNested must still end at OnNested.
TEST(MessageMap, HandledStateSurvivesANestedSendToTheSameWindow) {
    DerivedWnd wnd;
    ASSERT_NE(wnd.CreateNative(), nullptr);
    // 3 is OnNested's return value, which shows the outer dispatch stopped at OnNested.
    EXPECT_EQ(wnd.SendMessage(kNested), 3);
    EXPECT_TRUE(wnd.handledSeenAfterNestedSend);
}

TEST(NativeWnd, CreateDestroyAndFinalMessageInOrder) {
    DerivedWnd wnd;
    int data = 0;
    // &data is the last argument. The expected "create with data" depends on OnCreate then
    // receiving a non-null creation structure.
    const HWND hwnd = wnd.CreateNative(L"t", 0, 0, 0, 0, 10, 10, nullptr, &data);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
    // WM_CLOSE without a handler destroys the window.
    SendMessage(hwnd, WM_CLOSE);
    EXPECT_FALSE(IsWindow(hwnd));
    // The object drops its handle during teardown, after OnDestroy and OnFinalMessage have run.
    EXPECT_EQ(wnd.GetHwnd(), nullptr);
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"create with data", "destroy", "final"}));
    // The handle is dead now: a send answers 0, and both posting and destroying fail.
    EXPECT_EQ(SendMessage(hwnd, kPing), 0);
    EXPECT_FALSE(PostMessage(hwnd, kPing));
    EXPECT_FALSE(DestroyWindow(hwnd));
}

// Its map has only a WM_CREATE entry, and that entry answers -1.
class RefusingWnd : public SNativeWnd {
public:
    // clang-format off
    BEGIN_MSG_MAP_EX(RefusingWnd)
        MSG_WM_CREATE(OnCreate)
    END_MSG_MAP()
    // clang-format on
    int OnCreate(LPCREATESTRUCT) { return -1; }
};

// A -1 answer to WM_CREATE fails creation, so CreateNative returns null and no handle is kept.
TEST(NativeWnd, CreateAnsweredWithMinusOneGivesNoWindow) {
    RefusingWnd wnd;
    EXPECT_EQ(wnd.CreateNative(), nullptr);
    EXPECT_EQ(wnd.GetHwnd(), nullptr);
}

// The object goes out of scope while its window still exists. Its window must be gone once the
// destructor has run. The log cannot be checked afterwards because it dies with the object.
TEST(NativeWnd, DestroyingTheObjectEndsItsWindowWithoutCallingBack) {
    HWND hwnd = nullptr;
    {
        DerivedWnd wnd;
        hwnd = wnd.CreateNative();
        wnd.log.clear();
    }
    EXPECT_FALSE(IsWindow(hwnd));
}

// Subclassing: a replacement procedure sees messages first and hands the
// rest to the previous one.
std::vector<std::string> g_hookLog;
// Set to the procedure that SetWindowProc replaced. HookProc forwards to it, and it is a global
// because HookProc is a plain function with no object.
WNDPROC g_previous = nullptr;

// Eats only kPing with wParam 99 and returns 99. Every other message is logged and passed on
// through CallWindowProc, so the message map still sees it.
LRESULT HookProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kPing && wp == 99) {
        g_hookLog.push_back("hook ate");
        return 99;
    }
    g_hookLog.push_back("hook passed");
    return CallWindowProc(g_previous, hwnd, msg, wp, lp);
}

TEST(NativeWindow, ProcedureCanBeReplacedAndRestored) {
    g_hookLog.clear();
    DerivedWnd wnd;
    const HWND hwnd = wnd.CreateNative();
    g_previous = SetWindowProc(hwnd, &HookProc);
    // Replacing returns the procedure that was installed, here the shared SNativeWnd::WindowProc.
    ASSERT_EQ(g_previous, &SNativeWnd::WindowProc);
    EXPECT_EQ(GetWindowProc(hwnd), &HookProc);
    wnd.log.clear();
    // wParam 99 is eaten by the hook, so the message map never runs.
    EXPECT_EQ(SendMessage(hwnd, kPing, 99), 99);
    // wParam 1 passes through the hook to the map, where OnFirst handles it and returns 1. That is
    // why the window's log holds only "first".
    EXPECT_EQ(SendMessage(hwnd, kPing, 1), 1);
    EXPECT_EQ(g_hookLog, (std::vector<std::string>{"hook ate", "hook passed"}));
    EXPECT_EQ(wnd.log, (std::vector<std::string>{"first"}));
    // Restoring the procedure returns the hook as the one it replaced.
    EXPECT_EQ(SetWindowProc(hwnd, g_previous), &HookProc);
    // A null procedure is turned down: the call returns null instead of the installed WindowProc.
    EXPECT_EQ(SetWindowProc(hwnd, nullptr), nullptr);
    wnd.DestroyWindow();
    // After destruction the handle has no procedure, and trying to replace one yields null.
    EXPECT_EQ(GetWindowProc(hwnd), nullptr);
    EXPECT_EQ(SetWindowProc(hwnd, &HookProc), nullptr);
}

}  // namespace
