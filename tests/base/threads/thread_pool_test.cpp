/*
 * Tests RingQueue, a growable ring of IThreadMission pointers, and ThreadPoolF, a process-wide
 * pool with an adjustable limit on how many missions run at once. LoggedMission records into a
 * shared Log under its mutex and can be gated to block until the test opens the gate.
 * Log::WaitUntil lets the test wait, at most kPatience, for a condition on those records. Pool
 * tests set the limit with SetMaxRunning, add missions, and check run counts, order and overlap,
 * and what Release and ReleaseWithin drop, wait for or let go. TearDown requires each test to end
 * with a successful Release.
 */
#include "base/threads/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using ShareCode::IThreadMission;
using ShareCode::RingQueue;
using ShareCode::ThreadPoolF;

// Bounds every wait in these tests, so a hang shows up as a failure instead of blocking the run.
constexpr auto kPatience = std::chrono::seconds(20);

// Stand-in missions for queue tests; only their addresses matter.
struct Marker : IThreadMission {
    void Run() override {}
};

struct GrowCase {
    const char* name;
    int rotations;  // pushes and pops first, so the ring has wrapped
    int count;
    // The capacity the queue is expected to report after the pushes.
    uint64_t capacity;
};

// gtest uses this to print a case by its name instead of by its bytes.
void PrintTo(const GrowCase& c, std::ostream* os) {
    *os << c.name;
}

class RingQueueGrowth : public ::testing::TestWithParam<GrowCase> {};

