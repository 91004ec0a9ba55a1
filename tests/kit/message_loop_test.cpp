/*
 * Tests the kit's nested message loops, message filters, posting from threads and per-window
 * timers, with Qt's posted-event delivery forced in one case. Recorder is a native window that
 * logs pings and WM_TIMER ticks with the handling thread, and runs closures posted to it as kRun
 * messages; this is how each test puts work inside a running loop. Filter logs its name for pings
 * and ticks and may consume them, so a test reads the filter order from a shared log and what got
 * through from Recorder::got.
 */
#include "kit/msg/message_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kit/msg/native_wnd.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

// The only user message Recorder records and Filter logs, besides WM_TIMER.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kRun = WM_USER + 2;  // runs the queued action

// A window that records what reaches it and runs actions posted to it.
class Recorder : public SNativeWnd {
public:
    // Pings and ticks as (message, wParam), in handling order; kRun messages are not recorded.
    std::vector<std::pair<UINT, WPARAM>> got;
    // Closures indexed by the wParam of their kRun message; nothing erases them, so each index
    // stays valid.
    std::vector<std::function<void()>> actions;
    // Thread that last handled any message here, compared with the test thread.
    std::thread::id lastThread;

    // Creates the native window at once, so GetHwnd is usable right after construction.
    Recorder() { CreateNative(); }

    // Posts an action that runs when the message is handled.
    void PostAction(std::function<void()> action) {
        actions.push_back(std::move(action));
        // The index is size - 1 after the push, matching the closure just stored.
        PostMessage(kRun, actions.size() - 1);
    }

    BOOL ProcessWindowMessage(HWND, UINT msg, WPARAM wp, LPARAM, LRESULT& result, DWORD) override {
        lastThread = std::this_thread::get_id();
        result = 0;
        if (msg == kRun) {
            // Copied before the call because the closure may PostAction again, and the push_back
            // there can reallocate actions under a reference.
            auto action = actions.at(wp);
            action();
            return TRUE;
        }
        // Other messages are answered TRUE with result 0 but left unrecorded.
        if (msg == kPing || msg == WM_TIMER) {
            got.emplace_back(msg, wp);
        }
        return TRUE;
    }
};

class Filter : public IMessageFilter {
public:
    Filter(std::string name, std::vector<std::string>& log, bool consume)
        : m_name(std::move(name)), m_log(log), m_consume(consume) {}
    std::function<void()> onCall;

