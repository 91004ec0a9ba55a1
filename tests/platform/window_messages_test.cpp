/*
 * Checks the message layer's handles, posting, sending and timers against a live Qt application
 * whose events the test thread pumps. Each test makes handles with a procedure lambda and drives
 * them from the test thread or from worker threads. It then pumps with fhtest::PumpUntil until a
 * condition holds and checks what the procedures recorded. The tests assert that procedures run on
 * the pumping thread, and worker threads are joined before the checks, so the state the lambdas
 * capture is not locked. The parameterized BlockedSender suite repeats each stop case twenty
 * times.
 */
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/platform/event_pump.h"

namespace {

using namespace platform;

// Two distinct user-range messages, so the procedure in BlockedSender can tell a send that slipped
// through from any other message.
constexpr UINT kTest = WM_USER + 1;
constexpr UINT kBlocked = WM_USER + 2;

// A flag another thread waits for.
class Signal {
public:
    // Sets the flag under the lock and notifies only after releasing it, so a waiter woken by
    // notify_all finds m_set already true.
    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    // Returns at once if Set already ran; the predicate also absorbs spurious wakeups.
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

class WindowMessages : public ::testing::Test {
protected:
    fhtest::QtApp qt;
    // Captured when the fixture is built, on the thread that runs the body and pumps events; the
    // tests compare the procedures' thread against it.
    const std::thread::id uiThread = std::this_thread::get_id();
};

// A destroyed handle must differ from any later one, and every call on it, a second DestroyWindow
// included, must report failure.
TEST_F(WindowMessages, HandlesAreNeverReusedAndDeadOnesAreDetectable) {
    const HWND first = CreateWindowHandle([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(IsWindow(first));
    EXPECT_TRUE(DestroyWindow(first));
    const HWND second = CreateWindowHandle([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(DestroyWindow(first));
    EXPECT_FALSE(PostMessage(first, kTest, 0, 0));
    EXPECT_FALSE(SendMessage(first, kTest, 0, 0));
    EXPECT_FALSE(SetTimer(first, 1, 10));
    EXPECT_FALSE(IsWindow(nullptr));
}

// 8 threads each post 200 messages, with the thread index in wparam and a sequence number in
// lparam. Each thread's own list must read 0..199 in order, but messages from different threads
// may interleave.
TEST_F(WindowMessages, PostsFromManyThreadsArriveInOrderOnTheOwningThread) {
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    std::map<WPARAM, std::vector<LPARAM>> received;
    int wrongThread = 0;
    const HWND window = CreateWindowHandle([&](UINT message, WPARAM from, LPARAM seq) -> LRESULT {
        if (message == kTest) {
            // Adds 1 for each message handled off the UI thread; the total is checked only after
            // pumping.
            wrongThread += std::this_thread::get_id() != uiThread;
            received[from].push_back(seq);
        }
        return 0;
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([=] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_TRUE(PostMessage(window, kTest, static_cast<WPARAM>(t), i));
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    // Pumps until all 1600 messages (8 × 200) have been handled; a false result fails the test.
    ASSERT_TRUE(fhtest::PumpUntil([&] {
        size_t total = 0;
        for (const auto& [from, list] : received) {
            total += list.size();
        }
        return total == kThreads * kEach;
    }));
    EXPECT_EQ(wrongThread, 0);
    for (const auto& [from, list] : received) {
        for (int i = 0; i < kEach; ++i) {
            ASSERT_EQ(list[static_cast<size_t>(i)], i) << "thread " << from;
        }
    }
}

// Two posts are queued before the destroy, then a post to another handle acts as a sentinel. Once
// the sentinel is handled, the earlier posts would have run if they were going to, so late must
// still be 0.
TEST_F(WindowMessages, MessagesQueuedForADestroyedHandleAreDropped) {
    int late = 0;
    bool sentinel = false;
    const HWND doomed = CreateWindowHandle([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++late; });
    const HWND other = CreateWindowHandle([&](UINT, WPARAM, LPARAM) -> LRESULT {
        sentinel = true;
        return 0;
    });
    ASSERT_TRUE(PostMessage(doomed, kTest, 0, 0));
    ASSERT_TRUE(PostMessage(doomed, kTest, 0, 0));
    ASSERT_TRUE(DestroyWindow(doomed));
    ASSERT_TRUE(PostMessage(other, kTest, 0, 0));
    ASSERT_TRUE(fhtest::PumpUntil([&] { return sentinel; }));
    EXPECT_EQ(late, 0);
}

TEST_F(WindowMessages, SendRunsOnTheOwningThreadAndReturnsItsResult) {
    std::thread::id ranOn;
    const HWND window = CreateWindowHandle([&](UINT message, WPARAM wparam, LPARAM) -> LRESULT {
        ranOn = std::this_thread::get_id();
        return message == kTest ? static_cast<LRESULT>(wparam * 2) : 0;
    });

    // On the owning thread the procedure is called at once.
    LRESULT direct = 0;
    // On the owning thread the result comes back at once: wparam 4 doubled gives 8.
    EXPECT_TRUE(SendMessage(window, kTest, 4, 0, &direct));
    EXPECT_EQ(direct, 8);

    // Preset to -1 so a slot that a sender never filled shows up in the comparison.
    std::vector<LRESULT> results(6, -1);
    std::atomic<int> done{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 6; ++t) {
        // Each sender blocks inside SendMessage until the UI thread runs the procedure, so the
        // test pumps before it joins; joining first would wait for ever.
        senders.emplace_back([&, t] {
            LRESULT value = -1;
            EXPECT_TRUE(SendMessage(window, kTest, static_cast<WPARAM>(t + 10), 0, &value));
            results[static_cast<size_t>(t)] = value;
            ++done;
        });
    }
    ASSERT_TRUE(fhtest::PumpUntil([&] { return done == 6; }));
    for (auto& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(ranOn, uiThread);
    // Sender t passes t + 10, doubled: 10 gives 20, and so on up to 15 giving 30.
    EXPECT_EQ(results, (std::vector<LRESULT>{20, 22, 24, 26, 28, 30}));
}

TEST_F(WindowMessages, TimersTickPerHandleAndIdUntilKilled) {
    std::map<WPARAM, int> ticks;
    HWND window = nullptr;
    window = CreateWindowHandle([&](UINT message, WPARAM id, LPARAM) -> LRESULT {
        // ++ticks[id] runs for every timer tick, whatever the id; KillTimer is called only when id
        // 7 reaches its third tick.
        if (message == WM_TIMER && ++ticks[id] == 3 && id == 7) {
            EXPECT_TRUE(KillTimer(window, 7));
        }
        return 0;
    });
    int doomedTicks = 0;
    const HWND doomed = CreateWindowHandle([&](UINT message, WPARAM, LPARAM) -> LRESULT {
        doomedTicks += message == WM_TIMER;
        return 0;
    });
    ASSERT_TRUE(SetTimer(window, 7, 10));
    // The timer is set and its handle destroyed at once, so any tick on doomedTicks would come
    // from a dead handle.
    ASSERT_TRUE(SetTimer(doomed, 7, 10));
    ASSERT_TRUE(DestroyWindow(doomed));
    ASSERT_TRUE(fhtest::PumpUntil([&] { return ticks[7] == 3; }));

    // Set from another thread; a slower timer shows the killed one stays quiet.
    std::thread([&] { EXPECT_TRUE(SetTimer(window, 9, 30)); }).join();
    // Two ticks of the 30 ms timer take at least 60 ms, several 10 ms periods in which a live
    // timer 7 would have ticked again.
    ASSERT_TRUE(fhtest::PumpUntil([&] { return ticks[9] >= 2; }));
    EXPECT_EQ(ticks[7], 3);
    EXPECT_EQ(doomedTicks, 0);
    // Killing an id that is already killed reports false.
    EXPECT_FALSE(KillTimer(window, 7));
    EXPECT_TRUE(KillTimer(window, 9));
}

// A worker blocked in a send to a thread that stops answering must get false
// back instead of waiting for ever. Repeated, each round with its own
// application, so that both the send in flight and the send after the stop
// are met.
struct StopCase {
    const char* name;
    // Runs on the UI thread while the worker may be blocked in its send.
    void (*stop)(HWND window);
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockedSender : public ::testing::TestWithParam<StopCase> {};

TEST_P(BlockedSender, GetsFalseWhenTheOwnerStopsAnswering) {
    for (int round = 0; round < 20; ++round) {
        // A fresh application each round, torn down at the end of the loop body.
        fhtest::QtApp qt;
        bool handled = false;
        const HWND window = CreateWindowHandle([&](UINT message, WPARAM, LPARAM) -> LRESULT {
            handled = handled || message == kBlocked;
            return 1;
        });
        Signal aboutToSend;
        // Starts true, so a false can only come from SendMessage.
        bool sent = true;
        std::thread worker([&] {
            aboutToSend.Set();
            sent = SendMessage(window, kBlocked, 0, 0);
        });
        // This only proves the worker reached the line before its send; whether the stop lands
        // before or during the send varies from round to round.
        aboutToSend.Wait();
        GetParam().stop(window);  // the UI thread then blocks on the worker
        worker.join();
        EXPECT_FALSE(sent) << "round " << round;
        // One pump, so that a message that got through would reach the procedure before handled is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(handled) << "round " << round;
        // Later sends from other threads fail at once.
        bool later = true;
        std::thread([&] { later = SendMessage(window, kBlocked, 0, 0); }).join();
        EXPECT_FALSE(later);
    }
}

// Test names come from StopCase::name, for example
// Cases/BlockedSender.GetsFalseWhenTheOwnerStopsAnswering/thread_closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockedSender,
    ::testing::Values(StopCase{"thread_closed", [](HWND) { CloseThreadMessages(); }},
                      StopCase{"window_destroyed", [](HWND w) { DestroyWindow(w); }}),
    [](const auto& p) { return std::string(p.param.name); });

// exec returns once the queued quit runs. After that, a send from another thread must fail without
// calling the procedure. A send on the owning thread still calls it directly, so handled goes from
// 0 to 1 and direct is 1.
TEST_F(WindowMessages, AfterTheApplicationLoopQuitsSendsFailAtOnce) {
    int handled = 0;
    const HWND window =
        CreateWindowHandle([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
    QTimer::singleShot(0, &qt.app(), [] { QCoreApplication::quit(); });
    qt.app().exec();

    bool sent = true;
    std::thread([&] { sent = SendMessage(window, kTest, 0, 0); }).join();
    EXPECT_FALSE(sent);
    EXPECT_EQ(handled, 0);
    LRESULT direct = 0;
    EXPECT_TRUE(SendMessage(window, kTest, 0, 0, &direct));  // the thread itself still may
    EXPECT_EQ(direct, 1);
}

// A handle made on a thread must be invalid once that thread has ended, and posts and sends to it
// must fail.
TEST_F(WindowMessages, HandlesEndWithTheirThread) {
    HWND window = nullptr;
    std::thread([&] {
        window = CreateWindowHandle([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        EXPECT_TRUE(IsWindow(window));
    }).join();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessage(window, kTest, 0, 0));
    EXPECT_FALSE(SendMessage(window, kTest, 0, 0));
}

}  // namespace
