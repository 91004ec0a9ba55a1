#pragma once

// Helpers for tests that need the Qt event loop of the test's main thread.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>

namespace fhtest {

// One QCoreApplication per test; its end also ends the handles of the thread.
class QtApp {
public:
    QtApp() : m_app(std::make_unique<QCoreApplication>(s_argc, s_argv)) {}
    QCoreApplication& app() { return *m_app; }

private:
    static inline int s_argc = 1;
    static inline char s_name[] = "fh_test";
    static inline char* s_argv[] = {s_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

// Runs the calling thread's event loop until `done()` holds; false after
// `patience`. A short timer bounds each wait, so conditions set by other
// threads without an event are seen too.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    QTimer tick;
    tick.start(5);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace fhtest
