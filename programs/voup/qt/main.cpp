// VoUpWindow: the updater's window, started by VoUp with a socket as its
// standard input and output (../progress_window.h). It shows what VoUp tells
// it and writes "cancel" when the user cancels; it ends when VoUp closes
// the stream. Exit codes: 0, or 1 when no window can be shown (one line on
// standard error says why; the updater goes on without a window).

#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <memory>
#include <string>

#include "kit/qt/display_probe.h"
#include "programs/voup/qt/update_window.h"

int main(int argc, char** argv) {
    if (!kit::qt::DisplayUsableOrSay(argc, argv, "VoUpWindow")) return 1;
    auto guard = std::make_unique<kit::qt::PlatformStartGuard>(argc, argv, "VoUpWindow");
    QApplication app(argc, argv);
    guard.reset();
    voup::UpdateWindow window([] {
        static const char kLine[] = "cancel\n";
        while (::write(STDOUT_FILENO, kLine, sizeof kLine - 1) < 0 && errno == EINTR) {
        }
    });
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        ssize_t got = 0;
        while ((got = ::read(STDIN_FILENO, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        if (got <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            window.Handle(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        if (pending.size() > 4096) pending.clear();
    });
    window.show();
    return QApplication::exec();
}
