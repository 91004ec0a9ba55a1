// batch_run and the program run by a user the system does not know, with
// no HOME and no XDG folders (a container's "--user N", a script under
// "env -i"): there is no data folder, so they keep no settings, record, work
// folders or log anywhere, say so once, and still do their work. The
// current folder holds the user's own "cache/", "temp/" and "config.ini",
// which stay as they are, and nothing is added to it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/folder_listing.h"
#include "tests/support/poll_until.h"
#include "tests/support/stranger.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kNoDataFolderLine[] = "no data folder";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class NoDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<uid_t> uid = fhtest::StrangerUid();
        if (!uid) GTEST_SKIP() << "switching to a uid without a passwd entry needs root";
        m_uid = *uid;
        for (const char* program : {FH_BATCH_RUN_PATH, FH_STATE_DRIVER_PATH}) {
            if (!fhtest::StrangerCanRun(m_uid, program)) {
                GTEST_SKIP() << "uid " << m_uid << " cannot run " << program
                             << ": the build lies in a folder only its owner may enter";
            }
        }
        // Others may pass through, not look in: each folder below is the
        // stranger's own, or the test's.
        fs::permissions(m_dir.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        for (const fs::path& folder : {Work(), Out(), Driver()}) {
            fs::create_directories(folder);
            ASSERT_EQ(::chown(folder.c_str(), m_uid, m_uid), 0);
        }
        fs::create_directories(Work() / "cache");
        fs::create_directories(Work() / "temp/keep");
        std::ofstream(Work() / "cache/work.mp4") << "the user's clip";
        std::ofstream(Work() / "temp/1.png") << "the user's picture";
        std::ofstream(Work() / "config.ini") << "[PUBLIC]\noutput=/nowhere\n[VIDEO]\ncmode=2\n";
        // The user's own, so that only the program's restraint keeps them.
        for (const auto& entry : fs::recursive_directory_iterator(Work())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), m_uid, m_uid), 0);
        }
        m_before = fhtest::FolderListing(Work());
        fs::copy_file(fhtest::MediaPath("no_audio.mp4"), Source());
        fs::permissions(Source(),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }

    fs::path Work() const { return m_dir.path() / "work"; }
    fs::path Out() const { return m_dir.path() / "out"; }
    fs::path Driver() const { return m_dir.path() / "driver"; }
    fs::path Source() const { return m_dir.path() / "clip.mp4"; }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    // Nothing of the user's account: no HOME, no XDG folders.
    static std::vector<std::string> Env() {
        return {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                "FH_SERVICE_BASE=http://127.0.0.1:9/"};
    }

    uid_t m_uid = 0;
    std::string m_before;

private:
    fhtest::TempDir m_dir;
};

TEST_F(NoDataFolder, BatchRunWritesItsOutputAndNothingElse) {
    fhtest::StrangerProcess batch(m_uid, Work().string(),
                                  {FH_BATCH_RUN_PATH, "--out", Out().string(), Source().string()},
                                  Env(), File("batch.out"), File("batch.err"));
    ASSERT_TRUE(batch.Started());
    const std::optional<int> status = batch.WaitStatus(fhtest::Scaled(120s));
    const std::string errors = ReadFile(File("batch.err"));
    ASSERT_TRUE(status.has_value()) << "batch_run did not end\n" << errors;
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << ReadFile(File("batch.out")) << errors;

    size_t outputs = 0;
    for (const auto& item : fs::recursive_directory_iterator(Out())) {
        outputs += item.path().extension() == ".mp4" && item.file_size() > 0 ? 1 : 0;
    }
    EXPECT_EQ(outputs, 1u) << ReadFile(File("batch.out"));
    EXPECT_EQ(fhtest::FolderListing(Work()), m_before);
    EXPECT_EQ(Count(errors, kNoDataFolderLine), 1u) << errors;
}

TEST_F(NoDataFolder, TheProgramListsAFileAndClosesWithoutTouchingTheCurrentFolder) {
    // The driver writes what the main window lists into its own folder.
    const fs::path state = Driver() / "state";
    fhtest::StrangerProcess program(m_uid, Work().string(),
                                    {FH_STATE_DRIVER_PATH, state.string(), Source().string()},
                                    Env(), File("program.out"), File("program.err"));
    ASSERT_TRUE(program.Started());
    const bool listed = fhtest::PollUntil(
        [&] { return ReadFile(state).find("row " + Source().string()) != std::string::npos; },
        fhtest::Scaled(60s));
    ASSERT_TRUE(listed) << "the window never listed the file\n" << ReadFile(File("program.err"));
    // A stop signal ends the program as its close does.
    program.Signal(SIGTERM);
    const std::optional<int> status = program.WaitStatus(fhtest::Scaled(30s));
    const std::string errors = ReadFile(File("program.err"));
    ASSERT_TRUE(status.has_value()) << "the program did not end on SIGTERM\n" << errors;
    EXPECT_TRUE(WIFEXITED(*status)) << errors;

    EXPECT_EQ(fhtest::FolderListing(Work()), m_before);
    EXPECT_EQ(Count(errors, kNoDataFolderLine), 1u) << errors;
}

// The tests above skip, rather than fail, where the build lies out of the
// stranger's reach: in a home folder of mode 0700, say.
TEST(NoDataFolderReach, AStrangerCanRunOnlyAProgramItsFoldersLetItReach) {
    const std::optional<uid_t> uid = fhtest::StrangerUid();
    if (!uid) GTEST_SKIP() << "switching to a uid without a passwd entry needs root";
    const fhtest::TempDir temp;
    fs::permissions(temp.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const fs::perms reachable = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
    const struct {
        const char* home;
        fs::perms mode;
        bool runs;
    } cases[] = {{"open", reachable, true}, {"private", fs::perms::owner_all, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        const fs::path build = temp.path() / c.home / "build";
        fs::create_directories(build);
        fs::permissions(build, reachable);
        fs::permissions(temp.path() / c.home, c.mode);
        fs::copy_file("/bin/true", build / "true");
        EXPECT_EQ(fhtest::StrangerCanRun(*uid, (build / "true").string()), c.runs);
    }
}

}  // namespace