    BOOL PreTranslateMessage(MSG* msg) override {
        // Anything but pings and ticks passes unlogged, so kRun traffic never shows in the log.
        if (msg->message != kPing && msg->message != WM_TIMER) {
            return FALSE;
        }
        m_log.push_back(m_name);
        // Runs before the answer, so a test can quit the loop or remove filters from inside
        // filtering.
        if (onCall) onCall();
        return m_consume ? TRUE : FALSE;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_consume;
};

TEST(MessageLoop, NestedLoopsReturnTheirOwnCodesInnerFirst) {
    Recorder wnd;
    SMessageLoop outer;
    SMessageLoop inner;
    std::vector<std::string> order;
    // Runs inside outer, posts the inner closure, then runs inner from here.
    wnd.PostAction([&] {
        EXPECT_EQ(SMessageLoop::GetCurrent(), &outer);
        wnd.PostAction([&] {
            EXPECT_EQ(SMessageLoop::GetCurrent(), &inner);
            // Quitting the outer loop first still returns the inner one first.
            outer.Quit(1);
            inner.Quit(2);
        });
        // Inner returns its code first, even though outer was quit earlier.
        order.push_back("inner " + std::to_string(inner.Run()));
        EXPECT_EQ(SMessageLoop::GetCurrent(), &outer);
    });
    order.push_back("outer " + std::to_string(outer.Run()));
    EXPECT_EQ(order, (std::vector<std::string>{"inner 2", "outer 1"}));
    // With both runs over, no loop is current.
    EXPECT_EQ(SMessageLoop::GetCurrent(), nullptr);
    EXPECT_FALSE(outer.IsRunning());
}

TEST(MessageLoop, QuitBeforeRunEndsTheNextRunAtOnce) {
    SMessageLoop loop;
    // A Quit before Run is kept and ends that Run with 5; it does not count as a WM_QUIT.
    loop.Quit(5);
    EXPECT_EQ(loop.Run(), 5);
    EXPECT_FALSE(loop.IsQuitByWmQuit());
}

TEST(MessageLoop, PostQuitMessageEndsTheInnermostLoop) {
    Recorder wnd;
    SMessageLoop outer;
    SMessageLoop inner;
    int innerCode = -100;
    bool innerByQuit = false;
    wnd.PostAction([&] {
        // The quit posted while inner runs ends inner, the innermost loop, with 7.
        wnd.PostAction([] { PostQuitMessage(7); });
        innerCode = inner.Run();
        innerByQuit = inner.IsQuitByWmQuit();
        // A modal loop passes the quit on to the loop around it.
        PostQuitMessage(innerCode + 1);
    });
    // Outer gets the reposted code, 7 + 1 = 8, and knows it ended by WM_QUIT.
    EXPECT_EQ(outer.Run(), 8);
    EXPECT_EQ(innerCode, 7);
    EXPECT_TRUE(innerByQuit);
    EXPECT_TRUE(outer.IsQuitByWmQuit());
}

TEST(MessageLoop, QuitWithNoLoopRunningEndsTheNextLoop) {
    PostQuitMessage(3);
    // Delivered outside any kit loop.
    QCoreApplication::sendPostedEvents();
    SMessageLoop loop;
    // The quit delivered while no kit loop ran still ends the next loop with its code 3.
    EXPECT_EQ(loop.Run(), 3);
    EXPECT_TRUE(loop.IsQuitByWmQuit());
}

TEST(MessageLoop, FiltersRunLastAddedFirstAndMayConsume) {
    std::vector<std::string> log;
    Recorder wnd;
    SMessageLoop loop;
    Filter first("first", log, false);
    Filter second("second", log, false);
    Filter eater("eater", log, true);
    EXPECT_TRUE(loop.AddMessageFilter(&first));
    EXPECT_TRUE(loop.AddMessageFilter(&second));
    // Adding the same filter twice answers FALSE and keeps one entry.
    EXPECT_FALSE(loop.AddMessageFilter(&second));
    // Ping 1 goes to the newest filter first, then the older one; neither consumes it, so it
    // reaches the window.
    wnd.PostMessage(kPing, 1);
    wnd.PostAction([&] {
        // The eater added while running is the newest, so it sees ping 2 first and consumes it;
        // the older filters are not called for it.
        loop.AddMessageFilter(&eater);
        wnd.PostMessage(kPing, 2);
        wnd.PostAction([&] { loop.Quit(0); });
    });
    loop.Run();
    // second and first for ping 1, then eater alone for ping 2; got holds only ping 1.
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first", "eater"}));
    ASSERT_EQ(wnd.got.size(), 1u);
    EXPECT_EQ(wnd.got[0].second, 1u);
}

TEST(MessageLoop, SentMessagesBypassFiltersAndOnlyTheInnermostLoopFilters) {
    std::vector<std::string> log;
    Recorder wnd;
    SMessageLoop outer;
    SMessageLoop inner;
    Filter outerEater("outer", log, true);
    Filter innerWatcher("inner", log, false);
    outer.AddMessageFilter(&outerEater);
    inner.AddMessageFilter(&innerWatcher);
    wnd.PostAction([&] {
        // A sent message is handled directly and reaches the window.
        wnd.SendMessage(kPing, 1);  // no filter sees it
        wnd.PostMessage(kPing, 2);  // the inner loop's filter only
        wnd.PostAction([&] { inner.Quit(0); });
        inner.Run();
        wnd.PostMessage(kPing, 3);  // the outer loop eats it
        wnd.PostAction([&] { outer.Quit(0); });
    });
    outer.Run();
    // inner logged ping 2 while the outer eater, not in the running loop, let it through; outer
    // logged ping 3 and ate it.
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));
    ASSERT_EQ(wnd.got.size(), 2u);
    EXPECT_EQ(wnd.got[0].second, 1u);
    EXPECT_EQ(wnd.got[1].second, 2u);
}

