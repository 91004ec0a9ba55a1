/*
 * Exercises CMgrTask, which keeps ITask jobs by string id and runs them on its workers. Small job
 * classes report back through Signal flags and a shared RunLog. LoggedJob records the run order
 * and the peak number of jobs running at once, and it can block on a gate so the test decides when
 * a worker frees up. UntilStoppedJob returns only after Stop. PausingJob stops at PausePoint so
 * suspend, resume and stop can be seen there. The tests cover queue order with one worker,
 * notification messages, unknown and duplicate ids, stopping queued and running jobs, and the
 * CStateUtil bit helpers.
 */
#include "base/threads/task_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/system/debug_sink.h"
#include "tests/platform/event_pump.h"

namespace {

using namespace ShareCode;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// A flag another thread waits for.
class Signal {
public:
    // Sets the flag under the lock but notifies after the lock is released. Waiters check m_set
    // through the predicate, so a Set that comes before Wait is not lost.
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
    // Returns false if the flag is still unset when patience runs out, so a test fails instead of
    // hanging.
    bool WaitFor(std::chrono::milliseconds patience) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [this] { return m_set; });
    }
    bool IsSet() {
        std::lock_guard lock(m_mutex);
        return m_set;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// Which jobs ran, in which order, and how many at once at most.
struct RunLog {
    std::mutex mutex;
    std::vector<int> order;
    // running counts the jobs inside Run right now, and mostAtOnce keeps the highest value running
    // has reached.
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
};

// Records its run; with a gate, waits for it (or for a stop) before ending.
class LoggedJob : public ITask {
public:
    LoggedJob(int number, RunLog& log, Signal* gate = nullptr)
        : m_number(number), m_log(log), m_gate(gate) {}

    bool Run(std::thread::id) override {
        const int now = ++m_log.running;
        int most = m_log.mostAtOnce.load();
        // Raises mostAtOnce to now without a lock. A failed exchange reloads most, so the loop
        // ends once any thread has stored a value at least as high. For example, with now 2 and
        // most 1, one successful exchange stores 2.
        while (now > most && !m_log.mostAtOnce.compare_exchange_weak(most, now)) {
        }
        {
            std::lock_guard lock(m_log.mutex);
            m_log.order.push_back(m_number);
        }
        // Signals before waiting on the gate, so the test knows the job is inside Run while it
        // still holds its worker.
        started.Set();
        if (m_gate != nullptr) {
            m_gate->Wait();
        }
        // Decremented only after the gate opens, so a job held at the gate still counts as
        // running.
        --m_log.running;
        return true;
    }
    // Only counts the call. It does not open the gate, so a gated job keeps waiting.
    bool Stop() override {
        ++stops;
        return true;
    }

    Signal started;
    std::atomic<int> stops{0};

private:
    int m_number;
    RunLog& m_log;
    Signal* m_gate;
};

// Runs until asked to stop.
class UntilStoppedJob : public ITask {
public:
    bool Run(std::thread::id) override {
        started.Set();
        // Blocks until Stop sets m_stop. returned then shows the test that Run really came back.
        m_stop.Wait();
        returned = true;
        return true;
    }
    bool Stop() override {
        ++stops;
        m_stop.Set();
        return true;
    }

    Signal started;
    std::atomic<int> stops{0};
    std::atomic<bool> returned{false};

private:
    Signal m_stop;
};

// Pauses at one pause point between two steps.
class PausingJob : public ITask {
public:
    bool Run(std::thread::id) override {
        started.Set();
        // The test suspends the job between started and step, so the job is already suspended when
        // it reaches PausePoint.
        step.Wait();
        atPausePoint.Set();
        // The tests expect PausePoint to give true after Resume and false after StopAll.
        carriedOn = PausePoint();
        passed = true;
        return true;
    }
    bool Stop() override { return true; }

    Signal started;
    Signal step;
    Signal atPausePoint;
    std::atomic<bool> passed{false};
    std::atomic<bool> carriedOn{false};
};

// Collects all text written to the debug sink so a test can search it. The mutex allows writes
// from worker threads.
class CaptureSink : public IDebugSink {
public:
    void Write(std::wstring_view text) override {
        std::lock_guard lock(m_mutex);
        m_text += text;
    }
    std::wstring Text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    std::mutex m_mutex;
    std::wstring m_text;
};

struct Posted {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// With one worker, jobs 1 to 3 run one at a time in the order they were added. After the last one,
// the window gets WM_TASK_ALL_IDLE and then WM_TASK_ALL_EXITED.
TEST(TaskManager, OneWorkerRunsJobsInOrderThenReportsIdleAndExited) {
    fhtest::QtApp qt;
    std::vector<Posted> posted;
    const platform::HWND window =
        platform::CreateWindowHandle([&posted](UINT message, WPARAM wparam, LPARAM lparam) {
            // Only the manager's two notifications are kept; any other message is ignored.
            if (message == WM_TASK_ALL_IDLE || message == WM_TASK_ALL_EXITED) {
                posted.push_back({message, wparam, lparam});
            }
            return LRESULT{0};
        });
    // The address of this int is what each notification must carry as wparam.
    auto owner = std::make_shared<int>(7);
    RunLog log;
    Signal gate;
    auto first = std::make_shared<LoggedJob>(1, log, &gate);
    auto second = std::make_shared<LoggedJob>(2, log);
    auto third = std::make_shared<LoggedJob>(3, log);
    {
        CMgrTask manager(1);
        manager.SetNotifyWindow(window);
        manager.SetNotifyOwner(owner);
        manager.AddTask(L"1", first);
        manager.AddTask(L"2", second);
        manager.AddTask(L"3", third);
        // Waits until job 1 holds the only worker; before that, job 2 could still be picked up.
        first->started.Wait();
        // The only worker is busy: the others wait their turn.
        EXPECT_EQ(manager.GetTaskState(L"2"), kTaskQueued);
        EXPECT_EQ(manager.GetTaskState(L"3"), kTaskQueued);
        gate.Set();
        // Processes window messages until both notifications have arrived, and fails if they never
        // come.
        ASSERT_TRUE(fhtest::PumpUntil([&] { return posted.size() >= 2; }));
        EXPECT_EQ(manager.GetTaskCount(), 0u);

        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].message, WM_TASK_ALL_IDLE);
        EXPECT_EQ(posted[1].message, WM_TASK_ALL_EXITED);
        for (const Posted& message : posted) {
            EXPECT_EQ(message.wparam, reinterpret_cast<WPARAM>(owner.get()));
            EXPECT_EQ(message.lparam, static_cast<LPARAM>(manager.GetId()));
        }
    }
    // Checked after the manager's scope has ended, so its destructor has already run.
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.mostAtOnce.load(), 1);
    EXPECT_TRUE(first->TestState(kTaskStarted));
    platform::DestroyWindow(window);
}

