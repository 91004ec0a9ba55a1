// exit() from a library while the window lives (Qt's xcb backend when the X
// connection breaks) runs the program's end on the UI thread, before any
// static object goes, also one first built after the end was set, and the
// process ends with the end's code. exit() on another thread hands the end
// to the UI thread. Once the end is only a code, exit() on any thread ends
// with it at once, also while the UI thread waits for that thread, and a
// thread whose end went to a loop that no longer runs wakes and ends with it;
// with no end, exit() goes its usual way and the statics go.

#include "program/exit_watch.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

namespace {

// Says when it goes, and remembers it for the end to tell.
struct Watched {
    ~Watched() {
        gone = true;
        std::fputs("a static went\n", stderr);
    }
    static inline bool gone = false;
};

Watched g_early;

void BuildLateStatic() {
    static Watched late;
}

enum class Where {
    uiThread,
    otherThread,
    otherThreadAfterTheLoop,
    afterTheEnd,
    afterTheEndOnAWaitedThread,
    noEnd
};

// True while thread `tid` of this process waits in a futex (a lock, a
// condition, an atomic's wait).
bool WaitsInAFutex(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    return (file >> call) && call == SYS_futex;
}

[[noreturn]] void ExitFrom(Where where) {
    int argc = 1;
    char name[] = "exit_watch_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ExitWatch watch;
    const std::thread::id ui = std::this_thread::get_id();
    if (where != Where::noEnd) {
        watch.SetEnd([ui] {
            std::fprintf(stderr, "end on the %s thread, statics %s\n",
                         std::this_thread::get_id() == ui ? "UI" : "other",
                         Watched::gone ? "gone" : "kept");
            return 7;
        });
    }
    if (where == Where::afterTheEnd || where == Where::afterTheEndOnAWaitedThread) {
        watch.EndWith(9);
    }
    if (where == Where::afterTheEndOnAWaitedThread) {
        // No loop runs any more to take an end; a hang ends by SIGALRM.
        ::alarm(60);
        std::thread([] { std::exit(3); }).join();
    }
    if (where == Where::otherThreadAfterTheLoop) {
        // The loop has ended: the end the thread hands to it is never taken.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        QCoreApplication::exec();
        ::alarm(60);
        std::atomic<pid_t> tid{0};
        std::thread exiting([&tid] {
            tid = ::gettid();
            std::exit(3);
        });
        // Nothing tells when it waits for the code but the kernel.
        while (tid.load() == 0 || !WaitsInAFutex(tid.load())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        watch.EndWith(9);
        exiting.join();
    }
    if (where == Where::otherThread) {
        std::thread([] { std::exit(3); }).detach();
        // The end comes through the loop.
        QCoreApplication::exec();
    }
    BuildLateStatic();
    std::exit(3);
}

struct ExitCase {
    const char* name;
    Where where;
    int code;
    const char* output;  // the whole of standard error
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

class ExitWatchTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitWatchTest, ExitEndsThroughTheEndBeforeAnyStaticGoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ExitCase& c = GetParam();
    EXPECT_EXIT(ExitFrom(c.where), ::testing::ExitedWithCode(c.code),
                std::string("^") + c.output + "$");
}

INSTANTIATE_TEST_SUITE_P(
    Exits, ExitWatchTest,
    ::testing::Values(
        ExitCase{"on_the_ui_thread", Where::uiThread, 7, "end on the UI thread, statics kept\n"},
        ExitCase{"on_another_thread", Where::otherThread, 7,
                 "end on the UI thread, statics kept\n"},
        ExitCase{"on_another_thread_after_the_loop", Where::otherThreadAfterTheLoop, 9, ""},
        ExitCase{"after_the_end", Where::afterTheEnd, 9, ""},
        ExitCase{"after_the_end_on_a_thread_waited_for", Where::afterTheEndOnAWaitedThread, 9, ""},
        ExitCase{"without_an_end", Where::noEnd, 3, "a static went\na static went\n"}),
    [](const ::testing::TestParamInfo<ExitCase>& tested) {
        return std::string(tested.param.name);
    });

}  // namespace
