#include "kit/svc/single_instance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "base/system/single_exe.h"
#include "base/system/window_helpers.h"
#include "kit/core/ui_thread.h"
#include "platform/window_messages.h"

namespace kit {
namespace {

constexpr platform::UINT kRaiseRequest = platform::WM_USER + 0x5A;
// Takes the handed-over files first, then raises.
constexpr platform::UINT kOpenRequest = platform::WM_USER + 0x5B;

using Reply = ShareCode::CSingleExe::Reply;

// While a later copy's files wait for the UI thread, the later copy is told
// this often that they still do (it gives up on a silence of 2 s).
constexpr auto kStillWaitingEvery = std::chrono::milliseconds(500);

// One later copy's files on their way to the UI thread.
struct HandOver {
    std::vector<std::wstring> files;
    bool done = false;   // the UI thread has seen them
    bool taken = false;  // and given them to the files function
};

Reply Posted(bool posted) {
    return posted ? Reply::Raised : Reply::NotRaised;
}

}  // namespace

struct SSingleInstanceRaise::State {
    std::atomic<HWND> mainWnd{nullptr};
    std::atomic<bool> hadWindow{false};  // set after mainWnd: past start-up
    HWND helper = nullptr;
    RaiseFn raise;
    FilesFn onFiles;  // UI thread
    std::mutex filesMutex;
    std::condition_variable handedOver;           // a hand-over is done
    std::deque<std::shared_ptr<HandOver>> files;  // handed over, not taken yet

    // The main window to post to, or why there is none: starting before the
    // first one is set, not raised once it has gone.
    Reply Target(HWND& target) const {
        const bool had = hadWindow.load();
        target = mainWnd.load();
        if (target && platform::IsWindow(target)) return Reply::Raised;
        return had ? Reply::NotRaised : Reply::Starting;
    }
};

SSingleInstanceRaise::SSingleInstanceRaise(ShareCode::CSingleExe& guard, HWND mainWnd,
                                           RaiseFn raise)
    : m_guard(guard), m_state(std::make_shared<State>()) {
    KIT_ASSERT_UI_THREAD();
    SetMainWindow(mainWnd);
    m_state->raise = raise ? std::move(raise) : [](HWND wnd) { ShareCode::RaiseWindow(wnd); };
    // The helper's procedure runs on this (the UI) thread; it holds the
    // state weakly so that a request still queued at the end finds nothing.
    m_state->helper = platform::CreateWindowHandle([weak = std::weak_ptr<State>(m_state)](
                                                       platform::UINT msg, platform::WPARAM wParam,
                                                       platform::LPARAM) -> platform::LRESULT {
        if (msg != kRaiseRequest && msg != kOpenRequest) return 0;
        const std::shared_ptr<State> state = weak.lock();
        const HWND target = reinterpret_cast<HWND>(wParam);
        // The window may have gone, or changed, since the post.
        if (!state || !target || target != state->mainWnd.load() || !platform::IsWindow(target)) {
            return 0;
        }
        if (msg == kOpenRequest) {
            std::deque<std::shared_ptr<HandOver>> handed;
            {
                std::lock_guard lock(state->filesMutex);
                handed.swap(state->files);
            }
            std::vector<std::wstring> files;
            for (const auto& part : handed) {
                files.insert(files.end(), part->files.begin(), part->files.end());
            }
            const bool taken = static_cast<bool>(state->onFiles);
            if (!files.empty() && taken) state->onFiles(std::move(files));
            {
                std::lock_guard lock(state->filesMutex);
                for (const auto& part : handed) {
                    part->done = true;
                    part->taken = taken;
                }
            }
            state->handedOver.notify_all();
        }
        state->raise(target);
        return 0;
    });
    m_guard.SetActivateHandler([weak = std::weak_ptr<State>(m_state)]() -> Reply {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return Reply::NotRaised;
        HWND target = nullptr;
        if (const Reply why = state->Target(target); why != Reply::Raised) return why;
        return Posted(platform::PostMessage(state->helper, kRaiseRequest,
                                            reinterpret_cast<platform::WPARAM>(target), 0));
    });
    m_guard.SetOpenFilesHandler(
        [weak = std::weak_ptr<State>(m_state)](std::vector<std::wstring> files,
                                               const std::function<bool()>& stillWaiting) -> Reply {
            const std::shared_ptr<State> state = weak.lock();
            if (!state) return Reply::NotRaised;
            HWND target = nullptr;
            if (const Reply why = state->Target(target); why != Reply::Raised) return why;
            auto handOver = std::make_shared<HandOver>();
            handOver->files = std::move(files);
            std::unique_lock lock(state->filesMutex);
            state->files.push_back(handOver);
            lock.unlock();
            const bool posted = platform::PostMessage(
                state->helper, kOpenRequest, reinterpret_cast<platform::WPARAM>(target), 0);
            lock.lock();
            // Taken is said only once the UI thread has the files. However
            // busy it is, they wait while the window lives and is not
            // ending, and while the later copy waits for them.
            const auto over = [&] { return handOver->done || state->mainWnd.load() == nullptr; };
            bool peer = posted;
            while (peer && !over()) {
                if (state->handedOver.wait_for(lock, kStillWaitingEvery, over)) break;
                lock.unlock();
                peer = stillWaiting();
                lock.lock();
            }
            if (!handOver->done) {
                const auto queued = std::find(state->files.begin(), state->files.end(), handOver);
                if (queued != state->files.end()) {
                    state->files.erase(queued);
                    return Reply::NotRaised;
                }
                // The UI thread is giving them to the files function now.
                state->handedOver.wait(lock, [&] { return handOver->done; });
            }
            return handOver->taken ? Reply::Raised : Reply::NotRaised;
        });
}

SSingleInstanceRaise::~SSingleInstanceRaise() {
    SetMainWindow(nullptr);
    m_guard.SetActivateHandler({});
    m_guard.SetOpenFilesHandler({});
    platform::DestroyWindow(m_state->helper);
}

void SSingleInstanceRaise::SetMainWindow(HWND mainWnd) {
    // The window first: a request that sees hadWindow sees it too, so a
    // null one after it means the window has gone.
    {
        // Under the files' lock, so that a hand-over waiting sees it.
        const std::lock_guard lock(m_state->filesMutex);
        m_state->mainWnd = mainWnd;
    }
    if (mainWnd) m_state->hadWindow = true;
    // Files still waiting are withdrawn once the window has gone or ends.
    m_state->handedOver.notify_all();
}

void SSingleInstanceRaise::SetFilesFn(FilesFn onFiles) {
    KIT_ASSERT_UI_THREAD();
    m_state->onFiles = std::move(onFiles);
}

HWND SSingleInstanceRaise::GetMainWindow() const {
    return m_state->mainWnd.load();
}

}  // namespace kit
