#include "program/exit_watch.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace {

constexpr int kNoCode = std::numeric_limits<int>::min();

// The UI thread's alone, apart from the atomics; `uiThread` is written
// before `watching` is set.
struct WatchState {
    std::atomic<bool> watching{false};
    // Set by EndWith: what an exit() on any thread ends with at once.
    std::atomic<int> decided{kNoCode};
    std::thread::id uiThread;
    std::function<int()> end;
    bool ending = false;
};

WatchState g_state;

[[noreturn]] void EndProcess(int code) {
    std::fflush(nullptr);
    ::_exit(code);
}

// On the UI thread: runs the end and ends the process; nothing while no end
// is set.
void RunEnd() {
    if (!g_state.watching.load()) return;
    if (const int code = g_state.decided.load(); code != kNoCode) EndProcess(code);
    if (!g_state.end) return;
    // exit() once more from inside the end: it cannot be finished.
    if (g_state.ending) EndProcess(EXIT_FAILURE);
    g_state.ending = true;
    EndProcess(g_state.end());
}

// Destroyed when the UI thread calls exit() (or returns from main), before
// any object of static storage.
struct UiThreadExit {
    ~UiThreadExit() { RunEnd(); }
};

void WatchThisThread() {
    thread_local UiThreadExit onExit;
}

// exit() on any thread reaches the handlers; on the UI thread the watch ran
// before them.
void OnExit() {
    if (!g_state.watching.load()) return;
    if (const int code = g_state.decided.load(); code != kNoCode) EndProcess(code);
    if (std::this_thread::get_id() == g_state.uiThread) {
        RunEnd();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(app, &RunEnd, Qt::QueuedConnection);
    // Going on would destroy the statics under the UI thread. The loop may
    // already be past taking the end: the code decided after it ends here.
    for (;;) {
        const int code = g_state.decided.load();
        if (code != kNoCode) EndProcess(code);
        g_state.decided.wait(kNoCode);
    }
}

}  // namespace

ExitWatch::ExitWatch() {
    g_state.uiThread = std::this_thread::get_id();
    WatchThisThread();
    // On another thread's exit() only the statics first built after this go
    // before the handler runs.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(&OnExit); });
}

ExitWatch::~ExitWatch() {
    g_state.watching.store(false);
    g_state.end = nullptr;
    g_state.decided.store(kNoCode);
}

void ExitWatch::SetEnd(std::function<int()> end) {
    g_state.end = std::move(end);
    g_state.decided.store(kNoCode);
    g_state.watching.store(g_state.end != nullptr);
}

void ExitWatch::EndWith(int code) {
    g_state.end = nullptr;
    g_state.decided.store(code);
    g_state.watching.store(true);
    g_state.decided.notify_all();
}
