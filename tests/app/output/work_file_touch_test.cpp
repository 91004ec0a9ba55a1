#include "app/output/work_file_touch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/poll_until.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A job that writes nothing for long (gifsicle writes only at its end)
// still looks live to a sweep through another mount: its work file's time
// is kept fresh while the touch lives, and a stop does not wait a period.
TEST(WorkFileTouchTest, KeepsAQuietFileFreshWhileItLives) {
    const fhtest::TempDir temp;
    const fs::path file = temp.path() / ".fvc-part.a.gif";
    std::ofstream(file) << "header";
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto old = fs::file_time_type::clock::now() - 1h;
    fs::last_write_time(file, old);
    {
        const WorkFileTouch touch(fd, 10ms);
        EXPECT_TRUE(fhtest::PollUntil([&] { return fs::last_write_time(file) > old + 50min; },
                                      fhtest::Scaled(10s)));
    }
    {
        // Ends at once, long before its first touch.
        const WorkFileTouch touch(fd, 24h);
    }
    ::close(fd);
}

}  // namespace
