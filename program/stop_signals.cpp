#include "program/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

#include "kit/msg/modal_runs.h"
#include "mainui/main/main_dlg.h"

namespace {

// SIGHUP: the terminal the program was started from closed.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe lives as long as the process: a handler may run at any moment.
std::atomic<int> g_readFd{-1};
std::atomic<int> g_writeFd{-1};
std::atomic<int> g_first{0};
std::atomic<bool> g_hold{false};
std::atomic<bool> g_taken{false};  // a StopSignals reads the pipe

void OnSignal(int signal) {
    int none = 0;
    if (!g_first.compare_exchange_strong(none, signal)) return;
    if (!g_hold.load()) ::_exit(128 + signal);
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd.load(), &number, 1);
    errno = saved;
}

}  // namespace

void CatchStopSignals() {
    static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                  "the handler needs lock-free atomics");
    int fds[2];
    if (g_writeFd.load() >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_readFd.store(fds[0]);
    g_writeFd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    // One handler at a time: the first signal is the one that counts.
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void HoldStopSignals() {
    g_hold.store(true);
}

int FirstStopSignal() {
    return g_first.load();
}

StopSignals::StopSignals(std::function<void(int signal)> onSignal)
    : m_onSignal(std::move(onSignal)) {
    const int readFd = g_readFd.load();
    if (readFd < 0 || g_taken.exchange(true)) return;
    m_notifier = std::make_unique<QSocketNotifier>(readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadSignals(); });
}

StopSignals::~StopSignals() {
    if (!m_notifier) return;
    m_notifier.reset();
    g_taken.store(false);
}

void StopSignals::ReadSignals() {
    unsigned char numbers[16];
    bool came = false;
    while (::read(g_readFd.load(), numbers, sizeof numbers) > 0) came = true;
    // Only the first signal is ever written.
    if (!came || !m_onSignal) return;
    const std::function<void(int)> onSignal = std::exchange(m_onSignal, nullptr);
    onSignal(FirstStopSignal());
}

std::unique_ptr<StopSignals> StopOnSignals(CMainDlg& mainDlg) {
    return std::make_unique<StopSignals>([&mainDlg](int signal) {
        if (FileAdapter* list = mainDlg.List()) list->StopAll();
        // Whatever modal run is open (a picker, a box, a dialog, a menu)
        // ends now, and none opens after: the stopped jobs' ends report
        // nothing.
        kit::EndModalRuns(128 + signal);
    });
}
