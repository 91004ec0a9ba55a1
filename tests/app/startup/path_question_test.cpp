// A question about a path on a thread of its own: its answer comes back
// through the news, and one that the file system holds is let go at once
// when its owner goes, counted until it ends.

#include "app/startup/path_question.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Stands in for a share: each question waits until it is opened.
class Gate {
public:
    void Open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

bool RunningBecomes(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (HeldQuestion::Running() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(PathQuestion, ItsAnswerComesWithTheNews) {
    std::promise<void> news;
    PathQuestion<int> question([] { return 42; }, [&news] { news.set_value(); });
    ASSERT_EQ(news.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(question.Answered());
    EXPECT_EQ(question.TakeAnswer(), std::optional<int>(42));
}

TEST(PathQuestion, AHeldQuestionIsLetGoAtOnceAndCountedUntilItEnds) {
    const auto gate = std::make_shared<Gate>();
    bool told = false;
    {
        PathQuestion<int> question(
            [gate] {
                gate->Wait();
                return 1;
            },
            [&told] { told = true; });
        EXPECT_FALSE(question.TakeAnswer().has_value());
        EXPECT_EQ(HeldQuestion::Running(), 1u);
    }
    // Its owner has gone; the question still runs, and tells nobody.
    EXPECT_EQ(HeldQuestion::Running(), 1u);
    gate->Open();
    EXPECT_TRUE(RunningBecomes(0));
    EXPECT_FALSE(told);
}

}  // namespace
