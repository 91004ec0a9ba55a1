#pragma once

// BackgroundWalk: a FolderWalk on a thread of its own, so that the window
// that asked for it keeps painting, taking keys and answering a stop
// however large or slow the tree. The walk's question (past
// kWalkQuestionFiles) goes to the owner, and the walk waits for Answer().
// `news` runs on the walk's thread (under the walk's lock: it should only
// post) when the question is due and once the walk has ended; the owner
// then looks, on its own thread, at Question() and Ended().
//
//   BackgroundWalk walk(paths, [window] { PostMessage(window, WM_WALK_NEWS); });
//   // on WM_WALK_NEWS:
//   if (auto found = walk.Question()) walk.Answer(AskUser(*found));
//   else if (walk.Ended()) Take(walk.TakeResult());
//
// Going, the object stops the walk at its next entry (an unanswered
// question counts as no); no news comes then. It waits for the walk's
// thread to end, but not past a short bound: a walk held inside a file
// system that no longer answers (a share gone away) would hold its owner
// for ever. Such a walk keeps nothing but its own state and ends by itself
// when the file system answers; Running() tells whether any walk still
// runs, so that the process can end without it (an ordinary exit waits
// for it: held_thread_count.h).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/intake/folder_walk.h"

class BackgroundWalk {
public:
    struct Result {
        bool stopped = false;             // the question was answered no, or a stop came
        std::vector<std::wstring> files;  // found before a stop too
        std::vector<RefusedFolder> refused;
    };

    // Starts walking `paths` with the program's rule of the moment
    // (OutputWalkRule::Current(), read on the walk's thread).
    BackgroundWalk(std::vector<std::wstring> paths, std::function<void()> news);
    ~BackgroundWalk();
    BackgroundWalk(const BackgroundWalk&) = delete;
    BackgroundWalk& operator=(const BackgroundWalk&) = delete;

    // The files found so far while the walk waits for its answer.
    std::optional<size_t> Question() const;
    // True: the walk goes on. Nothing when no question waits.
    void Answer(bool goOn);
    bool Ended() const;
    // What the walk found; once, after it ended.
    Result TakeResult();
    // Stops the walk at its next entry, as going does, but without waiting
    // for its thread: no news comes after. The object's end still waits its
    // short while, so an owner can write what matters first.
    void Stop();

    // The walks whose threads have not ended yet, their owners gone or not.
    static size_t Running();

private:
    // Shared with the walk's thread, which may outlive the object.
    struct State {
        mutable std::mutex mutex;  // everything below
        std::function<void()> news;
        std::condition_variable_any answered;  // or a stop
        std::condition_variable over;          // the walk has ended
        std::optional<size_t> question;
        std::optional<bool> answer;
        bool ended = false;
        Result result;
    };

    static void Walk(State& state, const std::stop_token& stop,
                     const std::vector<std::wstring>& paths);
    static bool Ask(State& state, size_t found, const std::stop_token& stop);

    std::shared_ptr<State> m_state;
    std::jthread m_thread;  // last: starts once everything above exists
};
