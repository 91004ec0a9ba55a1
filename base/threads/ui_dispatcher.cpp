/*
 * Runs tasks on the main thread through a window message. An owner (CMgrMainThreadTask) keeps its
 * tasks in a shared state keyed by task id and hands each id to the dispatcher, which sends (wait)
 * or posts WM_MAIN_THREAD_TASK with the owner id and task id. OnMessage finds the owner through a
 * weak pointer and takes the task out, so it runs at most once. Before a window is set, posted
 * tasks are queued by id until FlushPending resends them, and waiting calls either run at once on
 * the main thread or block until SetWindow or Close. Held tasks sit apart from pending ones and
 * are never run.
 */
#include "base/threads/ui_dispatcher.h"

#include <atomic>
#include <utility>

namespace ShareCode {

namespace {

// Owner ids and task ids share one counter, so no two of them are equal.
std::atomic<int32_t> s_lastId{0};

// The first id handed out is 1, so an id of 0 never names an owner or a task.
int32_t NextId() {
    return ++s_lastId;
}

// The id goes through uint32_t so that a negative id keeps its 32 bits in WPARAM, and OnMessage
// reverses both casts.
platform::WPARAM OwnerParam(int32_t ownerId) {
    return static_cast<platform::WPARAM>(static_cast<uint32_t>(ownerId));
}

}  // namespace

namespace detail {

// The task records of one owner. Shared with the dispatcher, which holds it
// weakly, so that a message for an owner that is gone finds nothing.
struct MainThreadOwnerState {
    int32_t id = 0;
    mutable std::mutex mutex;
    std::map<int32_t, std::unique_ptr<CMainThreadTaskItem>> pending;
    std::map<int32_t, std::unique_ptr<CMainThreadTaskItem>> held;

    // Takes a pending task out, so that it runs at most once.
    std::unique_ptr<CMainThreadTaskItem> Take(int32_t taskId) {
        std::lock_guard lock(mutex);
        const auto found = pending.find(taskId);
        if (found == pending.end()) {
            return nullptr;
        }
        std::unique_ptr<CMainThreadTaskItem> item = std::move(found->second);
        pending.erase(found);
        return item;
    }

