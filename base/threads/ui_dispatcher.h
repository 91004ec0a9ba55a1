#pragma once

// Runs work on the UI thread. A task owner (CMgrMainThreadTask) posts task
// records; the process-wide CMainThreadDispatcher delivers each one to the
// main window as WM_MAIN_THREAD_TASK (wparam = owner id, lparam = task id),
// sent when the poster waits and posted otherwise, and the window's handler
// passes the message back to OnMessage, which runs the task. Tasks posted
// before the main window exists are kept until it receives WM_INITDIALOG.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/window_messages.h"

namespace ShareCode {

constexpr platform::UINT WM_MAIN_THREAD_TASK = 31027;

class IMainThreadCall {
public:
    virtual ~IMainThreadCall() = default;
    virtual int32_t Call(uint32_t arg1, uint64_t arg2, int64_t arg3) = 0;
};

using MainThreadFunction = std::function<int32_t(uint32_t arg1, uint64_t arg2, int64_t arg3)>;

struct CMainThreadTaskItem {
    enum Kind : int32_t { kCallable = 0, kFunction = 1 };

    int32_t ownerId = 0;
    int32_t kind = kFunction;
    int32_t taskId = 0;
    uint32_t arg1 = 0;
    uint64_t arg2 = 0;
    int64_t arg3 = 0;
    std::shared_ptr<IMainThreadCall> call;
    MainThreadFunction function;
    bool wait = false;

    // The function or callable with the three arguments; 0 when empty.
    int32_t Run() const;
};

class CMainThreadDispatcher;

namespace detail {
struct MainThreadOwnerState;
}

// Owns the tasks it posts. Each posted task runs exactly once unless it is
// removed, held or cleared first.
class CMgrMainThreadTask {
public:
    // Registers with CMainThreadDispatcher::Instance().
    CMgrMainThreadTask();
    explicit CMgrMainThreadTask(CMainThreadDispatcher& dispatcher);
    // Unregisters, then runs the tasks still pending on this thread, in
    // task-id order, and drops the held ones.
    virtual ~CMgrMainThreadTask();
    CMgrMainThreadTask(const CMgrMainThreadTask&) = delete;
    CMgrMainThreadTask& operator=(const CMgrMainThreadTask&) = delete;

    int32_t GetId() const;

    // Returns the task id. With `wait`, returns after the task has run (before
    // the main window exists, see CMainThreadDispatcher::Dispatch), or when
    // the dispatcher has closed.
    int32_t PostFunction(MainThreadFunction function, uint32_t arg1, uint64_t arg2, int64_t arg3,
                         bool wait);
    int32_t PostCall(std::shared_ptr<IMainThreadCall> call, uint32_t arg1, uint64_t arg2,
                     int64_t arg3, bool wait);

    bool Contains(int32_t taskId) const;
    size_t Count() const;
    // Drops the task without running it. Always 1.
    int Remove(int32_t taskId);
    // Keeps a pending task from running until it is removed or cleared.
    // Always 0.
    int Hold(int32_t taskId);
    // Drops every pending and held task without running it. Always 1.
    int Clear();

private:
    friend class CMainThreadDispatcher;
    int32_t Post(std::unique_ptr<CMainThreadTaskItem> item);

    std::shared_ptr<detail::MainThreadOwnerState> m_state;
    CMainThreadDispatcher& m_dispatcher;
};

class CMainThreadDispatcher {
public:
    // The calling thread counts as the UI thread.
    CMainThreadDispatcher();
    ~CMainThreadDispatcher();
    CMainThreadDispatcher(const CMainThreadDispatcher&) = delete;
    CMainThreadDispatcher& operator=(const CMainThreadDispatcher&) = delete;

    // The process-wide dispatcher; its UI thread is the first caller's.
    static CMainThreadDispatcher& Instance();

    // The main window, set once right after it is created, before its
    // WM_INITDIALOG. Wakes workers waiting for it.
    void SetWindow(platform::HWND window);
    platform::HWND GetWindow() const;

    void RegisterOwner(CMgrMainThreadTask* owner, bool add);

    // Delivers a pending task of the owner:
    // - window set: sent with `wait` (run at once on the window's thread),
    //   posted without;
    // - no window, with `wait`, on the UI thread: run at once;
    // - no window, without `wait`: kept for FlushPending;
    // - no window, with `wait`, on another thread: waits until the window is
    //   set (then sends) or the dispatcher closes (then gives up; the task
    //   stays pending with its owner).
    void Dispatch(int32_t ownerId, int32_t taskId, bool wait);

    // Called by every host window on WM_INITDIALOG: once the window is set,
    // delivers the kept tasks whose owner still holds them, by owner id and
    // task id.
    void FlushPending();

    // Called by every host window for WM_MAIN_THREAD_TASK with its own handle:
    // runs the task when the window is the main window and the owner still
    // holds the task.
    void OnMessage(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                   platform::LPARAM lparam);

    // Shut-down: workers waiting for the window give up, later waiting
    // dispatches from other threads return at once, and on the UI thread its
    // messages are closed, so sends in flight return (platform::
    // CloseThreadMessages). Call it on the UI thread before it blocks on
    // workers; nothing then waits for the UI thread.
    void Close();

private:
    std::shared_ptr<detail::MainThreadOwnerState> FindOwner(int32_t ownerId) const;
    static void RunNow(const std::shared_ptr<detail::MainThreadOwnerState>& owner, int32_t taskId);

    mutable std::mutex m_mutex;
    std::condition_variable m_windowChanged;
    const std::thread::id m_mainThread;
    platform::HWND m_window = nullptr;
    bool m_closed = false;
    // owner id -> task id -> wait flag, for tasks posted before the window.
    std::map<int32_t, std::map<int32_t, bool>> m_queued;
    std::map<int32_t, std::weak_ptr<detail::MainThreadOwnerState>> m_owners;
};

}  // namespace ShareCode
