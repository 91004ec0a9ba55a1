/*
 * Emulates window handles, posted and sent messages and timers on Qt event delivery. Each thread
 * that creates a handle, sets a filter or runs an EventLoop gets a thread_local MessagePump, a
 * QObject on that thread, and a ThreadQueue; a global Registry maps handle ids to their procedure
 * and owning queue under one mutex. Calls from other threads become Qt events posted to the
 * owner's pump; a cross-thread SendMessage also queues a SendRequest and blocks until the pump
 * serves it or a close, destroy or pump teardown fails it. Procedures and filters run with the
 * registry mutex released.
 */
#include "platform/window_messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

namespace {

using HandleId = std::uintptr_t;

// StartTimer raises shorter intervals, 0 included, to this.
constexpr std::uint32_t kMinimumTimerMs = 10;

// A handle is just the registry id carried in the HWND type; these two casts convert both ways.
HandleId IdOf(HWND window) {
    return reinterpret_cast<HandleId>(window);
}

HWND HandleOf(HandleId id) {
    return reinterpret_cast<HWND>(id);
}

// One cross-thread send; the sender waits until it is served or failed.
struct SendRequest {
    // A request leaves Waiting exactly once, through Finish.
    enum class State { Waiting, Served, Failed };

    HandleId window = 0;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;

    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Waiting;
    LRESULT result = 0;

