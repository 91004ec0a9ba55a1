#include "program/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <utility>

#include "kit/msg/message_loop.h"
#include "mainui/main/main_dlg.h"

namespace {

// SIGHUP: the terminal the program was started from closed.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The write end for the handler; -1 while no StopSignals lives.
std::atomic<int> g_writeFd{-1};
struct sigaction g_previous[std::size(kSignals)];

void OnSignal(int signal) {
    const int saved = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe already holds a stop request: losing this one is fine.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int signal)> onSignal)
    : m_onSignal(std::move(onSignal)) {
    int fds[2];
    if (g_writeFd.load() >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_readFd = fds[0];
    g_writeFd.store(fds[1]);
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadSignals(); });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &g_previous[i]);
        // Under nohup the hang-up stays ignored.
        if (kSignals[i] == SIGHUP && g_previous[i].sa_handler == SIG_IGN) continue;
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    if (m_readFd < 0) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    m_notifier.reset();
    ::close(g_writeFd.exchange(-1));
    ::close(m_readFd);
}

void StopSignals::ReadSignals() {
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(m_readFd, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            if (m_onSignal) m_onSignal(numbers[i]);
        }
    }
}

std::unique_ptr<StopSignals> StopOnSignals(CMainDlg& mainDlg) {
    return std::make_unique<StopSignals>([&mainDlg](int signal) {
        if (FileAdapter* list = mainDlg.List()) list->StopAll();
        kit::PostQuitMessage(128 + signal);
    });
}
