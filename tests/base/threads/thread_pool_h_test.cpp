/*
 * Tests ThreadPoolH, a process-wide pool reached through Instance() and torn down with Release().
 * Raw IThreadMission pointers are added with an optional completion event. FnTask wraps a
 * function. HoldingTask reports when it starts and then blocks its worker until Release is called
 * on it, so a test can fill every worker. Because TearDown requires Release to succeed, each test
 * must end with no task running. The cases cover the worker count, event signalling, release while
 * tasks run or from inside one, and a throwing task.
 */
#include "base/threads/thread_pool_h.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ShareCode {
namespace {

// A task that runs a function.
class FnTask : public IThreadMission {
public:
    explicit FnTask(std::function<void()> fn) : fn_(std::move(fn)) {}
    void Run() override { fn_(); }

private:
    std::function<void()> fn_;
};

// A task that holds its worker until it is let go.
class HoldingTask : public IThreadMission {
public:
    void Run() override {
        started_.set_value();
        // Blocks the pool worker until Release() fulfils letGo_. The future is shared so that
        // waiting does not consume it.
        release_.wait();
    }
    void WaitStarted() { startedFuture_.wait(); }
    void Release() { letGo_.set_value(); }

private:
    std::promise<void> started_;
    // Declared after started_, so get_future runs on an already constructed promise. The same
    // order holds for letGo_ and release_.
    std::future<void> startedFuture_ = started_.get_future();
    std::promise<void> letGo_;
    std::shared_future<void> release_ = letGo_.get_future().share();
};

class ThreadPoolHTest : public ::testing::Test {
protected:
    // Release returns true only when the pool could be torn down, so a false here means a task was
    // still running at the end of the test.
    void TearDown() override { EXPECT_TRUE(ThreadPoolH::Release()); }
};

TEST(ThreadPoolHCountTest, HalfTheProcessorsAtLeastTwo) {
    // The worker count is half the processors, but at least 2: 6 gives 3, 16 gives 8, and anything
    // from 0 to 5 gives 2.
    const std::vector<std::pair<unsigned, uint64_t>> table = {{0, 2}, {1, 2}, {2, 2},  {4, 2},
                                                              {5, 2}, {6, 3}, {16, 8}, {64, 32}};
    for (const auto& [processors, workers] : table) {
        EXPECT_EQ(ThreadPoolH::WorkerCountFor(processors), workers) << processors;
    }
}

TEST_F(ThreadPoolHTest, EventIsSignalledOnceAfterTheTaskRan) {
    std::atomic<bool> ran{false};
    FnTask task([&] { ran = true; });
    // Asking to wait returns an event that is signalled after Run. A null task gets no event, as
    // the check below shows.
    const TaskDoneEventPtr event = ThreadPoolH::Instance()->AddTask(&task, true);
    ASSERT_NE(event, nullptr);
    ASSERT_TRUE(event->Wait(kWaitForever));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(event->Wait(0));  // auto-reset: the signal was used up
    EXPECT_EQ(ThreadPoolH::Instance()->AddTask(nullptr, true), nullptr);
    // Without wait there is no event, but the task runs all the same.
    std::promise<void> ranAgain;
    FnTask second([&] { ranAgain.set_value(); });
    EXPECT_EQ(ThreadPoolH::Instance()->AddTask(&second, false), nullptr);
    ranAgain.get_future().wait();
    // The task may still be returning from Run; a stopped pool is released
    // once it has (and `second` must outlive that).
    while (!ThreadPoolH::Release()) std::this_thread::yield();
}

// The pool starts WorkerCountFor(hardware_concurrency) workers. Each of the 200 tasks runs exactly
// once and signals its own event.
TEST_F(ThreadPoolHTest, EveryQueuedTaskRunsOnce) {
    ThreadPoolH* pool = ThreadPoolH::Instance();
    EXPECT_EQ(pool->ThreadCount(),
              ThreadPoolH::WorkerCountFor(std::thread::hardware_concurrency()));
    std::atomic<int> runs{0};
    std::vector<std::unique_ptr<FnTask>> tasks;
    std::vector<TaskDoneEventPtr> events;
    for (int i = 0; i < 200; ++i) {
        tasks.push_back(std::make_unique<FnTask>([&] { ++runs; }));
        events.push_back(pool->AddTask(tasks.back().get(), true));
    }
    for (const TaskDoneEventPtr& e : events) ASSERT_TRUE(e->Wait(kWaitForever));
    EXPECT_EQ(runs, 200);
}

// While a task runs, Release returns false and leaves the same instance in place, which then
// refuses new tasks. Once the holders end, Release succeeds, and the task that was still queued
// never runs.
TEST_F(ThreadPoolHTest, ReleaseWhileATaskRunsStopsButKeepsThePool) {
    ThreadPoolH* pool = ThreadPoolH::Instance();
    // Every worker held, so the next task stays queued.
    std::vector<std::unique_ptr<HoldingTask>> holders;
    std::vector<TaskDoneEventPtr> holderEvents;
    // One HoldingTask per worker, so no worker is free for the next task.
    for (uint64_t i = 0; i < pool->ThreadCount(); ++i) {
        holders.push_back(std::make_unique<HoldingTask>());
        holderEvents.push_back(pool->AddTask(holders.back().get(), true));
    }
    // Waits until every holder is inside Run; otherwise the queued task might be taken by an idle
    // worker.
    for (auto& h : holders) h->WaitStarted();
    std::atomic<bool> queuedRan{false};
    FnTask queued([&] { queuedRan = true; });
    const TaskDoneEventPtr queuedEvent = pool->AddTask(&queued, true);

    EXPECT_FALSE(ThreadPoolH::Release());
    EXPECT_EQ(ThreadPoolH::Instance(), pool);  // stopped, not destroyed
    EXPECT_EQ(pool->AddTask(&queued, true), nullptr);
    for (auto& h : holders) h->Release();
    for (const TaskDoneEventPtr& e : holderEvents) ASSERT_TRUE(e->Wait(kWaitForever));
    EXPECT_TRUE(ThreadPoolH::Release());
    EXPECT_FALSE(queuedRan);
    // The queued task's event is never signalled because the task was never run.
    EXPECT_FALSE(queuedEvent->Wait(0));
}

// Release called on a pool worker returns false instead of waiting for its own thread. The test
// thread then releases the pool.
TEST_F(ThreadPoolHTest, ReleaseFromInsideATaskDoesNotWaitForItself) {
    bool released = true;
    FnTask task([&] { released = ThreadPoolH::Release(); });
    const TaskDoneEventPtr done = ThreadPoolH::Instance()->AddTask(&task, true);
    ASSERT_TRUE(done->Wait(kWaitForever));
    EXPECT_FALSE(released);
    EXPECT_TRUE(ThreadPoolH::Release());
}

// An exception thrown from Run still signals the task's event. The worker stays: ten later tasks
// all run, and ThreadCount is unchanged.
TEST_F(ThreadPoolHTest, ThrowingTaskKeepsItsWorker) {
    FnTask thrower([] { throw std::runtime_error("task failed"); });
    const TaskDoneEventPtr first = ThreadPoolH::Instance()->AddTask(&thrower, true);
    ASSERT_TRUE(first->Wait(kWaitForever));
    std::atomic<int> runs{0};
    std::vector<std::unique_ptr<FnTask>> tasks;
    std::vector<TaskDoneEventPtr> events;
    for (int i = 0; i < 10; ++i) {
        tasks.push_back(std::make_unique<FnTask>([&] { ++runs; }));
        events.push_back(ThreadPoolH::Instance()->AddTask(tasks.back().get(), true));
    }
    for (const TaskDoneEventPtr& e : events) ASSERT_TRUE(e->Wait(kWaitForever));
    EXPECT_EQ(runs, 10);
    EXPECT_EQ(ThreadPoolH::Instance()->ThreadCount(),
              ThreadPoolH::WorkerCountFor(std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace ShareCode
