// Messages posted and sent from worker threads into real host windows: they
// arrive on the UI thread, complete and in order per sender, never after the
// host is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "kit/msg/native_window.h"
#include "tests/kit/qt/host_fixture.h"

namespace kittest::qt {
namespace {

using namespace kit;

// Both ids sit above WM_USER, so they cannot clash with system messages the host also gets.
// kPosted is used by the two posting tests and kQuery by the send test.
constexpr UINT kPosted = WM_USER + 100;
constexpr UINT kQuery = WM_USER + 101;

class PostingTest : public HostFixture {};

TEST_F(PostingTest, PostsFromManyThreadsAllArriveInOrderPerThread) {
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    Host& host = ShownHost({0, 0, 100, 100});
    const HWND hwnd = host.hwnd();
    // next[t] is the lp that thread t should post next. For example, thread 3 posting 0, 1, 2
    // moves next[3] from 0 to 1, 2, 3, and any gap or repeat counts once in outOfOrder. next.at
    // throws if wp is not below kThreads.
    std::vector<LPARAM> next(kThreads, 0);
    int outOfOrder = 0;
    int total = 0;
    // The test body runs on the UI thread, so this id is what each delivery is compared against.
    const std::thread::id ui = std::this_thread::get_id();
    int offThread = 0;
    host.wnd->onMessage = [&](UINT msg, WPARAM wp, LPARAM lp, LRESULT&) {
        if (msg != kPosted) return false;
        offThread += std::this_thread::get_id() == ui ? 0 : 1;
        outOfOrder += lp == next.at(wp) ? 0 : 1;
        next.at(wp) = lp + 1;
        ++total;
        return true;
    };
    // Workers bump this at the same time, so it is atomic. The plain counters are only written
    // inside the message handler.
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                if (!PostMessage(hwnd, kPosted, static_cast<WPARAM>(t), i)) ++refused;
            }
        });
    }
    // Input keeps flowing while the posts arrive.
    Click(hwnd, {5, 5});
    // All 8 × 2000 = 16000 posts must be handled within the scaled 30 s. The join comes after it
    // because the workers' lambdas refer to locals of this test.
    const bool all = ProcessUntil([&] { return total == kThreads * kEach; }, 30000);
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(all) << total << " of " << kThreads * kEach;
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(offThread, 0);
    // Exactly one button-up shows that the click got through among the posts.
    EXPECT_EQ(host.wnd->Count(WM_LBUTTONUP), 1);
}

// Calls of the raw procedure, counted per handle, with whether the handle
// was already destroyed when the call came.
struct ProcLog {
    // The procedure is a plain function with no captures, so its record is global. It is never
    // cleared and is keyed by handle, so each test only reads its own handle's entries.
    std::map<HWND, int> calls;
    std::map<HWND, int> afterDestroy;
    std::map<HWND, bool> destroyed;
};
ProcLog g_log;

LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kPosted) {
        ++g_log.calls[hwnd];
        if (g_log.destroyed[hwnd]) ++g_log.afterDestroy[hwnd];
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

TEST_F(PostingTest, NothingReachesAHostOnceDestroyed) {
    constexpr int kThreads = 4;
    // A raw handle running CountingProc is turned into a host by Hosts().Create. Every kPosted
    // message it gets is therefore counted here, not by a RecordingWnd.
    const HWND hwnd = CreateWindowHandle(&CountingProc);
    kit::SHostNativeParams params;
    params.rect = CRect(0, 0, 50, 50);
    ASSERT_NE(Hosts().Create(hwnd, params), nullptr);
    std::atomic<bool> stop{false};
    // One flag per thread, sized at construction because atomics cannot be copied or moved.
    std::vector<std::atomic<bool>> sawRefusal(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (LPARAM i = 0; !stop; ++i) {
                if (!PostMessage(hwnd, kPosted, static_cast<WPARAM>(t), i)) {
                    sawRefusal[t] = true;
                }
            }
        });
    }
    // At least 1000 deliveries ensure the queue is busy when the host goes away.
    ASSERT_TRUE(ProcessUntil([&] { return g_log.calls[hwnd] >= 1000; }, 20000));
    // Destroyed with thousands of posts still queued and more coming.
    Hosts().Destroy(hwnd);
    EXPECT_TRUE(DestroyWindow(hwnd));
    // Any kPosted call that reaches CountingProc from here on is counted in afterDestroy.
    g_log.destroyed[hwnd] = true;
    // Each thread must see a refused post before the threads are stopped. This wait uses
    // ProcessUntil's default timeout.
    const bool allRefused = ProcessUntil([&] {
        for (const auto& refused : sawRefusal) {
            if (!refused) return false;
        }
        return true;
    });
    // stop is set and the threads are joined before sawRefusal and the other captured locals go
    // out of scope.
    stop = true;
    for (auto& thread : threads) thread.join();
    // Anything still queued is dispatched now, so a late delivery would show up in afterDestroy.
    ProcessPending();
    EXPECT_TRUE(allRefused);
    EXPECT_EQ(g_log.afterDestroy[hwnd], 0);
    EXPECT_FALSE(PostMessage(hwnd, kPosted, 0, 0));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(PostingTest, SendFromAWorkerWaitsForTheUiThreadsAnswer) {
    Host& host = ShownHost({0, 0, 100, 100});
    const HWND hwnd = host.hwnd();
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id answeredOn;
    host.wnd->onMessage = [&](UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
        if (msg != kQuery) return false;
        answeredOn = std::this_thread::get_id();
        // The answer is worked out from wp, so 21 gives 42, which the worker gets back from
        // SendMessage.
        result = static_cast<LRESULT>(wp) * 2;
        return true;
    };
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = SendMessage(hwnd, kQuery, 21, 0);
        done = true;
    });
    // SendMessage blocks the worker until the UI thread answers, so the UI thread must keep
    // processing here. Joining first would leave the worker waiting on a thread stuck in join.
    EXPECT_TRUE(ProcessUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(answeredOn, ui);
}

// A worker may start a window timer; its ticks come on the UI thread.
TEST_F(PostingTest, TimerSetFromAWorkerTicksOnTheUiThread) {
    Host& host = ShownHost({0, 0, 100, 100});
    const HWND hwnd = host.hwnd();
    const std::thread::id ui = std::this_thread::get_id();
    int ticks = 0;
    int offThread = 0;
    host.wnd->onMessage = [&](UINT msg, WPARAM wp, LPARAM, LRESULT&) {
        if (msg != WM_TIMER || wp != 77) return false;
        ++ticks;
        offThread += std::this_thread::get_id() == ui ? 0 : 1;
        return true;
    };
    // The timer is both started and killed from short-lived worker threads, using id 77 and 10 ms.
    // Only ticks with that id are counted.
    std::thread([hwnd] { EXPECT_TRUE(SetTimer(hwnd, 77, 10)); }).join();
    EXPECT_TRUE(ProcessUntil([&] { return ticks >= 3; }));
    std::thread([hwnd] { EXPECT_TRUE(KillTimer(hwnd, 77)); }).join();
    // Ticks already queued before KillTimer are dispatched here and still go through the
    // off-thread check.
    ProcessPending();
    EXPECT_EQ(offThread, 0);
}

}  // namespace
}  // namespace kittest::qt
