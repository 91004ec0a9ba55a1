// exit() from a library while the window lives (Qt's xcb backend when the X
// connection breaks) runs the program's end on the UI thread, before any
// static object goes, also one first built after the end was set, and the
// process ends with the end's code. exit() on another thread hands the end
// to the UI thread. Once the end is only a code, exit() on any thread ends
// with it at once, also while the UI thread waits for that thread; with no
// end, exit() goes its usual way and the statics go.

#include "program/exit_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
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

enum class Where { uiThread, otherThread, afterTheEnd, afterTheEndOnAWaitedThread, noEnd };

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

INSTANTIATE_TEST_SUITE_P(Exits, ExitWatchTest,
                         ::testing::Values(ExitCase{"on_the_ui_thread", Where::uiThread, 7,
                                                    "end on the UI thread, statics kept\n"},
                                           ExitCase{"on_another_thread", Where::otherThread, 7,
                                                    "end on the UI thread, statics kept\n"},
                                           ExitCase{"after_the_end", Where::afterTheEnd, 9, ""},
                                           ExitCase{"after_the_end_on_a_thread_waited_for",
                                                    Where::afterTheEndOnAWaitedThread, 9, ""},
                                           ExitCase{"without_an_end", Where::noEnd, 3,
                                                    "a static went\na static went\n"}),
                         [](const ::testing::TestParamInfo<ExitCase>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
