/*
 * Tests threadtask<bool>, which runs an assigned callable on a thread of its own. start() returns
 * 1 when it starts a run or one is already in progress, and 0 when there is no callable or the
 * last one has already finished. get() gives the result or rethrows the callable's exception, and
 * wait(0) reports whether a run is still going. Further cases check the stop flags written by
 * start and stop, and that join and destruction from the task's own thread do not terminate the
 * process.
 */
#include "base/threads/thread_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>

namespace ShareCode {
namespace {

TEST(ThreadTaskTest, RunsOnceAndGivesItsResult) {
    std::atomic<int> runs{0};
    threadtask<bool> task([&] {
        ++runs;
        return true;
    });
    EXPECT_FALSE(task.wait(0));  // not started
    // thread_id is 0 before a start and again after stop.
    EXPECT_EQ(task.thread_id(), 0u);
    ASSERT_EQ(task.start(), 1);
    EXPECT_NE(task.thread_id(), 0u);
    EXPECT_TRUE(task.get());
    EXPECT_FALSE(task.wait(0));
    // Finished: not started again until a new callable is assigned.
    EXPECT_EQ(task.start(), 0);
    task.join();
    EXPECT_EQ(runs, 1);
    // Assigning a new callable lets start run it again after a finished run.
    task.assign([&] {
        ++runs;
        return false;
    });
    ASSERT_EQ(task.start(), 1);
    EXPECT_FALSE(task.get());
    EXPECT_EQ(runs, 2);
}

TEST(ThreadTaskTest, SecondStartWhileRunningStartsNothing) {
    std::promise<void> letGo;
    std::shared_future<void> gate = letGo.get_future().share();
    std::atomic<int> runs{0};
    threadtask<bool> task([&] {
        ++runs;
        gate.wait();
        return true;
    });
    ASSERT_EQ(task.start(), 1);
    EXPECT_TRUE(task.wait(0));
    // Returns 1 while the first run is still blocked on the gate, yet the callable runs only once.
    EXPECT_EQ(task.start(), 1);
    letGo.set_value();
    EXPECT_TRUE(task.get());
    EXPECT_EQ(runs, 1);
}

TEST(ThreadTaskTest, WithoutCallableNothingStarts) {
    threadtask<bool> task;
    EXPECT_EQ(task.start(), 0);
    EXPECT_FALSE(task.wait(0));
    task.stop();
}

TEST(ThreadTaskTest, StopSetsBothFlagsAndWaitsForTheThread) {
    std::atomic<bool> atomicFlag{true};
    bool plainFlag = true;
    std::atomic<bool> ended{false};
    threadtask<bool> task;
    task.assign([&] {
        // The atomic wait blocks while the flag is false. start sets it to false, and stop later
        // sets it to true.
        atomicFlag.wait(false);  // until stop writes true
        ended = true;
        return true;
    });
    task.set_stop_flag(&atomicFlag);
    // Both an atomic and a plain flag can be registered. start writes false to each, and stop
    // writes true before it waits for the thread.
    task.set_stop_flag(&plainFlag);
    ASSERT_EQ(task.start(), 1);
    EXPECT_FALSE(plainFlag);  // start writes false
    task.stop();
    EXPECT_TRUE(atomicFlag);
    EXPECT_TRUE(plainFlag);
    EXPECT_TRUE(ended);
    EXPECT_EQ(task.thread_id(), 0u);
}

TEST(ThreadTaskTest, JoinAndDestructionFromTheOwnThreadDoNotTerminate) {
    // A shared_ptr to a unique_ptr lets the callable, which holds a copy, reset the task from its
    // own thread.
    auto task =
        std::make_shared<std::unique_ptr<threadtask<bool>>>(std::make_unique<threadtask<bool>>());
    std::promise<void> destroyed;
    std::promise<void> started;
    std::shared_future<void> go = started.get_future().share();
    (*task)->assign([task, go, &destroyed] {
        // Waits until start has returned, so the callable does not join or destroy the task while
        // start is still using it.
        go.wait();
        (*task)->join();  // its own thread: detached, not joined
        task->reset();    // destroyed by its own thread
        destroyed.set_value();
        return true;
    });
    ASSERT_EQ((*task)->start(), 1);
    started.set_value();
    destroyed.get_future().wait();
    EXPECT_EQ(*task, nullptr);
}

TEST(ThreadTaskTest, ExceptionOfTheCallableReachesTheOwner) {
    threadtask<bool> task([]() -> bool { throw std::runtime_error("failed"); });
    ASSERT_EQ(task.start(), 1);
    // The exception thrown on the task's thread comes out of get on the owner's thread.
    EXPECT_THROW(task.get(), std::runtime_error);
}

}  // namespace
}  // namespace ShareCode
