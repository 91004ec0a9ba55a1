/*
 * Tests CMainThreadDispatcher and its owners, CMgrMainThreadTask, which queue functions or
 * IMainThreadCall objects from any thread to run on the UI thread once a window is set. The
 * fixture builds host windows that pass WM_MAIN_THREAD_TASK to OnMessage and call FlushPending at
 * WM_INITDIALOG; MakeMainWindow sets such a window and sends that message. RunLog's Task functions
 * record the owner id, task number and running thread. The cases cover tasks posted before the
 * window, waiting posts from the UI thread and from workers, removal, holding and clearing, owner
 * destruction, messages at the wrong window, id order, Close, and shutdown together with the
 * mission pool.
 */
#include "base/threads/ui_dispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/threads/thread_pool.h"
#include "tests/platform/event_pump.h"

namespace {

using namespace ShareCode;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

constexpr UINT WM_INITDIALOG = 0x0110;

class Signal {
public:
    // Notifies after the lock is released. Wait checks the flag through its predicate, so a Set
    // that comes earlier is not missed.
    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// Where and in which order tasks ran.
struct RunLog {
    std::mutex mutex;
    std::vector<std::pair<int32_t, uint32_t>> runs;  // (owner id, task number)
    std::vector<std::thread::id> threads;

    MainThreadFunction Task(int32_t ownerId) {
        // Records the task number under the lock together with the thread running it. The two
        // other arguments are ignored, and the function returns 0.
        return [this, ownerId](uint32_t number, uint64_t, int64_t) {
            std::lock_guard lock(mutex);
            runs.emplace_back(ownerId, number);
            threads.push_back(std::this_thread::get_id());
            return 0;
        };
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return runs.size();
    }
};

// A fresh dispatcher per test (the process-wide one keeps its window for
// good), with a host window wired like the program's dialogs.
class UiDispatcher : public ::testing::Test {
protected:
    HWND MakeHostWindow() {
        // The window procedure needs its own handle, which exists only after CreateWindowHandle
        // returns, so it reads the handle through a shared_ptr filled in afterwards.
        auto handle = std::make_shared<HWND>(nullptr);
        *handle = platform::CreateWindowHandle(
            [this, handle](UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
                if (message == WM_INITDIALOG) {
                    dispatcher.FlushPending();
                } else if (message == WM_MAIN_THREAD_TASK) {
                    dispatcher.OnMessage(*handle, message, wparam, lparam);
                }
                return 0;
            });
        return *handle;
    }
    HWND MakeMainWindow() {
        const HWND window = MakeHostWindow();
        dispatcher.SetWindow(window);
        // WM_INITDIALOG makes the host call FlushPending, which runs what was posted before the
        // window existed.
        platform::SendMessage(window, WM_INITDIALOG, 0, 0);
        return window;
    }