// A second AddTask with an existing id is ignored. The count stays 1 and the lookup still returns
// the first job.
TEST(TaskManager, LookupsOfUnknownIdsAndDuplicateIds) {
    RunLog log;
    Signal gate;
    CMgrTask manager(1);
    auto job = std::make_shared<LoggedJob>(1, log, &gate);
    manager.AddTask(L"a", job);
    manager.AddTask(L"a", std::make_shared<LoggedJob>(2, log));
    EXPECT_EQ(manager.GetTaskCount(), 1u);
    EXPECT_EQ(manager.GetTask(L"a"), job);
    EXPECT_EQ(manager.GetTask(L"b"), nullptr);
    EXPECT_EQ(manager.GetTaskState(L"b"), -1);
    EXPECT_EQ(manager.GetTaskAt(5), nullptr);
    EXPECT_EQ(manager.Stop(L"b"), 0);
    EXPECT_EQ(manager.Suspend(L"b"), 0);
    EXPECT_EQ(manager.Resume(L"b"), 0);
    // The gate must open before the manager is destroyed. Its destructor waits for the worker, and
    // LoggedJob::Stop does not release the gate.
    gate.Set();
}

// Stopping a queued job returns 1 and calls its Stop once. The job leaves the manager marked
// stopped and no longer queued, and it never runs.
TEST(TaskManager, StopOfAQueuedJobRemovesItUnrun) {
    RunLog log;
    Signal gate;
    auto busy = std::make_shared<LoggedJob>(1, log, &gate);
    auto queued = std::make_shared<LoggedJob>(2, log);
    {
        CMgrTask manager(1);
        manager.AddTask(L"1", busy);
        manager.AddTask(L"2", queued);
        busy->started.Wait();
        EXPECT_EQ(manager.Stop(L"2"), 1);
        EXPECT_EQ(queued->stops.load(), 1);
        EXPECT_FALSE(manager.HasTask(L"2"));
        EXPECT_TRUE(queued->TestState(kTaskStopped));
        EXPECT_FALSE(queued->TestState(kTaskQueued));
        gate.Set();
    }
    EXPECT_EQ(log.order, (std::vector<int>{1}));
}