// Resize(7) starts the ring with 7 slots. The rotations move its start, and then count missions
// are pushed and must pop in the same order.
TEST_P(RingQueueGrowth, KeepsOrderAndLosesNothing) {
    const GrowCase& c = GetParam();
    // The missions after the first count are used only for the rotations, so their addresses never
    // match the counted ones.
    std::vector<Marker> missions(static_cast<size_t>(c.count + c.rotations));
    RingQueue queue;
    ASSERT_TRUE(queue.Resize(7));
    for (int i = 0; i < c.rotations; ++i) {
        queue.Push(&missions[static_cast<size_t>(c.count + i)]);
        ASSERT_EQ(queue.Pop(), &missions[static_cast<size_t>(c.count + i)]);
    }
    for (int i = 0; i < c.count; ++i) {
        queue.Push(&missions[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(queue.Capacity(), c.capacity);
    for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(queue.Pop(), &missions[static_cast<size_t>(i)]) << "position " << i;
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop(), nullptr);
}

// Eight pushes grow 7 slots to 14. After 5 rotations, 20 pushes end at 28 (7 to 14 to 28). After 6
// rotations, exactly 7 pushes fill the ring without growing it.
INSTANTIATE_TEST_SUITE_P(Cases, RingQueueGrowth,
                         ::testing::Values(GrowCase{"seven_fit", 0, 7, 7},
                                           GrowCase{"eighth_grows_to_14", 0, 8, 14},
                                           GrowCase{"wrapped_then_grown", 5, 20, 28},
                                           GrowCase{"wrapped_exactly_full", 6, 7, 7}),
                         [](const auto& p) { return std::string(p.param.name); });

// Resize accepts the current size but refuses a negative size or a smaller one. The capacity stays
// 7, and an empty queue does not report full.
TEST(RingQueue, ResizeRefusesNegativeAndShrinking) {
    RingQueue queue;
    EXPECT_FALSE(queue.Resize(-1));
    EXPECT_TRUE(queue.Resize(7));
    EXPECT_TRUE(queue.Resize(7));
    EXPECT_FALSE(queue.Resize(6));
    EXPECT_EQ(queue.Capacity(), 7u);
    EXPECT_FALSE(queue.IsFull());
}

TEST(ThreadPoolF, WorkerCountIsHalfTheProcessorsButAtLeastThree) {
    // The worker count is half the processors, but at least 3: 7 gives 3, 8 gives 4, 10 gives 5,
    // and 0 gives 3.
    const std::pair<unsigned, uint64_t> cases[] = {{0, 3}, {4, 3},  {7, 3},
                                                   {8, 4}, {10, 5}, {16, 8}};
    for (const auto& [processors, workers] : cases) {
        EXPECT_EQ(ThreadPoolF::WorkerCountFor(processors), workers) << processors;
    }
}

// What the missions of one test saw.
struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    // running is the number of missions in Run now, maxRunning its peak, and runningAtStart the
    // value of running each mission saw just after counting itself.
    int running = 0;
    int maxRunning = 0;
    int started = 0;
    int finished = 0;
    int dropped = 0;
    std::vector<int> order;
    std::vector<int> runningAtStart;
    bool gateOpen = false;

    template <typename Pred>
    bool WaitUntil(Pred pred) {
        std::unique_lock lock(mutex);
        // The predicate is called with the lock held. The call returns false if the condition is
        // still unmet after kPatience.
        return changed.wait_for(lock, kPatience, [&] { return pred(*this); });
    }

    // Changes the log and wakes the waiters while holding the lock, so that a
    // mission touches nothing of the test once the test has seen the change.
    template <typename Change>
    void Update(Change change) {
        std::lock_guard lock(mutex);
        change(*this);
        changed.notify_all();
    }

    void OpenGate() {
        Update([](Log& l) { l.gateOpen = true; });
    }
};

class LoggedMission : public IThreadMission {
public:
    LoggedMission(Log& log, int index, bool gated = false)
        : m_log(log), m_index(index), m_gated(gated) {}

    void Run() override {
        // Counted on the mission itself, so a test can check per mission that it ran exactly once.
        ++runs;
        m_log.Update([this](Log& l) {
            ++l.running;
            ++l.started;
            l.maxRunning = std::max(l.maxRunning, l.running);
            l.order.push_back(m_index);
            l.runningAtStart.push_back(l.running);
        });
        if (m_gated) {
            // Waits on the log's own mutex and condition variable, so the notify from OpenGate
            // wakes it.
            std::unique_lock lock(m_log.mutex);
            m_log.changed.wait(lock, [this] { return m_log.gateOpen; });
        } else {
            // A little work, so that missions overlap when the limit allows it.
            for (int i = 0; i < 20; ++i) {
                std::this_thread::yield();
            }
        }
        m_log.Update([](Log& l) {
            --l.running;
            ++l.finished;
        });
    }

    // Called for a mission the pool discards instead of running; the release tests expect this
    // once for each mission still queued.
    void OnDropped() override {
        ++drops;
        m_log.Update([](Log& l) { ++l.dropped; });
    }

    std::atomic<int> runs{0};
    std::atomic<int> drops{0};

private:
    Log& m_log;
    int m_index;
    bool m_gated;
};

// Indices start at firstIndex. The test owns the missions, so they outlive anything the pool does
// with them.
std::vector<std::unique_ptr<LoggedMission>> MakeMissions(Log& log, int count, int firstIndex = 0,
                                                         bool gated = false) {
    std::vector<std::unique_ptr<LoggedMission>> missions;
    for (int i = 0; i < count; ++i) {
        missions.push_back(std::make_unique<LoggedMission>(log, firstIndex + i, gated));
    }
    return missions;
}

class MissionPool : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(ThreadPoolF::Release()); }
};

// Eight threads add 80 missions each at the same time under a limit of 2. Every mission runs once,
// at most two overlap, and the pool still has at least 3 threads.
TEST_F(MissionPool, HundredsOfMissionsFromManyThreadsRunOnceEach) {
    Log log;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 80;
    auto missions = MakeMissions(log, kThreads * kPerThread);
    ThreadPoolF* pool = ThreadPoolF::Instance();
    pool->SetMaxRunning(2);
    std::vector<std::thread> adders;
    for (int t = 0; t < kThreads; ++t) {
        adders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                EXPECT_EQ(pool->AddTask(missions[static_cast<size_t>(t * kPerThread + i)].get()),
                          0);
            }
        });
    }
    for (auto& adder : adders) {
        adder.join();
    }
    ASSERT_TRUE(log.WaitUntil([&](const Log& l) { return l.finished == kThreads * kPerThread; }));
    for (const auto& mission : missions) {
        EXPECT_EQ(mission->runs, 1);
    }
    EXPECT_LE(log.maxRunning, 2);
    EXPECT_GE(pool->ThreadCount(), 3u);
}

