// A folder walk on a thread of its own: the owner's thread is never held,
// not even by the walk's question, nor by a share that stopped answering.

#include "app/intake/background_walk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/output/app_folders.h"
#include "platform/utf.h"
#include "tests/base/scoped_env.h"
#include "tests/support/poll_until.h"
#include "tests/support/silent_share.h"
#include "tests/support/test_media.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The walk's news as the owner's thread gets it: a count and the thread
// that told it.
class News {
public:
    std::function<void()> Callback() {
        return [this] {
            const std::lock_guard lock(m_mutex);
            ++m_count;
            m_from = std::this_thread::get_id();
            m_changed.notify_all();
        };
    }
    // Waits for the count to reach `count`.
    void WaitFor(int count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= count; });
    }
    int Count() {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }
    std::thread::id From() {
        const std::lock_guard lock(m_mutex);
        return m_from;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    std::thread::id m_from;
};

class BackgroundWalkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EnsureAppDataDir()); }

    std::wstring Path(const std::string& name) { return platform::Utf8ToWide(dir.File(name)); }
    void Touch(const std::string& name) {
        fs::create_directories(fs::path(dir.File(name)).parent_path());
        std::ofstream(dir.File(name)) << name;
    }

    fhtest::TempDir dir;
    fhtest::ScopedEnv data{"XDG_DATA_HOME", dir.File("data")};
};

TEST_F(BackgroundWalkTest, FindsTheFilesOnItsOwnThreadAndTellsWhenItEnded) {
    Touch("tree/b.mp4");
    Touch("tree/sub/a.mp4");
    Touch("c.mp4");
    News news;
    BackgroundWalk walk({Path("tree"), Path("c.mp4")}, news.Callback());
    news.WaitFor(1);
    ASSERT_TRUE(walk.Ended());
    EXPECT_NE(news.From(), std::this_thread::get_id());
    EXPECT_FALSE(walk.Question().has_value());
    const BackgroundWalk::Result result = walk.TakeResult();
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.files, (std::vector<std::wstring>{Path("tree/b.mp4"), Path("tree/sub/a.mp4"),
                                                       Path("c.mp4")}));
}

// Past the limit the walk waits for its owner's answer: yes takes every
// file, no nothing; an owner that goes without answering ends it, and its
// thread with it.
TEST_F(BackgroundWalkTest, WaitsForTheAnswerToItsQuestion) {
    for (size_t i = 0; i <= kWalkQuestionFiles; ++i) Touch("many/f" + std::to_string(i));
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        News news;
        BackgroundWalk walk({Path("many")}, news.Callback());
        news.WaitFor(1);
        ASSERT_EQ(walk.Question(), kWalkQuestionFiles + 1);
        EXPECT_FALSE(walk.Ended());
        walk.Answer(yes);
        EXPECT_FALSE(walk.Question().has_value()) << "asked once only";
        news.WaitFor(2);
        ASSERT_TRUE(walk.Ended());
        const BackgroundWalk::Result result = walk.TakeResult();
        EXPECT_EQ(result.stopped, !yes);
        if (yes) {
            EXPECT_EQ(result.files.size(), kWalkQuestionFiles + 1);
        }
    }
    News news;
    {
        BackgroundWalk walk({Path("many")}, news.Callback());
        news.WaitFor(1);
    }
    EXPECT_EQ(news.Count(), 1) << "no news once its owner has gone";
    EXPECT_TRUE(fhtest::PollUntil([] { return BackgroundWalk::Running() == 0; }, 60s))
        << "the walk still waits at its question";
}

// A walk held inside a share that stopped answering lets its owner go at
// once, and ends by itself when the share answers (here: fails).
TEST_F(BackgroundWalkTest, AWalkHeldByASilentShareLetsItsOwnerGo) {
    fs::create_directories(dir.File("share"));
    fhtest::SilentShare share(dir.File("share"));
    if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
    News news;
    auto walk = std::make_unique<BackgroundWalk>(std::vector<std::wstring>{Path("share/tree")},
                                                 news.Callback());
    ASSERT_TRUE(share.WaitForHeldRequest(60s)) << "the walk never reached the share";

    std::promise<void> gone;
    std::thread owner([&] {
        walk.reset();
        gone.set_value();
    });
    EXPECT_EQ(gone.get_future().wait_for(60s), std::future_status::ready)
        << "the owner waits for the share";
    EXPECT_EQ(BackgroundWalk::Running(), 1u);
    share.Release();
    owner.join();
    EXPECT_TRUE(fhtest::PollUntil([] { return BackgroundWalk::Running() == 0; }, 60s))
        << "the walk did not end once the share answered";
    EXPECT_EQ(news.Count(), 0) << "no news once its owner has gone";
}

}  // namespace