    bool IsPending(int32_t taskId) const {
        std::lock_guard lock(mutex);
        return pending.count(taskId) != 0;
    }
};

}  // namespace detail

// A task of neither kind, or one with an empty function or a null call, does nothing and gives 0.
int32_t CMainThreadTaskItem::Run() const {
    if (kind == kFunction && function) {
        return function(arg1, arg2, arg3);
    }
    if (kind == kCallable && call) {
        return call->Call(arg1, arg2, arg3);
    }
    return 0;
}

CMgrMainThreadTask::CMgrMainThreadTask() : CMgrMainThreadTask(CMainThreadDispatcher::Instance()) {}

CMgrMainThreadTask::CMgrMainThreadTask(CMainThreadDispatcher& dispatcher)
    : m_state(std::make_shared<detail::MainThreadOwnerState>()), m_dispatcher(dispatcher) {
    // The id is set before registering, because RegisterOwner keys the dispatcher's map by GetId.
    m_state->id = NextId();
    m_dispatcher.RegisterOwner(this, true);
}

CMgrMainThreadTask::~CMgrMainThreadTask() {
    // The owner is unregistered first, so messages still on their way find no owner and do
    // nothing. The pending tasks then run here, on the destroying thread.
    m_dispatcher.RegisterOwner(this, false);
    // Run outside the lock, so a task may still post to or remove from this
    // owner; whatever it posts runs here too.
    while (true) {
        std::map<int32_t, std::unique_ptr<CMainThreadTaskItem>> toRun;
        {
            std::lock_guard lock(m_state->mutex);
            toRun.swap(m_state->pending);
            // Held tasks are dropped without being run.
            m_state->held.clear();
        }
        if (toRun.empty()) {
            break;
        }
        for (const auto& [taskId, item] : toRun) {
            item->Run();
        }
    }
}

int32_t CMgrMainThreadTask::GetId() const {
    return m_state->id;
}

int32_t CMgrMainThreadTask::Post(std::unique_ptr<CMainThreadTaskItem> item) {
    // Read before the item is moved into the map.
    const bool wait = item->wait;
    int32_t taskId = 0;
    {
        std::lock_guard lock(m_state->mutex);
        taskId = NextId();
        item->ownerId = m_state->id;
        item->taskId = taskId;
        m_state->pending[taskId] = std::move(item);
    }
    // Dispatch is called after the lock is released. With wait on the main thread and no window,
    // the task runs inside Dispatch, and Take locks this same mutex.
    m_dispatcher.Dispatch(m_state->id, taskId, wait);
    return taskId;
}

int32_t CMgrMainThreadTask::PostFunction(MainThreadFunction function, uint32_t arg1, uint64_t arg2,
                                         int64_t arg3, bool wait) {
    auto item = std::make_unique<CMainThreadTaskItem>();
    item->kind = CMainThreadTaskItem::kFunction;
    item->function = std::move(function);
    item->arg1 = arg1;
    item->arg2 = arg2;
    item->arg3 = arg3;
    item->wait = wait;
    return Post(std::move(item));
}

int32_t CMgrMainThreadTask::PostCall(std::shared_ptr<IMainThreadCall> call, uint32_t arg1,
                                     uint64_t arg2, int64_t arg3, bool wait) {
    auto item = std::make_unique<CMainThreadTaskItem>();
    item->kind = CMainThreadTaskItem::kCallable;
    item->call = std::move(call);
    item->arg1 = arg1;
    item->arg2 = arg2;
    item->arg3 = arg3;
    item->wait = wait;
    return Post(std::move(item));
}

bool CMgrMainThreadTask::Contains(int32_t taskId) const {
    return m_state->IsPending(taskId);
}

size_t CMgrMainThreadTask::Count() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->pending.size();
}

// Gives 1 whether or not the id was known. A message that arrives later for this id finds nothing
// to run.
int CMgrMainThreadTask::Remove(int32_t taskId) {
    std::lock_guard lock(m_state->mutex);
    m_state->pending.erase(taskId);
    m_state->held.erase(taskId);
    return 1;
}

// Moves a pending task to held, where neither a message nor the destructor runs it; only Remove,
// Clear or the destructor frees it. Always gives 0.
int CMgrMainThreadTask::Hold(int32_t taskId) {
    std::lock_guard lock(m_state->mutex);
    const auto found = m_state->pending.find(taskId);
    if (found != m_state->pending.end()) {
        m_state->held[taskId] = std::move(found->second);
        m_state->pending.erase(found);
    }
    return 0;
}

int CMgrMainThreadTask::Clear() {
    std::lock_guard lock(m_state->mutex);
    m_state->pending.clear();
    m_state->held.clear();
    return 1;
}

// The constructing thread is taken as the main thread, and Instance builds the dispatcher on its
// first call.
CMainThreadDispatcher::CMainThreadDispatcher() : m_mainThread(std::this_thread::get_id()) {}

// Wakes any Dispatch call waiting for a window, which then returns without running its task.
CMainThreadDispatcher::~CMainThreadDispatcher() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_windowChanged.notify_all();
}

CMainThreadDispatcher& CMainThreadDispatcher::Instance() {
    static CMainThreadDispatcher dispatcher;
    return dispatcher;
}

void CMainThreadDispatcher::SetWindow(platform::HWND window) {
    {
        std::lock_guard lock(m_mutex);
        m_window = window;
    }
    m_windowChanged.notify_all();
}

platform::HWND CMainThreadDispatcher::GetWindow() const {
    std::lock_guard lock(m_mutex);
    return m_window;
}