    fhtest::QtApp qt;
    CMainThreadDispatcher dispatcher;
    // The test thread plays the UI thread; every task that runs through the window must run here.
    const std::thread::id uiThread = std::this_thread::get_id();
};

// Six threads post 50 tasks each, alternating between two owners. Nothing runs before the window
// exists, and the owners hold all 300 tasks until then.
TEST_F(UiDispatcher, TasksPostedBeforeTheWindowFromManyThreadsRunAtInitDialogInOrder) {
    RunLog log;
    CMgrMainThreadTask first(dispatcher);
    CMgrMainThreadTask second(dispatcher);
    constexpr int kThreads = 6;
    constexpr int kEach = 50;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        CMgrMainThreadTask& owner = t % 2 ? second : first;
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The number encodes the poster and the index as t*1000+i; for example, 3042 is
                // poster 3, index 42.
                owner.PostFunction(log.Task(owner.GetId()), static_cast<uint32_t>(t * 1000 + i), 0,
                                   0, false);
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    // Processing Qt events alone, without a window, must not run any task.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(first.Count() + second.Count(), size_t{kThreads * kEach});

    MakeMainWindow();
    ASSERT_TRUE(fhtest::PumpUntil([&] { return log.Count() == kThreads * kEach; }));
    EXPECT_EQ(first.Count() + second.Count(), 0u);
    for (const auto& thread : log.threads) {
        EXPECT_EQ(thread, uiThread);
    }
    // By owner, then in the order each poster posted.
    const int32_t firstOwnerRuns = std::min(first.GetId(), second.GetId());
    std::map<uint32_t, int> lastOfPoster;
    bool secondOwnerStarted = false;
    for (const auto& [ownerId, number] : log.runs) {
        secondOwnerStarted = secondOwnerStarted || ownerId != firstOwnerRuns;
        EXPECT_FALSE(secondOwnerStarted && ownerId == firstOwnerRuns);
        const uint32_t poster = number / 1000;
        const int index = static_cast<int>(number % 1000);
        // Each poster's indices must appear as 0, 1, 2 and so on, with none missing or reordered.
        EXPECT_EQ(index, lastOfPoster.count(poster) ? lastOfPoster[poster] + 1 : 0);
        lastOfPoster[poster] = index;
    }
}

TEST_F(UiDispatcher, WaitingPostOnTheUiThreadBeforeTheWindowRunsAtOnceAndOnce) {
    RunLog log;
    {
        CMgrMainThreadTask owner(dispatcher);
        // A waiting post on the UI thread before any window runs at once and is not kept, so the
        // later window does not run it again.
        const int32_t id = owner.PostFunction(log.Task(owner.GetId()), 1, 0, 0, true);
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_FALSE(owner.Contains(id));
    }
    MakeMainWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(UiDispatcher, WaitingPostFromAWorkerRunsOnTheUiThreadOnceTheWindowIsSet) {
    RunLog log;
    CMgrMainThreadTask owner(dispatcher);
    Signal posting;
    std::atomic<bool> returned{false};
    size_t runsSeenOnReturn = 0;
    std::thread worker([&] {
        posting.Set();
        // Blocks until the window exists and the UI thread has run the task, so the count seen on
        // return is already 1.
        owner.PostFunction(log.Task(owner.GetId()), 7, 0, 0, true);
        runsSeenOnReturn = log.Count();
        returned = true;
    });
    posting.Wait();
    MakeMainWindow();
    // Pumping lets the UI thread handle the message the blocked worker is waiting for.
    ASSERT_TRUE(fhtest::PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(runsSeenOnReturn, 1u);
    ASSERT_EQ(log.threads.size(), 1u);
    EXPECT_EQ(log.threads[0], uiThread);
}

TEST_F(UiDispatcher, RemovedHeldAndClearedTasksNeverRun) {
    RunLog log;
    MakeMainWindow();
    auto owner = std::make_unique<CMgrMainThreadTask>(dispatcher);
    CMgrMainThreadTask other(dispatcher);
    const int32_t removed = owner->PostFunction(log.Task(1), 1, 0, 0, false);
    const int32_t held = owner->PostFunction(log.Task(1), 2, 0, 0, false);
    owner->PostFunction(log.Task(1), 3, 0, 0, false);
    // Remove returns 1 and the task never runs. Hold returns 0, and the held task no longer counts
    // as contained.
    EXPECT_EQ(owner->Remove(removed), 1);
    EXPECT_EQ(owner->Hold(held), 0);
    EXPECT_FALSE(owner->Contains(held));
    ASSERT_TRUE(fhtest::PumpUntil([&] { return log.Count() == 1; }));

    const int32_t cleared = other.PostFunction(log.Task(2), 4, 0, 0, false);
    EXPECT_TRUE(other.Contains(cleared));
    // Clear returns the number of tasks it discarded, here 1.
    EXPECT_EQ(other.Clear(), 1);
    owner->PostFunction(log.Task(1), 5, 0, 0, false);
    ASSERT_TRUE(fhtest::PumpUntil([&] { return log.Count() == 2; }));
    owner.reset();  // the held task is dropped, not run
    QCoreApplication::processEvents();
    // Only tasks 3 and 5 ran. The removed, held and cleared ones never did.
    EXPECT_EQ(log.runs, (std::vector<std::pair<int32_t, uint32_t>>{{1, 3}, {1, 5}}));
}

TEST_F(UiDispatcher, OwnerDestroyedOnAWorkerRunsItsPendingTasksThereOnce) {
    RunLog log;
    auto owner = std::make_unique<CMgrMainThreadTask>(dispatcher);
    owner->PostFunction(log.Task(1), 1, 0, 0, false);
    owner->PostFunction(log.Task(1), 2, 0, 0, false);
    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        // Destroying an owner on a worker runs its pending tasks right there, in the order they
        // were posted.
        owner.reset();
    }).join();
    EXPECT_EQ(log.runs, (std::vector<std::pair<int32_t, uint32_t>>{{1, 1}, {1, 2}}));
    EXPECT_EQ(log.threads, (std::vector<std::thread::id>{worker, worker}));

    // Its records queued for the window are skipped.
    CMgrMainThreadTask later(dispatcher);
    later.PostFunction(log.Task(2), 3, 0, 0, false);
    // The messages the destroyed owner left for the window are skipped, so only the later owner's
    // task adds a run.
    MakeMainWindow();
    ASSERT_TRUE(fhtest::PumpUntil([&] { return log.Count() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Count(), 3u);
}

TEST_F(UiDispatcher, MessageAtAnotherHostWindowIsIgnored) {
    struct CountingCall : IMainThreadCall {
        int calls = 0;
        int32_t Call(uint32_t a, uint64_t b, int64_t c) override {
            ++calls;
            return static_cast<int32_t>(a + b + static_cast<uint64_t>(c));
        }
    };
    auto call = std::make_shared<CountingCall>();
    CMgrMainThreadTask owner(dispatcher);
    MakeMainWindow();
    const HWND dialog = MakeHostWindow();
    const int32_t id = owner.PostCall(call, 1, 2, 3, false);  // posted to the main window
    // Sent to a host window that is not the dispatcher's window. The task is neither run nor
    // removed, and it still runs once through the main window.
    platform::SendMessage(dialog, WM_MAIN_THREAD_TASK, static_cast<WPARAM>(owner.GetId()), id);
    EXPECT_EQ(call->calls, 0);
    EXPECT_TRUE(owner.Contains(id));

    ASSERT_TRUE(fhtest::PumpUntil([&] { return call->calls == 1; }));
    EXPECT_FALSE(owner.Contains(id));
    QCoreApplication::processEvents();
    EXPECT_EQ(call->calls, 1);
}

TEST_F(UiDispatcher, OwnerAndTaskIdsNeverRepeat) {
    std::set<int32_t> ids;
    int32_t last = 0;
    for (int i = 0; i < 20; ++i) {
        CMgrMainThreadTask owner(dispatcher);
        // Owner ids and task ids come from one rising sequence. Even an empty function and a null
        // call get new ids.
        for (const int32_t id : {owner.GetId(), owner.PostFunction({}, 0, 0, 0, false),
                                 owner.PostCall(nullptr, 0, 0, 0, false)}) {
            EXPECT_GT(id, last);
            last = id;
            EXPECT_TRUE(ids.insert(id).second);
        }
    }
}

TEST_F(UiDispatcher, CloseReleasesAWorkerWaitingForAWindowThatNeverComes) {
    RunLog log;
    CMgrMainThreadTask owner(dispatcher);
    Signal posting;
    std::thread worker([&] {
        posting.Set();
        owner.PostFunction(log.Task(1), 1, 0, 0, true);
    });
    posting.Wait();
    // Close releases a worker that is waiting for a window that never comes. The task does not run
    // and stays with its owner.
    dispatcher.Close();
    worker.join();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(owner.Count(), 1u);  // still the owner's, run by its destructor
}

// The shut-down order of the program: the UI thread stops serving and joins
// the mission pool while a mission is blocked sending a task to it.
TEST_F(UiDispatcher, ShutdownWithAMissionBlockedInASendDoesNotDeadlock) {
    struct Sender : IThreadMission {
        CMgrMainThreadTask* owner = nullptr;
        RunLog* log = nullptr;
        Signal sending;
        void Run() override {
            sending.Set();
            owner->PostFunction(log->Task(owner->GetId()), 1, 0, 0, true);
        }
    };
    RunLog log;
    auto owner = std::make_unique<CMgrMainThreadTask>(dispatcher);
    MakeMainWindow();
    Sender mission;
    mission.owner = owner.get();
    mission.log = &log;
    ThreadPoolF::Instance()->AddTask(&mission);
    mission.sending.Wait();

    // The pool release succeeds although its mission was blocked in a waiting post, because Close
    // released that post first.
    dispatcher.Close();
    EXPECT_TRUE(ThreadPoolF::Release());
    EXPECT_EQ(log.Count(), 0u);

    std::thread::id destroyer = std::this_thread::get_id();
    // The task that never reached the window runs exactly once, on the thread that destroys its
    // owner.
    owner.reset();  // the task that never reached the window runs exactly once, here
    EXPECT_EQ(log.threads, std::vector<std::thread::id>{destroyer});
}

}  // namespace
