#pragma once

// One question to the file system about a user's path (a folder to make,
// the room on its drive, whether it is there), asked on a thread of its own:
// a share that stopped answering holds whoever asks, and the window's thread
// must go on painting, closing and taking stop signals meanwhile. `news` is
// called on the question's thread once the answer is there (under its lock:
// it should only post); the owner then takes it with Answer().
//
//   auto question = std::make_unique<PathQuestion<bool>>(
//       [folder] { return ShareCode::CreateDirs(folder.c_str()) == 0; },
//       [window] { PostMessage(window, WM_...); });
//   // on that message, or when the owner stops waiting:
//   if (const std::optional<bool> made = question->Answer()) ...
//
// Going, the object joins a question that has been answered; one still
// asking is let go at once (it is counted: held_thread_count.h), so that
// the process can end without it. Running() tells whether any still runs.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// What every question shares, whatever its answer.
class HeldQuestion {
public:
    // `ask` runs on the question's thread; `news` after it, unless the
    // object has gone.
    HeldQuestion(std::function<void()> ask, std::function<void()> news);
    ~HeldQuestion();
    HeldQuestion(const HeldQuestion&) = delete;
    HeldQuestion& operator=(const HeldQuestion&) = delete;

    bool Answered() const;
    // Waits at most `limit` for the answer; true once it is there.
    bool WaitAnswered(std::chrono::milliseconds limit) const;
    // The questions whose threads have not ended yet, their owners gone or not.
    static size_t Running();

private:
    // Shared with the question's thread, which may outlive the object.
    struct State {
        mutable std::mutex mutex;  // everything below
        mutable std::condition_variable changed;
        std::function<void()> news;
        bool answered = false;
    };

    std::shared_ptr<State> m_state;
    std::thread m_thread;  // last: starts once everything above exists
};

template <class Answer>
class PathQuestion {
public:
    PathQuestion(std::function<Answer()> ask, std::function<void()> news)
        : m_answer(std::make_shared<std::optional<Answer>>()),
          m_question([answer = m_answer, ask = std::move(ask)] { *answer = ask(); },
                     std::move(news)) {}

    // The answer once the file system has given it; nothing before.
    std::optional<Answer> TakeAnswer() {
        if (!m_question.Answered()) return std::nullopt;
        return std::move(*m_answer);
    }
    bool Answered() const { return m_question.Answered(); }
    bool WaitAnswered(std::chrono::milliseconds limit) const {
        return m_question.WaitAnswered(limit);
    }

private:
    // Written by the question's thread before it counts as answered.
    std::shared_ptr<std::optional<Answer>> m_answer;
    HeldQuestion m_question;  // last: its thread writes the member above
};