    // The first call wins and later ones do nothing, so the unwind guard in Serve has no effect
    // after Served. The notify happens after the lock is released.
    void Finish(State newState, LRESULT value) {
        {
            std::lock_guard lock(mutex);
            if (state != State::Waiting) {
                return;
            }
            state = newState;
            result = value;
        }
        changed.notify_all();
    }
};

using SendList = std::vector<std::shared_ptr<SendRequest>>;

// Each caller runs this after releasing the registry mutex.
void FailAll(const SendList& sends) {
    for (const auto& request : sends) {
        request->Finish(SendRequest::State::Failed, 0);
    }
}

class MessagePump;

// Per owning thread. Guarded by the registry mutex.
struct ThreadQueue {
    // Compared with the caller's thread id to choose a direct call or a queued one.
    std::thread::id thread;
    MessagePump* pump = nullptr;  // null once the thread's pump is gone
    bool closed = false;          // sends refused
    SendList sends;               // posted to the pump, not yet being served
};

// `proc` is shared so a caller can run it after dropping the lock, even if the handle is destroyed
// meanwhile.
struct WindowEntry {
    std::shared_ptr<const WindowProc> proc;
    std::shared_ptr<ThreadQueue> queue;
};

struct Registry {
    std::mutex mutex;
    // Each new handle takes the next number, so 0 never names one.
    HandleId lastId = 0;
    std::unordered_map<HandleId, WindowEntry> windows;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

QEvent::Type PostedType() {
    // Each of the three functions registers its own type once, on first use.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type SentType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QEvent::Type TimerCommandType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

struct PostedMessageEvent : QEvent {
    PostedMessageEvent(HandleId w, UINT m, WPARAM wp, LPARAM lp)
        : QEvent(PostedType()), window(w), message(m), wparam(wp), lparam(lp) {}
    HandleId window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

struct SentMessageEvent : QEvent {
    explicit SentMessageEvent(std::shared_ptr<SendRequest> r)
        : QEvent(SentType()), request(std::move(r)) {}
    std::shared_ptr<SendRequest> request;
};

struct TimerCommandEvent : QEvent {
    TimerCommandEvent(HandleId w, UINT_PTR i, std::uint32_t ms, bool s)
        : QEvent(TimerCommandType()), window(w), id(i), intervalMs(ms), start(s) {}
    HandleId window;
    UINT_PTR id;
    std::uint32_t intervalMs;
    bool start;
};

// Qt takes ownership of posted events.
template <typename Event, typename... Args>
void Post(QObject* receiver, int priority, Args&&... args) {
    auto event = std::make_unique<Event>(std::forward<Args>(args)...);
    QCoreApplication::postEvent(receiver, event.release(), priority);
}

// The window procedure of a live handle owned by `queue`, or null.
std::shared_ptr<const WindowProc> ProcOf(HandleId window, const ThreadQueue* queue) {
    // Copied under the lock; the queue test refuses a handle that belongs to another thread.
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.windows.find(window);
    if (found == registry.windows.end() || found->second.queue.get() != queue) {
        return nullptr;
    }
    return found->second.proc;
}

LRESULT Call(const WindowProc& proc, UINT message, WPARAM wparam, LPARAM lparam) {
    return proc ? proc(message, wparam, lparam) : 0;
}

// The QObject of one owning thread: receives the thread's messages and owns
// its timers. Lives and dies on that thread.
class MessagePump : public QObject {
public:
    explicit MessagePump(std::shared_ptr<ThreadQueue> queue) : m_queue(std::move(queue)) {}

    // Under the lock the queue is closed and its pump cleared, so no new post or send targets this
    // object, and every handle of the thread is removed; pending senders are failed after the lock
    // so they wake.
    ~MessagePump() override {
        SendList failed;
        {
            Registry& registry = TheRegistry();
            std::lock_guard lock(registry.mutex);
            m_queue->closed = true;
            m_queue->pump = nullptr;
            failed.swap(m_queue->sends);
            std::erase_if(registry.windows,
                          [this](const auto& entry) { return entry.second.queue == m_queue; });
        }
        FailAll(failed);
    }

    const std::shared_ptr<ThreadQueue>& Queue() const { return m_queue; }

    void SetFilter(PostedMessageFilter filter) {
        // Held by shared pointer so Filtered can keep a copy alive while the filter runs.
        m_filter =
            filter ? std::make_shared<const PostedMessageFilter>(std::move(filter)) : nullptr;
    }

    // True when the thread's filter consumed the message.
    bool Filtered(HandleId window, UINT message, WPARAM wparam, LPARAM lparam) const {
        const auto filter = m_filter;  // the filter may replace itself
        return filter && (*filter)(HandleOf(window), message, wparam, lparam);
    }

    void StartTimer(HandleId window, UINT_PTR id, std::uint32_t intervalMs) {
        // Starting an existing (window, id) replaces its timer; a handle not live on this thread
        // gets none.
        StopTimer(window, id);
        if (!ProcOf(window, m_queue.get())) {
            return;
        }
        // Qt returns 0 when no timer could be started, and then no entry is kept.
        const int timer = startTimer(std::max(intervalMs, kMinimumTimerMs));
        if (timer != 0) {
            // The two maps stay in step: one finds the Qt timer of a (window, id), the other the
            // (window, id) of a timerEvent.
            m_timerOfWindow[{window, id}] = timer;
            m_windowOfTimer[timer] = {window, id};
        }
    }

    bool StopTimer(HandleId window, UINT_PTR id) {
        const auto found = m_timerOfWindow.find({window, id});
        if (found == m_timerOfWindow.end()) {
            return false;
        }
        killTimer(found->second);
        m_windowOfTimer.erase(found->second);
        m_timerOfWindow.erase(found);
        return true;
    }

    void StopTimers(HandleId window) {
        // The map is ordered by (window, id), so a window's timers are contiguous from its lowest
        // id.
        auto it = m_timerOfWindow.lower_bound({window, 0});
        while (it != m_timerOfWindow.end() && it->first.first == window) {
            killTimer(it->second);
            m_windowOfTimer.erase(it->second);
            it = m_timerOfWindow.erase(it);
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == PostedType()) {
            const auto* posted = static_cast<PostedMessageEvent*>(event);
            // The handle is checked before the filter and again after it, since the filter may
            // destroy it.
            if (!ProcOf(posted->window, m_queue.get()) ||
                Filtered(posted->window, posted->message, posted->wparam, posted->lparam)) {
                return true;
            }
            if (const auto proc = ProcOf(posted->window, m_queue.get())) {
                Call(*proc, posted->message, posted->wparam, posted->lparam);
            }
            return true;
        }
        if (event->type() == SentType()) {
            Serve(static_cast<SentMessageEvent*>(event)->request);
            return true;
        }
        if (event->type() == TimerCommandType()) {
            const auto* command = static_cast<TimerCommandEvent*>(event);
            if (command->start) {
                StartTimer(command->window, command->id, command->intervalMs);
            } else {
                StopTimer(command->window, command->id);
            }
            return true;
        }
        return QObject::event(event);
    }

    void timerEvent(QTimerEvent* event) override {
        const auto found = m_windowOfTimer.find(event->timerId());
        // A timer with no entry is killed rather than left firing.
        if (found == m_windowOfTimer.end()) {
            killTimer(event->timerId());
            return;
        }
        const auto [window, id] = found->second;
        const auto proc = ProcOf(window, m_queue.get());
        if (!proc) {
            // The handle is gone, so all of its timers stop.
            StopTimers(window);
            return;
        }
        if (Filtered(window, WM_TIMER, id, 0)) {
            return;
        }
        if (const auto current = ProcOf(window, m_queue.get())) {
            // Looked up again because the filter may have destroyed the handle; the timer id
            // travels as wparam.
            Call(*current, WM_TIMER, id, 0);
        }
    }

private:
    void Serve(const std::shared_ptr<SendRequest>& request) {
        std::shared_ptr<const WindowProc> proc;
        {
            Registry& registry = TheRegistry();
            std::lock_guard lock(registry.mutex);
            auto& sends = m_queue->sends;
            // Taking the request out of `sends` under the lock is the claim: a close or destroy
            // that got there first has already failed it, and neither side handles it twice.
            const auto found = std::find(sends.begin(), sends.end(), request);
            if (found == sends.end()) {
                return;  // already failed by a close or a destroy
            }
            sends.erase(found);
            const auto window = registry.windows.find(request->window);
            if (window != registry.windows.end()) {
                proc = window->second.proc;
            }
        }
        if (!proc) {
            request->Finish(SendRequest::State::Failed, 0);
            return;
        }
        // The sender must never wait for ever, also when the procedure throws.
        struct FailOnUnwind {
            SendRequest& request;
            ~FailOnUnwind() { request.Finish(SendRequest::State::Failed, 0); }
        } guard{*request};
        const LRESULT result = Call(*proc, request->message, request->wparam, request->lparam);
        request->Finish(SendRequest::State::Served, result);
    }

    std::shared_ptr<ThreadQueue> m_queue;
    std::shared_ptr<const PostedMessageFilter> m_filter;
    std::map<std::pair<HandleId, UINT_PTR>, int> m_timerOfWindow;
    std::map<int, std::pair<HandleId, UINT_PTR>> m_windowOfTimer;
};

// One pump per thread; it is destroyed at thread exit, or on the UI thread when the application
// object is destroyed.
thread_local std::unique_ptr<MessagePump> t_pump;

MessagePump* CurrentPump() {
    if (t_pump) {
        return t_pump.get();
    }
    auto queue = std::make_shared<ThreadQueue>();
    queue->thread = std::this_thread::get_id();
    t_pump = std::make_unique<MessagePump>(queue);
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        // Published under the lock, so other threads see the pump only once it is built.
        queue->pump = t_pump.get();
    }
    QCoreApplication* app = QCoreApplication::instance();
    // Only the thread that owns the application object gets these connections; t_pump as context
    // ends them with the pump.
    if (app && app->thread() == QThread::currentThread()) {
        // After its loop has quit, the UI thread answers no sends; with the
        // application gone, its handles are gone too.
        QObject::connect(app, &QCoreApplication::aboutToQuit, t_pump.get(),
                         [] { CloseThreadMessages(); });
        // Resetting runs the destructor, which removes the thread's handles and fails its pending
        // sends.
        QObject::connect(app, &QObject::destroyed, t_pump.get(), [] { t_pump.reset(); });
    }
    return t_pump.get();
}

}  // namespace

HWND CreateWindowHandle(WindowProc proc) {
    // Called before taking the lock, since CurrentPump takes the same non-recursive mutex.
    MessagePump* pump = CurrentPump();
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const HandleId id = ++registry.lastId;
    // The new handle belongs to the calling thread's queue.
    registry.windows[id] =
        WindowEntry{std::make_shared<const WindowProc>(std::move(proc)), pump->Queue()};
    return HandleOf(id);
}

bool DestroyWindow(HWND window) {
    const HandleId id = IdOf(window);
    SendList failed;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.windows.find(id);
        // Only the owning thread may destroy a handle; other threads get false.
        if (found == registry.windows.end() ||
            found->second.queue->thread != std::this_thread::get_id()) {
            return false;
        }
        auto& sends = found->second.queue->sends;
        // Sends for this window move to the end while the others keep their order and stay queued;
        // the moved ones are failed after the lock.
        const auto forWindow =
            std::stable_partition(sends.begin(), sends.end(),
                                  [id](const auto& request) { return request->window != id; });
        failed.assign(forWindow, sends.end());
        sends.erase(forWindow, sends.end());
        registry.windows.erase(found);
    }
    FailAll(failed);
    if (t_pump) {
        // Timers stop outside the lock; this is the owning thread, whose pump holds them.
        t_pump->StopTimers(id);
    }
    return true;
}

bool IsWindow(HWND window) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // Usable from any thread; the answer can change as soon as the lock is released.
    return registry.windows.count(IdOf(window)) != 0;
}