void CMainThreadDispatcher::RegisterOwner(CMgrMainThreadTask* owner, bool add) {
    if (!owner) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (add) {
        // The map keeps the state only weakly (FindOwner locks it), so the dispatcher never keeps
        // an owner's tasks alive.
        m_owners[owner->GetId()] = owner->m_state;
    } else {
        m_owners.erase(owner->GetId());
    }
}

std::shared_ptr<detail::MainThreadOwnerState> CMainThreadDispatcher::FindOwner(
    int32_t ownerId) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_owners.find(ownerId);
    return found == m_owners.end() ? nullptr : found->second.lock();
}

void CMainThreadDispatcher::RunNow(const std::shared_ptr<detail::MainThreadOwnerState>& owner,
                                   int32_t taskId) {
    if (!owner) {
        return;
    }
    if (const std::unique_ptr<CMainThreadTaskItem> item = owner->Take(taskId)) {
        item->Run();
    }
}

// With no window, there are three cases. A waiting call on the main thread runs the task at once.
// A non-waiting call is queued for FlushPending. A waiting call on another thread blocks until
// SetWindow or Close.
void CMainThreadDispatcher::Dispatch(int32_t ownerId, int32_t taskId, bool wait) {
    const bool onMainThread = std::this_thread::get_id() == m_mainThread;
    std::unique_lock lock(m_mutex);
    if (!m_window) {
        if (wait && onMainThread) {
            lock.unlock();
            RunNow(FindOwner(ownerId), taskId);
            return;
        }
        if (!wait) {
            // Decided under the same lock as SetWindow, so a task is never
            // kept after the window has been set.
            m_queued[ownerId][taskId] = wait;
            return;
        }
        m_windowChanged.wait(lock, [this] { return m_window != nullptr || m_closed; });
        if (!m_window) {
            return;
        }
    }
    // After Close, a waiting call from another thread returns without sending, and its task stays
    // pending.
    if (wait && m_closed && !onMainThread) {
        return;
    }
    // The window is copied under the lock and the message sent outside it, because SendMessage
    // blocks until the main thread handles it, and OnMessage takes m_mutex.
    const platform::HWND window = m_window;
    lock.unlock();
    if (wait) {
        platform::SendMessage(window, WM_MAIN_THREAD_TASK, OwnerParam(ownerId), taskId);
    } else {
        platform::PostMessage(window, WM_MAIN_THREAD_TASK, OwnerParam(ownerId), taskId);
    }
}

// Once a window exists, resends each queued task, skipping owners that are gone and tasks that
// were removed or held in the meantime.
void CMainThreadDispatcher::FlushPending() {
    std::map<int32_t, std::map<int32_t, bool>> queued;
    {
        std::lock_guard lock(m_mutex);
        if (!m_window) {
            return;
        }
        queued.swap(m_queued);
    }
    for (const auto& [ownerId, tasks] : queued) {
        const std::shared_ptr<detail::MainThreadOwnerState> owner = FindOwner(ownerId);
        if (!owner) {
            continue;
        }
        for (const auto& [taskId, wait] : tasks) {
            if (owner->IsPending(taskId)) {
                Dispatch(ownerId, taskId, wait);
            }
        }
    }
}

void CMainThreadDispatcher::OnMessage(platform::HWND window, platform::UINT message,
                                      platform::WPARAM wparam, platform::LPARAM lparam) {
    if (message != WM_MAIN_THREAD_TASK) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Messages for any window other than the current one are ignored.
        if (!window || window != m_window) {
            return;
        }
    }
    // For example, owner id -5, posted as WPARAM 0xFFFFFFFB, comes back as -5.
    const auto ownerId = static_cast<int32_t>(static_cast<uint32_t>(wparam));
    const auto taskId = static_cast<int32_t>(lparam);
    RunNow(FindOwner(ownerId), taskId);
}

void CMainThreadDispatcher::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_windowChanged.notify_all();
    if (std::this_thread::get_id() == m_mainThread) {
        platform::CloseThreadMessages();
    }
}

}  // namespace ShareCode
