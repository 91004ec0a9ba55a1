#pragma once

// The stored output folder at start, asked on a thread of its own: a share
// that stopped answering (a network or FUSE mount whose every request
// waits) holds whoever asks, and the window must open without waiting for
// it. The thread finds the folder to use (the stored one unless it is gone,
// else the default: OutParamManager::CheckedOutputDir), tells its owner
// through `news` (on the check's thread, under its lock: it should only
// post), then removes the work files a killed run left there. A stored
// folder that answered an error (Error()) is kept and left as it is.
//
//   OutputFolderCheck check(settings.output, [window] { PostMessage(window, WM_...); });
//   // on that message:
//   if (const auto folder = check.Answer()) UseFolder(*folder);
//
// Going, the object stops the check before its next step and joins a
// thread that has ended; one still asking is let go at once: what it may
// still do (a question to the file system, a stale file's removal) is
// harmless to cut short, and a silent share would hold it for ever.
// Running() tells whether any check still runs, so that the process can end
// without it (an ordinary exit waits for it: held_thread_count.h).

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class OutputFolderCheck {
public:
    OutputFolderCheck(std::wstring stored, std::function<void()> news);
    ~OutputFolderCheck();
    OutputFolderCheck(const OutputFolderCheck&) = delete;
    OutputFolderCheck& operator=(const OutputFolderCheck&) = delete;

    // The folder that was asked about.
    const std::wstring& Stored() const { return m_stored; }
    // The folder to use once the file system has answered; nothing before.
    std::optional<std::wstring> Answer() const;
    // With the answer: the errno of a stored folder that answered an error
    // other than being gone (kept, to be told as one that does not answer);
    // 0 otherwise.
    int Error() const;

    // The checks whose threads have not ended yet, their owners gone or not.
    static size_t Running();

private:
    // Shared with the check's thread, which may outlive the object.
    struct State {
        mutable std::mutex mutex;  // everything below
        std::function<void()> news;
        std::optional<std::wstring> answer;
        int error = 0;
        bool ended = false;
    };

    static void Check(State& state, const std::stop_token& stop, const std::wstring& stored);

    const std::wstring m_stored;
    std::shared_ptr<State> m_state;
    std::jthread m_thread;  // last: starts once everything above exists
};
