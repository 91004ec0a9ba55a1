// The allocator's setting follows the running jobs: with a job running, a
// block of a few hundred KiB gets a mapping of its own; between jobs it
// stays in the arena. Seen through glibc's count of mapped blocks.

#include "app/jobs/job_memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Whether a fresh block of 512 KiB is mapped on its own.
bool BlockIsMapped() {
    constexpr size_t kBlock = 512 * 1024;
    // Free room at an arena's top serves a block whatever the setting: none
    // is left, as after every job.
    malloc_trim(0);
    const size_t before = mallinfo2().hblks;
    // Kept out of the optimiser's reach: a malloc paired with a free may go.
    void* volatile block = std::malloc(kBlock);
    const size_t during = mallinfo2().hblks;
    std::free(block);
    return during > before;
}

TEST(JobMemory, JobSettingHoldsWhileAnyJobRuns) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's allocator replaces glibc's, whose counts this reads";
#endif
    jobmemory::UseIdleSetting();
    EXPECT_FALSE(BlockIsMapped()) << "between jobs";

    struct Step {
        const char* what;
        int jobs;  // running after this step
    };
    const Step steps[] = {
        {"first job starts", 1},  {"second job starts", 2}, {"one ends, one runs", 1},
        {"the last one ends", 0}, {"a new batch", 1},       {"ends again", 0},
    };
    std::vector<std::unique_ptr<jobmemory::JobScope>> running;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        while (static_cast<int>(running.size()) < step.jobs) {
            running.push_back(std::make_unique<jobmemory::JobScope>());
        }
        while (static_cast<int>(running.size()) > step.jobs) running.pop_back();
        EXPECT_EQ(BlockIsMapped(), step.jobs > 0);
    }
}

// Jobs end together and stopped jobs' coders close on threads of their own:
// the first calls into the allocator come from several threads at once. In a
// fresh process, where a sanitizer's allocator leaves glibc's unset until
// then, unguarded they crash most times.
TEST(JobMemory, ManyThreadsReturnPagesAtOnceInAFreshProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < 5; ++run) {
        EXPECT_EXIT(
            {
                constexpr int kThreads = 8;
                std::atomic<int> ready = 0;
                std::atomic<bool> go = false;
                std::vector<std::thread> threads;
                for (int i = 0; i < kThreads; ++i) {
                    threads.emplace_back([&] {
                        ++ready;
                        while (!go) {
                        }
                        jobmemory::ReturnFreePages();
                    });
                }
                while (ready < kThreads) {
                }
                go = true;
                for (std::thread& thread : threads) thread.join();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << "run " << run;
    }
}

}  // namespace
