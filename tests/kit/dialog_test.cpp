// Modal dialogs on the fake backend, answered by scripts that run inside the
// dialogs' own loops, with a watchdog so that no test hangs.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/msg/modal_runs.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_modal_script.h"

namespace {

using namespace kit;

// A dialog that counts its WM_INITDIALOG and WM_CLOSE messages and runs an optional hook at init.
// Its handlers leave the messages unhandled, so the chained SHostDialog still acts on them.
class TestDialog : public SHostDialog {
public:
    TestDialog() : SHostDialog(L"LAYOUT:XML_DIALOG") {}

    std::function<void()> onInit;
    int inits = 0;
    int closes = 0;

    // clang-format off
    BEGIN_MSG_MAP_EX(TestDialog)
        MSG_WM_INITDIALOG(OnInitDialog)
        MSG_WM_CLOSE(OnClose)
        CHAIN_MSG_MAP(SHostDialog)
    END_MSG_MAP()
    // clang-format on

    void OnClose() {
        ++closes;
        // Left unhandled, so SHostDialog still closes the dialog.
        SetMsgHandled(FALSE);
    }

    BOOL OnInitDialog(HWND, LPARAM) {
        ++inits;
        // The hook runs while the dialog is still hidden and before any script step sees it.
        if (onInit) onInit();
        SetMsgHandled(FALSE);
        return TRUE;
    }
};

class Dialogs : public kittest::HostFixture {
protected:
    Dialogs() {
        // The owner spans x 100..700 and y 100..500, centre (400, 300); dialogs in these tests are
        // shown with it as owner.
        owner.Create(nullptr, 100, 100, 600, 400);
        owner.ShowWindow(SW_SHOW);
    }
    HWND Owner() { return owner.GetHwnd(); }

    SHostWnd owner{L"LAYOUT:XML_HOST"};
};

struct AnswerCase {
    const char* what;
    std::function<bool(kit::SFakeHostBackend&, TestDialog&)> answer;
    INT_PTR result;
};
// Lets gtest print each parameterised case by its description.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.what;
}

class DialogAnswers : public Dialogs, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DialogAnswers, EndTheModalRunWithTheirCode) {
    TestDialog dlg;
    bool ownerDisabledMeanwhile = false;
    kittest::ModalScript script;
    script.Then([&] {
        // The step returns false until the dialog is on screen, so the answer goes to a shown
        // dialog.
        if (!dlg.IsWindowVisible()) return false;
        // Taken while the dialog runs: a modal run must disable its owner.
        ownerDisabledMeanwhile = !owner.IsWindowEnabled();
        return GetParam().answer(backend, dlg);
    });
    script.Start();
    // DoModal returns only when the answer has ended the run; its result is the case's code.
    EXPECT_EQ(dlg.DoModal(Owner()), GetParam().result);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_TRUE(ownerDisabledMeanwhile);
    // Once the run ends, the owner is enabled again, the dialog window is gone, and activation is
    // back with the owner.
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_EQ(backend.GetActiveWindow(), Owner());
    // Releases Alt after every case, so the Alt+F4 case leaves no key held for later tests.
    backend.HoldKey(VK_MENU, false);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialogAnswers,
    ::testing::Values(
        AnswerCase{"Esc clicks the cancel button",
                   [](SFakeHostBackend& b, TestDialog& d) { return b.Key(d.GetHwnd(), VK_ESCAPE); },
                   IDCANCEL},
        AnswerCase{"Enter clicks the OK button",
                   [](SFakeHostBackend& b, TestDialog& d) { return b.Key(d.GetHwnd(), VK_RETURN); },
                   IDOK},
        AnswerCase{"the close button",
                   [](SFakeHostBackend& b, TestDialog& d) {
                       return b.Click(d.GetHwnd(), CPoint(185, 15));
                   },
                   IDCLOSE},
        AnswerCase{
            "the OK button",
            [](SFakeHostBackend& b, TestDialog& d) { return b.Click(d.GetHwnd(), CPoint(50, 95)); },
            IDOK},
        AnswerCase{"closing the window",
                   [](SFakeHostBackend& b, TestDialog& d) { return b.Close(d.GetHwnd()); },
                   IDCANCEL},
        AnswerCase{"Alt+F4",
                   [](SFakeHostBackend& b, TestDialog& d) {
                       // Alt is held while F4 is pressed, as a real Alt+F4 would be.
                       b.HoldKey(VK_MENU, true);
                       return b.Key(d.GetHwnd(), VK_F4);
                   },
                   IDCANCEL},
        AnswerCase{"a code of its own",
                   [](SFakeHostBackend&, TestDialog& d) {
                       // Any code passed to EndDialog becomes DoModal's result.
                       d.EndDialog(7);
                       return true;
                   },
                   7}));