// With a limit of 1, the run order equals the order in which missions were added: 0 to 59.
TEST_F(MissionPool, LimitOfOneRunsMissionsOneAtATimeInQueueOrder) {
    Log log;
    auto missions = MakeMissions(log, 60);
    ThreadPoolF* pool = ThreadPoolF::Instance();
    pool->SetMaxRunning(1);
    for (auto& mission : missions) {
        pool->AddTask(mission.get());
    }
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.finished == 60; }));
    std::vector<int> expected(60);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(log.order, expected);
    EXPECT_EQ(log.maxRunning, 1);
}

// Three gated missions are queued under a limit of 1, so only one starts and blocks. Raising the
// limit to 3 starts the other two while the first is still blocked.
TEST_F(MissionPool, LimitChangesTakeEffectWhileRunning) {
    Log log;
    auto gated = MakeMissions(log, 3, 0, true);
    auto later = MakeMissions(log, 6, 100);
    ThreadPoolF* pool = ThreadPoolF::Instance();
    pool->SetMaxRunning(1);
    for (auto& mission : gated) {
        pool->AddTask(mission.get());
    }
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.started == 1; }));

    // Raising the limit starts the queued missions at once.
    pool->SetMaxRunning(3);
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.started == 3; }));

    // Lowering it lets the running ones finish; later missions then run alone.
    pool->SetMaxRunning(1);
    // These six are added only after the limit has been lowered. They wait behind the three gated
    // ones, which are still running.
    for (auto& mission : later) {
        pool->AddTask(mission.get());
    }
    log.OpenGate();
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.finished == 9; }));
    // The first three entries belong to the gated missions. Every later mission saw running equal
    // to 1, so none of them overlapped.
    const std::vector<int> laterRunning(log.runningAtStart.begin() + 3, log.runningAtStart.end());
    EXPECT_EQ(laterRunning, std::vector<int>(6, 1));
}

TEST_F(MissionPool, MissionQueuesItselfAgainFromInsideRun) {
    struct Requeue : IThreadMission {
        Log* log = nullptr;
        int runs = 0;  // only touched by the worker running it
        void Run() override {
            if (++runs < 5) {
                // Adds itself again from its own Run on a pool worker, until the fifth run records
                // the finish.
                ThreadPoolF::Instance()->AddTask(this);
                return;
            }
            log->Update([](Log& l) { ++l.finished; });
        }
    };
    Log log;
    Requeue mission;
    mission.log = &log;
    ThreadPoolF::Instance()->AddTask(&mission);
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.finished == 1; }));
    // Reading the plain runs counter is ordered after the worker's writes by the log's lock in
    // Update and WaitUntil.
    EXPECT_EQ(mission.runs, 5);
}

TEST_F(MissionPool, LimitOfZeroHoldsEveryMissionUntilRelease) {
    Log log;
    auto missions = MakeMissions(log, 5);
    ThreadPoolF* pool = ThreadPoolF::Instance();
    // A limit of 0 starts nothing. AddTask with a null mission still returns 0, and Release drops
    // all five missions through OnDropped.
    pool->SetMaxRunning(0);
    EXPECT_EQ(pool->AddTask(nullptr), 0);
    for (auto& mission : missions) {
        pool->AddTask(mission.get());
    }
    EXPECT_TRUE(ThreadPoolF::Release());
    EXPECT_EQ(log.dropped, 5);
    EXPECT_EQ(log.started, 0);
}

