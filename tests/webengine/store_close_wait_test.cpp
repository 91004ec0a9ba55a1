// The wait for a store's file to be closed by this process: at once when
// that very file is not open, and bounded while it is.

#include "webengine/qt/store_close_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;
using webengine::qt::FileOpenInThisProcess;
using webengine::qt::StoreCloseWait;

class StoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "fh-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        file = folder + "/Cookies";
        other = folder + "/Cookies-journal";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static int Open(const std::string& path) {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    std::string folder;
    std::string file;
    std::string other;
};

TEST_F(StoreFile, NotOpenNeedsNoWait) {
    const int journal = Open(other);
    ASSERT_GE(journal, 0);
    const int reopened = Open(file);
    ASSERT_GE(reopened, 0);
    ::close(reopened);
    // Only this very file counts, and a limit of nothing is enough.
    EXPECT_FALSE(FileOpenInThisProcess(file));
    EXPECT_TRUE(StoreCloseWait(file).Wait(0ms));
    ::close(journal);
}

TEST_F(StoreFile, StillOpenAtTheLimitIsFalse) {
    const int fd = Open(file);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(FileOpenInThisProcess(file));
    EXPECT_FALSE(StoreCloseWait(file).Wait(0ms));
    ::close(fd);
}

}  // namespace