TEST_F(Dialogs, CentredOnTheOwnerAndCreatedHiddenUntilInitialised) {
    TestDialog dlg;
    bool visibleAtInit = true;
    CRect rectAtInit;
    dlg.onInit = [&] {
        visibleAtInit = dlg.IsWindowVisible();
        // Both readings happen inside OnInitDialog, before the dialog is shown.
        rectAtInit = dlg.GetWindowRect();
    };
    kittest::ModalScript script;
    script.Then([&] { return dlg.IsWindowVisible() && backend.Key(dlg.GetHwnd(), VK_ESCAPE); });
    script.Start();
    EXPECT_EQ(dlg.DoModal(Owner()), IDCANCEL);
    EXPECT_FALSE(visibleAtInit);
    // A 200 x 120 dialog centred on (400, 300) lands at 300..500 by 240..360.
    EXPECT_EQ(rectAtInit, CRect(300, 240, 500, 360));
}

// Enter without a usable OK button does nothing; Esc without a cancel
// button closes the dialog as its close box would (WM_CLOSE).
TEST_F(Dialogs, EnterWithoutItsButtonDoesNothingEscCloses) {
    TestDialog dlg;
    dlg.onInit = [&] {
        // Hides the cancel button and disables OK before the dialog is shown.
        dlg.FindChildByID(IDCANCEL)->SetVisible(FALSE);
        dlg.FindChildByID(IDOK)->EnableWindow(FALSE);
    };
    kittest::ModalScript script;
    // After Enter, the third step checks that the dialog still exists and has not been asked to
    // close.
    script.Then([&] { return dlg.IsWindowVisible(); })
        .Then([&] { return backend.Key(dlg.GetHwnd(), VK_RETURN); })
        .Then([&] { return dlg.IsWindow() && dlg.closes == 0; })
        .Then([&] { return backend.Key(dlg.GetHwnd(), VK_ESCAPE); });
    script.Start();
    EXPECT_EQ(dlg.DoModal(Owner()), IDCANCEL);
    // Esc went through WM_CLOSE exactly once.
    EXPECT_EQ(dlg.closes, 1);
    EXPECT_TRUE(script.Finished());
}

TEST_F(Dialogs, EndedBeforeItsRunReturnsAtOnce) {
    TestDialog dlg;
    // The dialog is ended from inside its own init, before its loop starts.
    dlg.onInit = [&] { dlg.EndDialog(5); };
    EXPECT_EQ(dlg.DoModal(Owner()), 5);
    // Even without a run, the owner is re-enabled and the window is destroyed.
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_FALSE(dlg.IsWindow());
    // And the object can run again.
    kittest::ModalScript script;
    script.Then([&] { return dlg.IsWindowVisible() && backend.Key(dlg.GetHwnd(), VK_RETURN); });
    script.Start();
    // The hook is cleared, so the second run is not ended at init.
    dlg.onInit = nullptr;
    EXPECT_EQ(dlg.DoModal(Owner()), IDOK);
}

