// The wait for a store's file to be closed by this process: at once when
// that very file is not open, woken by its close, bounded while it stays
// open; the same when the profile's path goes through a link.

#include "webengine/qt/store_close_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "support/poll_until.h"

namespace webengine::qt {

// Named in a failure's message.
void PrintTo(StoreClose end, std::ostream* out) {
    switch (end) {
        case StoreClose::kNotOpen:
            *out << "not open";
            return;
        case StoreClose::kClosed:
            *out << "closed";
            return;
        case StoreClose::kStillOpen:
            *out << "still open";
            return;
    }
}

}  // namespace webengine::qt

namespace {

using namespace std::chrono_literals;
using webengine::qt::FileOpenInThisProcess;
using webengine::qt::StoreClose;
using webengine::qt::StoreCloseWait;
namespace fs = std::filesystem;

// Whether thread `tid` of this process sleeps in poll, as the wait does.
bool SleepsInPoll(pid_t tid) {
    std::ifstream call(fs::path("/proc/self/task") / std::to_string(tid) / "syscall");
    long number = -1;
    call >> number;
#ifdef SYS_poll
    if (number == SYS_poll) return true;
#endif
    return number == SYS_ppoll;
}

// The profile at <temp>/real/profile, named as it is or through the link
// <temp>/home to <temp>/real (a home folder that is a link).
class StoreFile : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "fh-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
        fs::create_directories(base / "real" / "profile");
        fs::create_directory_symlink(base / "real", base / "home");
        const fs::path folder = base / (GetParam() ? "home" : "real") / "profile";
        file = (folder / "Cookies").string();
        other = (folder / "Cookies-journal").string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    static int Open(const std::string& path) {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    fs::path base;
    std::string file;
    std::string other;
};

INSTANTIATE_TEST_SUITE_P(Profile, StoreFile, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "ThroughALink" : "AsItIs";
                         });

TEST_P(StoreFile, NotOpenNeedsNoWait) {
    const int journal = Open(other);
    ASSERT_GE(journal, 0);
    const int reopened = Open(file);
    ASSERT_GE(reopened, 0);
    ::close(reopened);
    // Only this very file counts, and a limit of nothing is enough.
    EXPECT_FALSE(FileOpenInThisProcess(file));
    EXPECT_EQ(StoreCloseWait(file).Wait(0ms), StoreClose::kNotOpen);
    ::close(journal);
}

TEST_P(StoreFile, StillOpenAtTheLimit) {
    const int fd = Open(file);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(FileOpenInThisProcess(file));
    EXPECT_EQ(StoreCloseWait(file).Wait(0ms), StoreClose::kStillOpen);
    ::close(fd);
}

// The store closes while the wait sleeps: the close ends the wait, long
// before its limit.
TEST_P(StoreFile, TheCloseWakesTheWait) {
    const int fd = Open(file);
    ASSERT_GE(fd, 0);
    StoreCloseWait wait(file);
    const pid_t waiter = ::gettid();
    std::thread closer([&] {
        fhtest::PollUntil([&] { return SleepsInPoll(waiter); }, fhtest::Scaled(5s));
        ::close(fd);
    });
    const StoreClose end = wait.Wait(fhtest::Scaled(10s));
    closer.join();
    EXPECT_EQ(end, StoreClose::kClosed);
}

}  // namespace
