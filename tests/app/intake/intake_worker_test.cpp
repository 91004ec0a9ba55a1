// The intake's analysing threads probe files with the allocator's
// between-jobs setting, whatever the process did before: the codec contexts
// every probe opens (170 to 750 KiB) stay in the thread's arena instead of
// being mapped, faulted in and unmapped again for each file. Seen through
// glibc's count of mapped blocks. A stop through the request's token ends
// the worker as Cancel does.

#include "app/intake/intake_worker.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace {

// Whether blocks the size of a codec context get mappings of their own.
// Free chunks left by earlier work serve a few whatever the setting, so
// blocks are taken until one is mapped or more than such chunks could hold.
bool BlocksAreMapped() {
    constexpr size_t kBlock = 512 * 1024;
    constexpr int kMostBlocks = 64;
    malloc_trim(0);
    const size_t before = mallinfo2().hblks;
    std::vector<std::unique_ptr<char[]>> blocks;
    bool mapped = false;
    for (int i = 0; i < kMostBlocks && !mapped; ++i) {
        blocks.emplace_back(new char[kBlock]);
        mapped = mallinfo2().hblks > before;
    }
    return mapped;
}

TEST(IntakeWorkerTest, ProbesKeepCodecContextsInTheArenas) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's allocator replaces glibc's, whose counts this reads";
#endif
    // The allocator as it starts, or as a job leaves it: such blocks are mapped.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    ASSERT_TRUE(BlocksAreMapped());

    std::optional<bool> mappedInProbe;
    IntakeRequest request;
    request.paths = {L"/made/up/clip.mp4"};
    request.threads = 1;
    request.rules.services.checkSource = false;
    request.rules.services.openMedia = [&mappedInProbe](const std::string&) {
        mappedInProbe = BlocksAreMapped();
        return std::unique_ptr<MCMediaInfo>();
    };
    IntakeWorker worker(std::move(request), nullptr);
    worker.Join();
    ASSERT_TRUE(mappedInProbe.has_value()) << "the path was never probed";
    EXPECT_FALSE(*mappedInProbe);
}

// A stop through the request's token, as the window's close or a driver's
// signal asks for one: the path being probed is still taken and no later
// one is begun; a stop before the start begins none.
TEST(IntakeWorkerTest, AStopTakesThePathBeingProbedAndBeginsNoOther) {
    struct Case {
        const char* what;
        bool stopFirst;    // before the worker starts
        bool stopInProbe;  // while the first path is probed
        std::vector<size_t> taken;
    };
    for (const Case& c : {Case{"no stop", false, false, {0, 1, 2}},
                          Case{"a stop before the start", true, false, {}},
                          Case{"a stop during the first probe", false, true, {0}}}) {
        SCOPED_TRACE(c.what);
        std::stop_source stop;
        if (c.stopFirst) stop.request_stop();
        std::vector<std::string> probed;
        std::vector<size_t> taken;
        IntakeRequest request;
        request.paths = {L"/made/up/a.mp4", L"/made/up/b.mp4", L"/made/up/c.mp4"};
        request.threads = 1;
        request.stop = stop.get_token();
        request.rules.services.checkSource = false;
        request.rules.services.openMedia = [&](const std::string& path) {
            probed.push_back(path);
            if (c.stopInProbe) stop.request_stop();
            return std::unique_ptr<MCMediaInfo>();
        };
        request.onTaken = [&taken](size_t index, const std::wstring&, const IntakeOutcome&) {
            taken.push_back(index);
        };
        IntakeWorker worker(std::move(request), nullptr);
        worker.Join();
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(probed.size(), c.taken.size());
    }
}

}  // namespace