// Destroying the manager calls Stop on the running job once, waits for Run to return, and writes a
// cancellation line to the debug sink.
TEST(TaskManager, DestructorStopsTheRunningJobAndWaitsForItsWorker) {
    CaptureSink sink;
    // The capture sink is installed for the duration of the test, and the previous sink is
    // restored below.
    IDebugSink* previous = SetDebugSink(&sink);
    auto job = std::make_shared<UntilStoppedJob>();
    {
        CMgrTask manager;
        manager.AddTask(L"job", job);
        job->started.Wait();
    }
    SetDebugSink(previous);
    EXPECT_EQ(job->stops.load(), 1);
    EXPECT_TRUE(job->returned.load());
    EXPECT_NE(sink.Text().find(L"thread cancelled: id "), std::wstring::npos);
}

// Each job is added only after the one before it has started. This hits the moment when the only
// worker has just emptied its queue. Every job must start within ten seconds.
TEST(TaskManager, AJobAddedWhileTheLastWorkerLeavesStillRuns) {
    CMgrTask manager(1);
    RunLog log;
    for (int i = 0; i < 1000; ++i) {
        auto job = std::make_shared<LoggedJob>(i, log);
        manager.AddTask(std::to_wstring(i), job);
        ASSERT_TRUE(job->started.WaitFor(std::chrono::seconds(10))) << "job " << i << " was lost";
    }
}

// Suspending a running job marks it suspended and takes its worker out of IsBusy(false). The job
// is held at PausePoint until Resume.
TEST(TaskManager, SuspendThenResumeOfARunningJob) {
    auto job = std::make_shared<PausingJob>();
    CMgrTask manager(1);
    manager.AddTask(L"p", job);
    job->started.Wait();
    EXPECT_EQ(manager.Suspend(L"p"), 1);
    EXPECT_TRUE(job->TestState(kTaskSuspended));
    EXPECT_FALSE(manager.IsBusy(false));  // its worker no longer counts as active

    job->step.Set();
    job->atPausePoint.Wait();
    EXPECT_FALSE(job->passed.load());  // it cannot pass while suspended

    EXPECT_EQ(manager.Resume(L"p"), 1);
    // Waits for the worker so that passed, carriedOn and the state bits are final.
    manager.JoinWorkers();
    EXPECT_TRUE(job->passed.load());
    EXPECT_TRUE(job->carriedOn.load());
    const int32_t state = job->GetState();
    // After Resume, the started and resumed bits remain, and none of the request or suspended bits
    // are left.
    EXPECT_EQ(state & (kTaskStarted | kTaskResumed), kTaskStarted | kTaskResumed);
    EXPECT_EQ(state & (kTaskSuspendRequested | kTaskSuspended | kTaskResumeRequested), 0);
}

// StopAll(true) releases a job suspended at PausePoint. PausePoint gives false, the job ends
// marked stopped, and the manager is left empty.
TEST(TaskManager, StopAllReleasesASuspendedJob) {
    auto job = std::make_shared<PausingJob>();
    CMgrTask manager(1);
    manager.AddTask(L"p", job);
    job->started.Wait();
    manager.Suspend(L"p");
    job->step.Set();
    job->atPausePoint.Wait();
    manager.StopAll(true);
    EXPECT_TRUE(job->passed.load());
    EXPECT_FALSE(job->carriedOn.load());  // told to stop at its pause point
    EXPECT_TRUE(job->TestState(kTaskStopped));
    EXPECT_EQ(manager.GetTaskCount(), 0u);
}

// Set(1|4) then Add(8) gives 13. Test(2) is false because bit 2 is not set. Remove(1) returns the
// remaining 12 (4|8), and the copy keeps that value.
TEST(StateUtil, BitOperations) {
    CStateUtil bits;
    bits.Set(1 | 4);
    bits.Add(8);
    EXPECT_TRUE(bits.Test(1 | 8));
    EXPECT_FALSE(bits.Test(2));
    EXPECT_EQ(bits.Remove(1), 4 | 8);
    CStateUtil copy(bits);
    EXPECT_EQ(copy.Get(), 12);
}

}  // namespace