TEST(MessageLoop, AFilterRemovedByAnotherIsSkipped) {
    std::vector<std::string> log;
    Recorder wnd;
    SMessageLoop loop;
    Filter older("older", log, false);
    Filter newer("newer", log, false);
    loop.AddMessageFilter(&older);
    loop.AddMessageFilter(&newer);
    // The newer filter runs first and removes the older one in the same pass; the older must then
    // be skipped for this message.
    newer.onCall = [&] { loop.RemoveMessageFilter(&older); };
    wnd.PostMessage(kPing);
    wnd.PostAction([&] { loop.Quit(0); });
    loop.Run();
    // Only newer was called, and the ping still reached the window.
    EXPECT_EQ(log, (std::vector<std::string>{"newer"}));
    EXPECT_EQ(wnd.got.size(), 1u);
}

TEST(MessageLoop, DispatchMessagePassesTheFiltersOfTheRunningLoop) {
    std::vector<std::string> log;
    Recorder wnd;
    SMessageLoop loop;
    Filter eater("eater", log, true);
    wnd.PostAction([&] {
        // With no filter yet, the message reaches the window and DispatchMessage answers its
        // result, 0.
        EXPECT_EQ(DispatchMessage(MSG{wnd.GetHwnd(), kPing, 1, 0}), 0);
        loop.AddMessageFilter(&eater);
        // With the eater added to the running loop, a directly dispatched message is consumed too.
        DispatchMessage(MSG{wnd.GetHwnd(), kPing, 2, 0});
        loop.Quit(0);
    });
    loop.Run();
    EXPECT_EQ(log, (std::vector<std::string>{"eater"}));
    ASSERT_EQ(wnd.got.size(), 1u);
    EXPECT_EQ(wnd.got[0].second, 1u);
}

TEST(MessageLoop, PostsFromManyThreadsAllArriveInOrderOnTheLoopThread) {
    constexpr int kThreads = 8;
    constexpr int kEach = 250;
    Recorder wnd;
    const HWND hwnd = wnd.GetHwnd();
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread posts 250 pings with wParam t * 100000 + i, so the thread and its sequence
        // number can be recovered below.
        posters.emplace_back([hwnd, t] {
            for (int i = 0; i < kEach; ++i) {
                PostMessage(hwnd, kPing, static_cast<WPARAM>(t * 100000 + i));
            }
        });
    }
    // All 2000 pings must arrive; the threads are joined only afterwards.
    ASSERT_TRUE(kittest::RunUntil([&] { return wnd.got.size() == kThreads * kEach; }));
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(wnd.lastThread, std::this_thread::get_id());
    std::map<int, int> next;
    // Threads may interleave, but each thread's pings must arrive in the order it posted them, 0
    // upward.
    for (const auto& [msg, wp] : wnd.got) {
        const int thread = static_cast<int>(wp / 100000);
        const int seq = static_cast<int>(wp % 100000);
        EXPECT_EQ(seq, next[thread]) << "thread " << thread;
        next[thread] = seq + 1;
    }
}

TEST(MessageLoop, PostToADeadWindowIsDropped) {
    Recorder doomed;
    Recorder live;
    const HWND hwnd = doomed.GetHwnd();
    EXPECT_TRUE(PostMessage(hwnd, kPing, 1));
    EXPECT_TRUE(doomed.DestroyWindow());
    // Posting to a destroyed handle fails, and the earlier ping 1 is never delivered.
    EXPECT_FALSE(PostMessage(hwnd, kPing, 2));
    live.PostMessage(kPing, 3);
    // live's ping is posted later, so its arrival shows the queue has moved past the earlier post
    // to the destroyed window.
    ASSERT_TRUE(kittest::RunUntil([&] { return !live.got.empty(); }));
    EXPECT_TRUE(doomed.got.empty());
}