TEST_F(Dialogs, NestedDialogsEndInsideOut) {
    TestDialog a;
    TestDialog b;
    std::vector<std::string> log;
    bool aDisabledDuringB = false;
    bool ownerDisabledDuringB = false;
    kittest::ModalScript script;
    // B's DoModal runs inside a step of A's loop. The later steps run inside B's loop until B
    // ends, and the last step runs once B's call has returned into A's loop.
    script.Then([&] { return a.IsWindowVisible(); })
        .Then([&] {
            // Runs B's loop inside A's; the next steps run inside B's.
            log.push_back("B returned " + std::to_string(b.DoModal(a.GetHwnd())));
            return true;
        })
        .Then([&] {
            if (!b.IsWindowVisible()) return false;
            aDisabledDuringB = !a.IsWindowEnabled();
            ownerDisabledDuringB = !owner.IsWindowEnabled();
            return backend.Key(b.GetHwnd(), VK_ESCAPE);
        })
        .Then([&] {
            log.push_back(a.IsWindowEnabled() ? "A enabled" : "A disabled");
            return backend.Key(a.GetHwnd(), VK_RETURN);
        });
    script.Start();
    // IDCANCEL is 2 and IDOK is 1, so the log reads 'B returned 2' and 'A returned 1'; 'A enabled'
    // in between shows A was re-enabled when B ended.
    log.push_back("A returned " + std::to_string(a.DoModal(Owner())));
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(aDisabledDuringB);
    EXPECT_TRUE(ownerDisabledDuringB);
    EXPECT_EQ(log, (std::vector<std::string>{"B returned 2", "A enabled", "A returned 1"}));
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(Dialogs, EndingTheOuterDialogFirstReturnsAfterTheInnerOne) {
    TestDialog a;
    TestDialog b;
    std::vector<std::string> log;
    kittest::ModalScript script;
    script.Then([&] { return a.IsWindowVisible(); })
        .Then([&] {
            log.push_back("B returned " + std::to_string(b.DoModal(a.GetHwnd())));
            return true;
        })
        .Then([&] {
            if (!b.IsWindowVisible()) return false;
            // A is ended first, but its DoModal cannot return while B's loop, nested inside it, is
            // still running.
            a.EndDialog(4);  // the outer loop returns once the inner one has
            b.EndDialog(100);
            return true;
        });
    script.Start();
    log.push_back("A returned " + std::to_string(a.DoModal(Owner())));
    // B's result is logged first, then A's.
    EXPECT_EQ(log, (std::vector<std::string>{"B returned 100", "A returned 4"}));
}

TEST_F(Dialogs, AQuitRequestEndsTheRunAndIsPassedOn) {
    TestDialog dlg;
    kittest::ModalScript script;
    script.Then([&] {
        if (!dlg.IsWindowVisible()) return false;
        // The quit request ends the modal run with its exit code, 3.
        PostQuitMessage(3);
        return true;
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(Owner()), 3);
    EXPECT_FALSE(dlg.IsWindow());
    // The loop around the dialog gets the request too.
    kittest::ModalScript watchdog(2000);
    watchdog.Start();
    SMessageLoop outer;
    // The outer loop receives the same quit code.
    EXPECT_EQ(outer.Run(), 3);
    EXPECT_FALSE(watchdog.TimedOut());
}

// The program's end (a stop signal) ends nested dialogs inside out with its
// code, quits the loop around them, and no dialog opens after it.
TEST_F(Dialogs, TheEndEndsEveryDialogAndOpensNoneAfter) {
    struct Allow {
        // Runs on every way out of the test, so later tests can open dialogs again even if an
        // expectation fails here.
        ~Allow() { AllowModalRunsAgain(); }
    } allow;
    TestDialog a;
    TestDialog b;
    std::vector<std::string> log;
    kittest::ModalScript script;
    script.Then([&] { return a.IsWindowVisible(); })
        .Then([&] {
            log.push_back("B returned " + std::to_string(b.DoModal(a.GetHwnd())));
            return true;
        })
        .Then([&] {
            if (!b.IsWindowVisible()) return false;
            // Ends both nested runs with 143; B returns first, then A.
            EndModalRuns(143);
            return true;
        });
    script.Start();
    log.push_back("A returned " + std::to_string(a.DoModal(Owner())));
    EXPECT_EQ(log, (std::vector<std::string>{"B returned 143", "A returned 143"}));
    kittest::ModalScript watchdog(2000);
    watchdog.Start();
    SMessageLoop outer;
    // The loop around the dialogs also ends with 143.
    EXPECT_EQ(outer.Run(), 143);
    EXPECT_FALSE(watchdog.TimedOut());

    // An end box asked for now does not open.
    TestDialog late;
    // After EndModalRuns, DoModal returns 143 at once, without creating or initialising the
    // dialog.
    EXPECT_EQ(late.DoModal(Owner()), 143);
    EXPECT_EQ(late.inits, 0);
    EXPECT_FALSE(late.IsWindow());
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(Dialogs, TheWatchdogEndsADialogNobodyAnswers) {
    TestDialog dlg;
    // A 150 ms timeout and no steps: nothing answers the dialog, so only the timeout ends it.
    kittest::ModalScript script(150);
    script.Start();
    // The run ends as a cancel, and the owner is enabled again afterwards.
    EXPECT_EQ(dlg.DoModal(Owner()), IDCANCEL);
    EXPECT_TRUE(script.TimedOut());
    EXPECT_TRUE(owner.IsWindowEnabled());
}

}  // namespace