bool PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.windows.find(IdOf(window));
    // `closed` is not consulted here, so posts still go through after CloseThreadMessages; only a
    // missing pump refuses them.
    if (found == registry.windows.end() || !found->second.queue->pump) {
        return false;
    }
    // Posted under the lock, so the pump cannot be destroyed between the check and the post, as
    // its destructor clears `pump` under the same lock.
    Post<PostedMessageEvent>(found->second.queue->pump, Qt::NormalEventPriority, IdOf(window),
                             message, wparam, lparam);
    return true;
}

bool SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    std::shared_ptr<const WindowProc> direct;
    std::shared_ptr<SendRequest> request;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.windows.find(IdOf(window));
        if (found == registry.windows.end()) {
            return false;
        }
        ThreadQueue& queue = *found->second.queue;
        if (queue.thread == std::this_thread::get_id()) {
            // On the owning thread the procedure is called directly, after the lock, so it may
            // itself post or send.
            direct = found->second.proc;
        } else {
            if (queue.closed || !queue.pump) {
                return false;
            }
            request = std::make_shared<SendRequest>();
            request->window = IdOf(window);
            request->message = message;
            request->wparam = wparam;
            request->lparam = lparam;
            // Queued before the post and under the same lock, so Serve or a failing close finds it
            // in `sends`.
            queue.sends.push_back(request);
            // High priority puts queued sends ahead of posted messages and timer commands.
            Post<SentMessageEvent>(queue.pump, Qt::HighEventPriority, request);
        }
    }
    if (direct) {
        const LRESULT value = Call(*direct, message, wparam, lparam);
        if (result) {
            *result = value;
        }
        return true;
    }
    std::unique_lock lock(request->mutex);
    // The predicate covers a Finish that ran before this wait began; there is no timeout.
    request->changed.wait(lock, [&] { return request->state != SendRequest::State::Waiting; });
    if (request->state != SendRequest::State::Served) {
        return false;
    }
    if (result) {
        *result = request->result;
    }
    return true;
}