// Counts ticks of one timer id recorded by the window.
int TicksOf(const Recorder& wnd, UINT_PTR id) {
    int n = 0;
    for (const auto& [msg, wp] : wnd.got) n += (msg == WM_TIMER && wp == id);
    return n;
}

TEST(Timers, EachHandleAndIdTicksOnItsOwn) {
    Recorder a;
    Recorder b;
    EXPECT_TRUE(a.SetTimer(1, 10));
    // The 10000 interval keeps id 2 silent while the 10 ms timers tick.
    EXPECT_TRUE(a.SetTimer(2, 10000));
    EXPECT_TRUE(b.SetTimer(1, 10));
    ASSERT_TRUE(kittest::RunUntil([&] { return TicksOf(a, 1) >= 3 && TicksOf(b, 1) >= 3; }));
    EXPECT_EQ(TicksOf(a, 2), 0);
    // Setting an id again restarts it with the new interval.
    EXPECT_TRUE(a.SetTimer(2, 10));
    ASSERT_TRUE(kittest::RunUntil([&] { return TicksOf(a, 2) >= 2; }));
    // A killed timer stays silent while the others go on.
    EXPECT_TRUE(a.KillTimer(1));
    // Killing the same id again fails.
    EXPECT_FALSE(a.KillTimer(1));
    const int killedTicks = TicksOf(a, 1);
    const int bTicks = TicksOf(b, 1);
    ASSERT_TRUE(kittest::RunUntil([&] { return TicksOf(b, 1) >= bTicks + 3; }));
    // b's three fresh ticks serve as the clock; in that span a killed timer adds none.
    EXPECT_EQ(TicksOf(a, 1), killedTicks);
}

TEST(Timers, ATimerSetFromAWorkerTicksOnTheWindowThread) {
    Recorder wnd;
    const HWND hwnd = wnd.GetHwnd();
    // Set from a worker thread; the tick must still be handled on the window's thread.
    std::thread worker([hwnd] { EXPECT_TRUE(SetTimer(hwnd, 77, 10)); });
    worker.join();
    ASSERT_TRUE(kittest::RunUntil([&] { return TicksOf(wnd, 77) >= 1; }));
    EXPECT_EQ(wnd.lastThread, std::this_thread::get_id());
}

TEST(Timers, TimerTicksPassTheLoopFilters) {
    std::vector<std::string> log;
    Recorder wnd;
    SMessageLoop loop;
    Filter eater("eater", log, true);
    // The eater quits the loop on the first tick and consumes it, so the window records none.
    eater.onCall = [&] { loop.Quit(0); };
    loop.AddMessageFilter(&eater);
    wnd.SetTimer(5, 10);
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(log.front(), "eater");
    EXPECT_EQ(TicksOf(wnd, 5), 0);
}

TEST(Timers, DestroyingTheWindowStopsItsTimers) {
    Recorder other;
    other.SetTimer(1, 10);
    int ticksAfterDestroy = 0;
    {
        Recorder wnd;
        wnd.SetTimer(1, 10);
        ASSERT_TRUE(kittest::RunUntil([&] { return TicksOf(wnd, 1) >= 1; }));
        EXPECT_TRUE(wnd.DestroyWindow());
        // SetTimer on a destroyed window fails.
        EXPECT_FALSE(wnd.SetTimer(1, 10));
        const int before = TicksOf(wnd, 1);
        const int otherBefore = TicksOf(other, 1);
        // Three ticks of the other window serve as the clock for the wait.
        ASSERT_TRUE(kittest::RunUntil([&] { return TicksOf(other, 1) >= otherBefore + 3; }));
        ticksAfterDestroy = TicksOf(wnd, 1) - before;
    }
    // No tick reached the destroyed window after DestroyWindow.
    EXPECT_EQ(ticksAfterDestroy, 0);
}

}  // namespace