// One gated mission runs while ten wait. Release drops the ten once each, refuses a mission added
// meanwhile, and returns true only after the running one ends.
TEST_F(MissionPool, ReleaseDropsQueuedMissionsAndWaitsForRunningOnes) {
    Log log;
    auto running = MakeMissions(log, 1, 0, true);
    auto queued = MakeMissions(log, 10, 1);
    LoggedMission late(log, 99);
    ThreadPoolF* pool = ThreadPoolF::Instance();
    pool->SetMaxRunning(1);
    pool->AddTask(running[0].get());
    for (auto& mission : queued) {
        pool->AddTask(mission.get());
    }
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.started == 1; }));

    bool released = false;
    // Release runs on another thread because it blocks until the gated mission returns, and only
    // the test thread can open the gate.
    std::thread releaser([&] { released = ThreadPoolF::Release(); });
    // Drops happen before Release waits for the running mission, so this condition can be met
    // while the gate is still shut.
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.dropped == 10; }));
    // Release has begun but waits for the running mission: new missions are refused.
    pool->AddTask(&late);
    EXPECT_EQ(log.finished, 0);
    log.OpenGate();
    releaser.join();

    EXPECT_TRUE(released);
    EXPECT_EQ(running[0]->runs, 1);
    EXPECT_EQ(running[0]->drops, 0);
    for (const auto& mission : queued) {
        EXPECT_EQ(mission->runs, 0);
        EXPECT_EQ(mission->drops, 1);
    }
    EXPECT_EQ(late.runs, 0);
    EXPECT_EQ(late.drops, 0);

    // A later Instance() makes a fresh pool.
    Log next;
    LoggedMission fresh(next, 0);
    // After a successful Release, Instance() builds a new pool that runs missions again.
    ThreadPoolF::Instance()->AddTask(&fresh);
    ASSERT_TRUE(next.WaitUntil([](const Log& l) { return l.finished == 1; }));
}

// A mission held for ever (a share that stopped answering) does not hold
// the release: its worker is let go and counted until it ends.
TEST_F(MissionPool, ABoundedReleaseLetsAHeldWorkerGoAndCountsIt) {
    Log log;
    auto held = MakeMissions(log, 1, 0, true);
    auto queued = MakeMissions(log, 3, 1);
    ThreadPoolF* pool = ThreadPoolF::Instance();
    pool->SetMaxRunning(1);
    pool->AddTask(held[0].get());
    for (auto& mission : queued) pool->AddTask(mission.get());
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.started == 1; }));

    const auto before = std::chrono::steady_clock::now();
    // Stops waiting after 200 ms and returns the number of workers it let go, here the one in the
    // held mission. The queued three are dropped as usual.
    EXPECT_EQ(ThreadPoolF::ReleaseWithin(std::chrono::milliseconds(200)), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - before, kPatience);
    EXPECT_EQ(ThreadPoolF::HeldWorkers(), 1u);
    EXPECT_EQ(log.dropped, 3);
    EXPECT_EQ(log.finished, 0);

    log.OpenGate();
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.finished == 1; }));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Polls, up to kPatience, for the held worker to be uncounted once its mission has finished.
    while (ThreadPoolF::HeldWorkers() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ThreadPoolF::HeldWorkers(), 0u);

    // Nothing held: the workers are joined and nothing is counted.
    Log next;
    LoggedMission fresh(next, 0);
    ThreadPoolF::Instance()->AddTask(&fresh);
    ASSERT_TRUE(next.WaitUntil([](const Log& l) { return l.finished == 1; }));
    // With no mission held, the workers are joined and the call reports 0.
    EXPECT_EQ(ThreadPoolF::ReleaseWithin(std::chrono::milliseconds(200)), 0u);
    EXPECT_EQ(ThreadPoolF::HeldWorkers(), 0u);
}

TEST_F(MissionPool, ReleaseFromInsideAMissionIsRefused) {
    struct SelfRelease : IThreadMission {
        Log* log = nullptr;
        bool result = true;
        void Run() override {
            // Release called on a pool worker is refused. result is a plain bool, read by the test
            // only after the log lock orders it.
            result = ThreadPoolF::Release();
            log->Update([](Log& l) { ++l.finished; });
        }
    };
    Log log;
    SelfRelease mission;
    mission.log = &log;
    ThreadPoolF::Instance()->AddTask(&mission);
    ASSERT_TRUE(log.WaitUntil([](const Log& l) { return l.finished == 1; }));
    EXPECT_FALSE(mission.result);
}

}  // namespace