bool SetTimer(HWND window, UINT_PTR id, std::uint32_t intervalMs) {
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.windows.find(IdOf(window));
        if (found == registry.windows.end() || !found->second.queue->pump) {
            return false;
        }
        // From another thread the start is posted and true returned before the owner acts;
        // StartTimer may still refuse it there.
        if (found->second.queue->thread != std::this_thread::get_id()) {
            Post<TimerCommandEvent>(found->second.queue->pump, Qt::NormalEventPriority,
                                    IdOf(window), id, intervalMs, true);
            return true;
        }
    }
    t_pump->StartTimer(IdOf(window), id, intervalMs);
    return true;
}

bool KillTimer(HWND window, UINT_PTR id) {
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        const auto found = registry.windows.find(IdOf(window));
        if (found == registry.windows.end() || !found->second.queue->pump) {
            return false;
        }
        if (found->second.queue->thread != std::this_thread::get_id()) {
            // True here does not say a timer existed.
            Post<TimerCommandEvent>(found->second.queue->pump, Qt::NormalEventPriority,
                                    IdOf(window), id, 0u, false);
            return true;
        }
    }
    return t_pump->StopTimer(IdOf(window), id);
}

// Handles, posts and same-thread sends keep working; only cross-thread sends are refused and those
// waiting are failed. A thread without a pump has nothing to close.
void CloseThreadMessages() {
    if (!t_pump) {
        return;
    }
    SendList failed;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        t_pump->Queue()->closed = true;
        failed.swap(t_pump->Queue()->sends);
    }
    FailAll(failed);
}

void SetPostedMessageFilter(PostedMessageFilter filter) {
    // Creates the thread's pump if needed; the filter sees posted messages and WM_TIMER of this
    // thread's handles before their procedures.
    CurrentPump()->SetFilter(std::move(filter));
}

struct EventLoop::Impl {
    // Points at the stack QEventLoop while Run executes, null otherwise.
    QEventLoop* running = nullptr;
};

EventLoop::EventLoop() : m_impl(std::make_unique<Impl>()) {}

EventLoop::~EventLoop() = default;

int EventLoop::Run() {
    // -1 without an application object, or when this EventLoop is already running.
    if (!QCoreApplication::instance() || m_impl->running) {
        return -1;
    }
    CurrentPump();  // the thread's messages arrive from the first loop on
    QEventLoop loop;
    m_impl->running = &loop;
    struct Reset {
        Impl& impl;
        // Clears `running` on return and on unwind, so Quit after Run has returned reports false.
        ~Reset() { impl.running = nullptr; }
    } reset{*m_impl};
    return loop.exec(QEventLoop::AllEvents);
}

bool EventLoop::Quit(int code) {
    if (!m_impl->running) {
        return false;
    }
    m_impl->running->exit(code);
    return true;
}

bool EventLoop::IsRunning() const {
    return m_impl->running != nullptr;
}

}  // namespace platform
