/*
 * Exercises CreateUniqueFile, which reserves a name by creating an empty file, trying name.ext and
 * then name(1).ext, name(2).ext and so on. It also exercises CreateDirectoryTree, which makes
 * every missing level of a path. Paths pass between std::filesystem and the wide strings these
 * functions take by way of UTF-8. Threads released together by a latch check that racing callers
 * never share a name and never fail on a level another caller made. A share that stops answering
 * shows that a stalled call holds up only its own thread.
 */
#include "app/output/unique_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/text/code_pages.h"
#include "support/poll_until.h"
#include "support/silent_share.h"
#include "support/test_media.h"

namespace fs = std::filesystem;

namespace {

// Gives the wide form the functions under test take, converted through the path's UTF-8 bytes.
std::wstring Wide(const fs::path& path) {
    return ShareCode::Utf8ToWide(path.string());
}

fs::path Native(const std::wstring& path) {
    return fs::path(ShareCode::WideToUtf8(path));
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own temporary folder, and dir is that folder's path in wide form without a
// trailing slash.
class CreateUniqueFileTest : public ::testing::Test {
protected:
    fhtest::TempDir temp;
    std::wstring dir = Wide(temp.path());
};

// Because a.mp4 and a(1).mp4 are already taken, the search lands on a(2).mp4. The reserved file is
// empty, and the existing files keep their bytes.
TEST_F(CreateUniqueFileTest, TakesTheFirstFreeNumberAndLeavesOthersAlone) {
    WriteFile(temp.path() / "a.mp4", "first");
    WriteFile(temp.path() / "a(1).mp4", "second");

    const std::wstring reserved = CreateUniqueFile(dir, L"a", L"mp4");

    EXPECT_EQ(reserved, Wide(temp.path() / "a(2).mp4"));
    ASSERT_TRUE(fs::is_regular_file(Native(reserved)));
    EXPECT_EQ(fs::file_size(Native(reserved)), 0u);
    EXPECT_EQ(ReadFile(temp.path() / "a.mp4"), "first");
    EXPECT_EQ(ReadFile(temp.path() / "a(1).mp4"), "second");
}

// A trailing slash on the folder does not double the separator in the returned path.
TEST_F(CreateUniqueFileTest, FreeNameAndFolderWithTrailingSlash) {
    EXPECT_EQ(CreateUniqueFile(dir + L"/", L"视频 ✓", L"mp4"), dir + L"/视频 ✓.mp4");
    EXPECT_TRUE(fs::exists(temp.path() / "视频 ✓.mp4"));
    // A folder of that name takes the name as well.
    fs::create_directory(temp.path() / "b.gif");
    EXPECT_EQ(CreateUniqueFile(dir, L"b", L"gif"), dir + L"/b(1).gif");
}

// Sixteen callers start on one name at the same moment. Each gets its own file, and together they
// fill same.mp4 and same(1).mp4 through same(15).mp4 with no gap.
TEST_F(CreateUniqueFileTest, ConcurrentJobsNeverShareAName) {
    constexpr int kJobs = 16;
    std::vector<std::wstring> results(kJobs);
    std::latch start(kJobs);
    std::vector<std::thread> jobs;
    for (int i = 0; i < kJobs; ++i) {
        jobs.emplace_back([&, i] {
            start.arrive_and_wait();
            results[i] = CreateUniqueFile(dir, L"same", L"mp4");
        });
    }
    for (std::thread& job : jobs) job.join();

    std::set<std::wstring> distinct(results.begin(), results.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kJobs));
    std::set<std::wstring> expected = {dir + L"/same.mp4"};
    for (int i = 1; i < kJobs; ++i)
        expected.insert(dir + L"/same(" + std::to_wstring(i) + L").mp4");
    EXPECT_EQ(distinct, expected);
}

TEST_F(CreateUniqueFileTest, GivesUpAtTheFirstErrorThatIsNotATakenName) {
    // Missing folder, a file in the folder's place, a name the file system refuses.
    EXPECT_EQ(CreateUniqueFile(dir + L"/missing", L"a", L"mp4"), L"");
    EXPECT_FALSE(fs::exists(temp.path() / "missing"));
    WriteFile(temp.path() / "plain", "x");
    EXPECT_EQ(CreateUniqueFile(dir + L"/plain", L"a", L"mp4"), L"");
    EXPECT_EQ(CreateUniqueFile(dir, std::wstring(300, L'n'), L"mp4"), L"");
    // One entry, the plain file, is all that remains, so none of the failures left a folder or a
    // partial file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
}

TEST_F(CreateUniqueFileTest, ReadOnlyFolderGivesNoName) {
    // Root ignores the folder's permission bits, so the refusal cannot be seen when running as
    // root.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directory(temp.path() / "ro");
    fs::permissions(temp.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(CreateUniqueFile(dir + L"/ro", L"a", L"mp4"), L"");
    // Write access is restored so the temporary folder can be removed.
    fs::permissions(temp.path() / "ro", fs::perms::owner_all);
}

// A tree that already exists counts as success, with or without a trailing slash. A file in the
// path, or an empty path, gives false.
TEST(CreateDirectoryTreeTest, CreatesEveryLevel) {
    fhtest::TempDir temp;
    const std::wstring top = Wide(temp.path());
    EXPECT_TRUE(CreateDirectoryTree(top + L"/a/b/c"));
    EXPECT_TRUE(fs::is_directory(temp.path() / "a/b/c"));
    EXPECT_TRUE(CreateDirectoryTree(top + L"/a/b/c/"));  // existing is fine

    WriteFile(temp.path() / "file", "x");
    EXPECT_FALSE(CreateDirectoryTree(top + L"/file/sub"));
    EXPECT_FALSE(CreateDirectoryTree(L""));
}

// Eight callers create the same three levels at once, and each must report success even when
// another caller made a level first.
TEST(CreateDirectoryTreeTest, ConcurrentCallersAllSucceed) {
    fhtest::TempDir temp;
    const std::wstring path = Wide(temp.path()) + L"/x/y/z";
    constexpr int kCallers = 8;
    std::vector<int> ok(kCallers, 0);
    std::latch start(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            start.arrive_and_wait();
            ok[i] = CreateDirectoryTree(path) ? 1 : 0;
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(ok, std::vector<int>(kCallers, 1));
}

// One share that stopped answering holds the caller that asks it, nobody else.
TEST(CreateDirectoryTreeTest, AHeldShareHoldsOnlyItsOwnCaller) {
    using namespace std::chrono_literals;
    fhtest::TempDir temp;
    fs::create_directories(temp.path() / "share");
    fhtest::SilentShare share(temp.path() / "share");
    if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
    std::thread held([&] { CreateDirectoryTree(Wide(temp.path() / "share" / "out")); });
    ASSERT_TRUE(share.WaitForHeldRequest(fhtest::Scaled(10s)));

    std::atomic<bool> made{false};
    // The local folder must still be made within the poll while the share call stays blocked.
    std::thread local([&] { made = CreateDirectoryTree(Wide(temp.path() / "local" / "out")); });
    EXPECT_TRUE(fhtest::PollUntil([&] { return made.load(); }, fhtest::Scaled(2s)));
    // Release must come before the joins, or the held thread would never return.
    share.Release();
    local.join();
    held.join();
}

}  // namespace
