// Modal loops over real hosts: nesting with quit codes, scripted answers,
// and the watchdog that keeps a stuck modal loop from hanging a test.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include "kit/msg/message_loop.h"
#include "kit/msg/modal_runs.h"
#include "kit/qt/svc/qt_file_dialogs.h"
#include "kit/qt/svc/qt_modal_run.h"
#include "tests/kit/qt/host_fixture.h"

namespace kittest::qt {
namespace {

using namespace kit;

class ModalTest : public HostFixture {};

// A host that runs `loop` modally when clicked, with its owner disabled, as
// a dialog does; returns what the loop returned through `codes`.
void RunLoopOnClick(RecordingWnd& wnd, SMessageLoop& loop, QWidget* owner, std::vector<int>& codes,
                    std::function<void()> inside) {
    wnd.onMessage = [&loop, owner, &codes, inside, ran = false](UINT msg, WPARAM, LPARAM,
                                                                LRESULT&) mutable {
        if (msg != WM_LBUTTONUP || ran) return false;
        ran = true;
        if (owner) owner->setEnabled(false);
        QTimer::singleShot(0, inside);
        codes.push_back(loop.Run());
        if (owner) owner->setEnabled(true);
        return true;
    };
}

TEST_F(ModalTest, NestedLoopsStartedByInputEndInnerFirstWithTheirCodes) {
    Host& main = ShownHost({0, 0, 300, 300}, L"main");
    Host& first = ShownHost({20, 20, 120, 120}, L"first");
    Host& second = ShownHost({40, 40, 140, 140}, L"second");
    SMessageLoop firstLoop;
    SMessageLoop secondLoop;
    std::vector<int> codes;
    int mainClicksWhileBlocked = 0;
    RunLoopOnClick(*first.wnd, firstLoop, main.widget, codes, [&] {
        Click(main.hwnd(), {5, 5});  // the disabled owner hears nothing
        mainClicksWhileBlocked = main.wnd->Count(WM_LBUTTONUP);
        Click(second.hwnd(), {5, 5});
    });
    RunLoopOnClick(*second.wnd, secondLoop, first.widget, codes, [&] {
        EXPECT_EQ(SMessageLoop::GetCurrent(), &secondLoop);
        firstLoop.Quit(IDCANCEL);  // the outer one returns after the inner
        secondLoop.Quit(IDOK);
    });
    ModalWatchdog watchdog(5000);
    Click(first.hwnd(), {5, 5});
    EXPECT_EQ(codes, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(mainClicksWhileBlocked, 0);
    EXPECT_TRUE(main.widget->isEnabled());
    EXPECT_FALSE(watchdog.Fired());
}

TEST_F(ModalTest, ScriptAnswersAModalRunFromInsideItsLoop) {
    Host& main = ShownHost({0, 0, 300, 300}, L"main");
    Host& dialog = ShownHost({20, 20, 120, 120}, L"dialog");
    SMessageLoop loop;
    dialog.wnd->onMessage = [&](UINT msg, WPARAM wp, LPARAM, LRESULT&) {
        if (msg == WM_KEYDOWN && wp == VK_RETURN) loop.Quit(IDOK);
        return false;
    };
    SMessageLoop* seenInScript = nullptr;
    const ModalOutcome outcome = RunModal(
        [&] {
            main.widget->setEnabled(false);
            const int code = loop.Run();
            main.widget->setEnabled(true);
            return code;
        },
        [&] {
            seenInScript = SMessageLoop::GetCurrent();
            KeyClick(dialog.hwnd(), Qt::Key_Return);
        });
    EXPECT_EQ(outcome.result, IDOK);
    EXPECT_TRUE(outcome.scriptRan);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(seenInScript, &loop);
}

TEST_F(ModalTest, WatchdogEndsAStuckModalLoop) {
    SMessageLoop stuck;
    ModalOutcome outcome;
    EXPECT_NONFATAL_FAILURE(outcome = RunModal([&] { return stuck.Run(); }, nullptr, 200),
                            "the watchdog ended it");
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_TRUE(outcome.scriptRan);
    EXPECT_EQ(outcome.result, kWatchdogQuitCode);
}

TEST_F(ModalTest, WatchdogEndsNestedStuckLoopsInnermostFirst) {
    SMessageLoop outer;
    SMessageLoop inner;
    std::vector<std::string> order;
    ModalOutcome outcome;
    EXPECT_NONFATAL_FAILURE(outcome = RunModal(
                                [&] {
                                    QTimer::singleShot(0, [&] {
                                        const int code = inner.Run();
                                        order.push_back("inner " + std::to_string(code));
                                    });
                                    const int code = outer.Run();
                                    order.push_back("outer " + std::to_string(code));
                                    return code;
                                },
                                nullptr, 200),
                            "the watchdog ended it");
    const std::string quit = std::to_string(kWatchdogQuitCode);
    EXPECT_EQ(order, (std::vector<std::string>{"inner " + quit, "outer " + quit}));
    EXPECT_EQ(outcome.result, kWatchdogQuitCode);
}

// A Qt dialog nobody answers (a file picker, a message box) is closed too.
TEST_F(ModalTest, WatchdogRejectsAStuckQtDialog) {
    ModalOutcome outcome;
    EXPECT_NONFATAL_FAILURE(outcome = RunModal(
                                [] {
                                    QDialog dialog;
                                    return dialog.exec();
                                },
                                nullptr, 200),
                            "the watchdog ended it");
    EXPECT_EQ(outcome.result, QDialog::Rejected);
    EXPECT_TRUE(outcome.timedOut);
}

// The program's end (a stop signal) ends every modal run whatever runs it:
// Qt's own menu over a Qt picker over the kit's loop, innermost first; the
// kit's loop returns the end's code. After the end no picker or Qt box
// opens.
TEST_F(ModalTest, TheEndEndsEveryModalRunAndOpensNoneAfter) {
    struct Allow {
        ~Allow() { AllowModalRunsAgain(); }
    } allow;
    ModalWatchdog watchdog(5000);
    bool menuEnded = false;
    std::optional<std::vector<std::wstring>> picked;
    SMessageLoop outer;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            QMenu menu;
            menu.addAction(QStringLiteral("item"));
            QTimer::singleShot(0, [] { EndModalRuns(143); });
            menu.exec(QPoint(10, 10));
            menuEnded = true;
        });
        picked = kit::qt::QtFileDialogs().OpenFolders(nullptr, false, {});
    });
    EXPECT_EQ(outer.Run(), 143);
    EXPECT_TRUE(menuEnded);
    ASSERT_TRUE(picked.has_value());
    EXPECT_TRUE(picked->empty());

    // Nothing opens now: each returns at once, without the watchdog.
    EXPECT_TRUE(kit::qt::QtFileDialogs().OpenFiles(nullptr, {}, true, {}).empty());
    QMessageBox box;
    EXPECT_EQ(kit::qt::ExecModal(box), QDialog::Rejected);
    EXPECT_FALSE(box.isVisible());
}

}  // namespace
}  // namespace kittest::qt
