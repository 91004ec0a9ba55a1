// The modal-dialog registry and the owner mask: dialogs run by scripts
// inside their own loops (with a watchdog), timers on the manual clock.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/menu/smenu_ex.h"
#include "kit/menu/smenu_ex_popup.h"
#include "tests/kit/kit_modal_script.h"
#include "tests/kit/kit_test_support.h"
#include "tests/uiext/dialog/dlg_fixture.h"
#include "tests/uiext/dialog/dlg_test_windows.h"
#include "uiext/dialog/dlg_base_wnd.h"

namespace {

using namespace kit;
using dlgtest::CentreOf;
using dlgtest::TestDlg;

// Before each test, the main window is created at (100,100) with a size of 600x400, shown, and
// registered, so registry.GetOwnerWindow() starts out as main.
class Modal : public dlgtest::DlgFixture {
protected:
    Modal() {
        main.Create(nullptr, 100, 100, 600, 400);
        main.ShowWindow(SW_SHOW);
        registry.AddWindow(main.GetHwnd(), true);
    }
    HWND Main() const { return main.GetHwnd(); }
    // The window a dialog is owned by: its mask when one was laid.
    static HWND ParentOf(const SHostWnd& dlg) { return dlg.GetOwner(); }

    // A reference to the process-wide registry; the fixture's destructor removes every window left
    // in it.
    CMgrDlgRecall& registry = CMgrDlgRecall::Instance();
    SDlgBaseWnd main{L"LAYOUT:XML_TEST_OWNER"};
};

// The script step runs while the dialog's modal loop is going. It records main's state and the
// mask's position, then clicks the close button. After DoModal returns IDCLOSE, the mask is gone,
// main is enabled and active again, and the registry is empty.
TEST_F(Modal, CloseButtonEndsWith8AndGivesTheOwnerBack) {
    TestDlg dlg;
    bool mainDisabled = false;
    bool maskOverMain = false;
    kittest::ModalScript script;
    script.Then([&] {
        // Until the dialog is visible, the step does nothing and reports false.
        if (!dlg.IsWindowVisible()) return false;
        mainDisabled = !main.IsWindowEnabled();
        const SDlgBaseWnd* mask = dlg.GetMaskWnd();
        // The mask must be shown, must own the dialog, must be owned by main, and must itself be
        // disabled.
        maskOverMain = mask && mask->IsWindowVisible() && ParentOf(dlg) == mask->GetHwnd() &&
                       mask->GetOwner() == Main() && !mask->IsWindowEnabled();
        return backend.Click(dlg.GetHwnd(), CentreOf(dlg, L"btn_close"));
    });
    script.Start();
    EXPECT_EQ(registry.GetOwnerWindow(), Main());
    EXPECT_EQ(dlg.DoModal(registry.GetOwnerWindow()), IDCLOSE);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(maskOverMain);
    EXPECT_EQ(dlg.GetMaskWnd(), nullptr);
    EXPECT_TRUE(main.IsWindowEnabled());
    EXPECT_EQ(backend.GetActiveWindow(), Main());
    EXPECT_TRUE(registry.IsEmpty());
}

// Each row gives the key, whether Alt is held, and the value DoModal must return.
struct KeyCase {
    const char* what;
    UINT vk;
    bool alt;
    INT_PTR result;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.what;
}

class ModalKeys : public Modal, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ModalKeys, EndTheRunAndLeaveTheRegistry) {
    TestDlg dlg;
    kittest::ModalScript script;
    script.Then([&] {
        if (!dlg.IsWindowVisible()) return false;
        // Alt is held only around the single key press and is released before the step reports
        // back.
        backend.HoldKey(VK_MENU, GetParam().alt);
        const bool sent = backend.Key(dlg.GetHwnd(), GetParam().vk);
        backend.HoldKey(VK_MENU, false);
        return sent;
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(registry.GetOwnerWindow()), GetParam().result);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(registry.IsEmpty());
    EXPECT_TRUE(main.IsWindowEnabled());
}

INSTANTIATE_TEST_SUITE_P(Table, ModalKeys,
                         ::testing::Values(KeyCase{"Enter", VK_RETURN, false, IDOK},
                                           KeyCase{"Esc", VK_ESCAPE, false, IDCANCEL},
                                           KeyCase{"Alt+F4", VK_F4, true, IDCANCEL}));

// A dialog that cancels with a code of its own on a close request.
class ClosesWithSeven : public TestDlg {
public:
    // Only message map 0 is handled here; other map ids go to the base class unchanged.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (uMsg == WM_CLOSE && dwMsgMapID == 0) {
            EndDialog(7);
            lResult = 0;
            return TRUE;
        }
        return TestDlg::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }
};

// Without a cancel button to click, Esc still cancels: the dialog's own
// close request answers it. Other keys do not.
TEST_F(Modal, EscWithoutACancelButtonEndsAsTheCloseRequestDoes) {
    // btn_cancel is hidden, then F1 is sent and the dialog must survive it. Esc then ends the run
    // with 7, a code only the WM_CLOSE override produces.
    ClosesWithSeven dlg;
    bool survivedF1 = false;
    kittest::ModalScript script;
    script.Then([&] {
        if (!dlg.IsWindowVisible()) return false;
        dlg.FindChildByName(L"btn_cancel")->SetVisible(FALSE, TRUE);
        backend.Key(dlg.GetHwnd(), VK_F1);
        survivedF1 = dlg.IsWindowVisible() != FALSE;
        return backend.Key(dlg.GetHwnd(), VK_ESCAPE);
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(registry.GetOwnerWindow()), 7);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(survivedF1);
    EXPECT_TRUE(registry.IsEmpty());
}

// B runs inside A's modal loop, owned by A. Ending A while B's loop runs makes B return IDRECALL
// first, with the registry already empty; A then returns IDOK.
TEST_F(Modal, EndingAnOuterDialogRecallsTheInnerOneFirst) {
    TestDlg a;
    TestDlg b;
    std::vector<std::string> returned;
    HWND ownerOfB = nullptr;
    HWND hwndOfA = nullptr;
    bool emptyWhenBReturned = false;
    bool mainDisabledWhileBRuns = false;
    kittest::ModalScript script;
    script.Then([&] {
        if (!a.IsWindowVisible()) return false;
        hwndOfA = a.GetHwnd();
        ownerOfB = registry.GetOwnerWindow();
        EXPECT_EQ(b.DoModal(ownerOfB), IDRECALL);
        returned.push_back("B");
        emptyWhenBReturned = registry.IsEmpty();
        return true;
    });
    script.Then([&] {
        if (!b.IsWindowVisible()) return false;
        mainDisabledWhileBRuns = !main.IsWindowEnabled();
        // Called from inside B's loop, so A's end must first unwind B's run.
        a.EndDialog(IDOK);  // as a timer of A would
        return true;
    });
    script.Start();
    EXPECT_EQ(a.DoModal(registry.GetOwnerWindow()), IDOK);
    returned.push_back("A");
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(ownerOfB, hwndOfA);
    EXPECT_EQ(returned, (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(emptyWhenBReturned);
    EXPECT_TRUE(mainDisabledWhileBRuns);
    EXPECT_TRUE(main.IsWindowEnabled());
}

// A dialog may open while a menu is open (a reply or a timer handled inside
// the menu's loop): the menu goes first, so that it neither stays on the
// screen over the mask nor keeps the keys.
TEST_F(Modal, AnOpenMenuClosesBeforeTheDialogShows) {
    SMenuEx menu;
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 7, L"item"));
    TestDlg dlg;
    // Reports whether any open menu level has a visible host window.
    const auto menuShows = [] {
        for (const HWND level : GetOpenMenuWindows()) {
            const SHostWnd* host = SHostWnd::FromHwnd(level);
            if (host && host->IsWindowVisible()) return true;
        }
        return false;
    };
    bool menuShowedWithTheDialog = true;
    INT_PTR dialogResult = 0;
    kittest::ModalScript script;
    // This step runs inside the menu's tracking loop, so the dialog's whole modal run nests inside
    // it.
    script.Then([&] {
        if (!menuShows()) return false;
        dialogResult = dlg.DoModal(registry.GetOwnerWindow());
        return true;
    });
    script.Then([&] {
        if (!dlg.IsWindowVisible()) return false;
        menuShowedWithTheDialog = menuShows();
        return backend.Click(dlg.GetHwnd(), CentreOf(dlg, L"btn_close"));
    });
    script.Start();
    // The menu returns 0 because the dialog closed it before any item was chosen.
    EXPECT_EQ(menu.TrackPopupMenu(0, 300, 300, Main()), 0u);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(menuShowedWithTheDialog);
    EXPECT_EQ(dialogResult, IDCLOSE);
    EXPECT_FALSE(SMenuEx::IsTracking());
}

// Only B is cancelled. A stays open as the registry's only entry and is enabled again, while main
// stays disabled until the third step ends A.
TEST_F(Modal, EndingTheInnerDialogAloneKeepsTheOuterOpenAndMainDisabled) {
    TestDlg a;
    TestDlg b;
    bool aStillOpen = false;
    bool mainStillDisabled = false;
    bool aEnabledAgain = false;
    kittest::ModalScript script;
    script.Then([&] {
        if (!a.IsWindowVisible()) return false;
        EXPECT_EQ(b.DoModal(registry.GetOwnerWindow()), IDCANCEL);
        aStillOpen = a.IsWindow() && registry.Contains(&a) && registry.GetCount() == 1;
        mainStillDisabled = !main.IsWindowEnabled();
        aEnabledAgain = a.IsWindowEnabled() != FALSE;
        return true;
    });
    script.Then([&] {
        if (!b.IsWindowVisible()) return false;
        return backend.Click(b.GetHwnd(), CentreOf(b, L"btn_cancel"));
    });
    script.Then([&] {
        a.EndDialog(IDOK);
        return true;
    });
    script.Start();
    EXPECT_EQ(a.DoModal(registry.GetOwnerWindow()), IDOK);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(aStillOpen);
    EXPECT_TRUE(mainStillDisabled);
    EXPECT_TRUE(aEnabledAgain);
    EXPECT_TRUE(main.IsWindowEnabled());
}

TEST_F(Modal, ARegisteredOwnerStaysDisabledWhileAnyDialogIsOpen) {
    TestDlg a;
    TestDlg b;
    HWND ownerOfB = nullptr;
    bool mainDisabledAfterB = false;
    kittest::ModalScript script;
    script.Then([&] {
        if (!a.IsWindowVisible()) return false;
        // A hidden dialog is no owner: the next one goes over the main window.
        a.ShowWindow(SW_HIDE);
        ownerOfB = registry.GetOwnerWindow();
        EXPECT_EQ(b.DoModal(ownerOfB), IDOK);
        // A is still registered as running, so main stays disabled after B returns.
        mainDisabledAfterB = !main.IsWindowEnabled();
        return true;
    });
    script.Then([&] {
        if (!b.IsWindowVisible()) return false;
        return backend.Key(b.GetHwnd(), VK_RETURN);
    });
    script.Then([&] {
        a.EndDialog(IDCANCEL);
        return true;
    });
    script.Start();
    EXPECT_EQ(a.DoModal(registry.GetOwnerWindow()), IDCANCEL);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(ownerOfB, Main());
    EXPECT_TRUE(mainDisabledAfterB);
    EXPECT_TRUE(main.IsWindowEnabled());
}

// A minimised main window makes the desktop the owner, so no mask is laid; main is still disabled
// because it is registered.
TEST_F(Modal, AMinimisedMainWindowLeavesTheDesktopAsOwnerAndNoMask) {
    main.ShowWindow(SW_MINIMIZE);
    ASSERT_EQ(registry.GetOwnerWindow(), GetDesktopWindow());
    TestDlg dlg;
    bool masked = true;
    bool mainDisabled = false;
    kittest::ModalScript script;
    script.Then([&] {
        if (!dlg.IsWindowVisible()) return false;
        masked = dlg.GetMaskWnd() != nullptr;
        mainDisabled = !main.IsWindowEnabled();
        dlg.EndDialog(IDOK);
        return true;
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(registry.GetOwnerWindow()), IDOK);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(masked);
    EXPECT_TRUE(mainDisabled) << "registered windows are disabled all the same";
    EXPECT_TRUE(main.IsWindowEnabled());
}

// An owner that shapes its mask.
class FramedOwner : public SDlgBaseWnd {
public:
    FramedOwner() : SDlgBaseWnd(L"LAYOUT:XML_TEST_OWNER") {}
    MaskFrameInfo answer;
    bool keepRect = false;

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                              DWORD mapId) override {
        // wParam points to a bool and lParam to a MaskFrameInfo; both are filled from the test's
        // fields.
        if (msg == WM_QUERY_MASK_FRAME && mapId == 0) {
            *reinterpret_cast<bool*>(wParam) = keepRect;
            *reinterpret_cast<MaskFrameInfo*>(lParam) = answer;
            result = 0;
            return TRUE;
        }
        return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, result, mapId);
    }
};

// The grow column holds the amounts the owner's rectangle grows by on the left, top, right and
// bottom.
struct MaskCase {
    const char* what;
    const wchar_t* layout;
    bool answers;
    MaskFrameInfo frame;
    bool keepRect;
    CRect grow;  // left, top, right, bottom added to the owner's rectangle
};
void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << c.what;
}

class MaskRect : public Modal, public ::testing::WithParamInterface<MaskCase> {};

// The owner is a FramedOwner when the row answers the frame query, otherwise a plain window on the
// row's layout. It is placed at (300,200) with a size of 400x300, and the mask must match its
// rectangle grown by the row's amounts.
TEST_P(MaskRect, CoversTheOwnerAsItAsks) {
    const MaskCase& c = GetParam();
    FramedOwner framed;
    SDlgBaseWnd plain(c.layout);
    // framed is always constructed but is created only when the row answers.
    SHostWnd& owner = c.answers ? static_cast<SHostWnd&>(framed) : plain;
    if (c.answers) {
        framed.answer = c.frame;
        framed.keepRect = c.keepRect;
    }
    owner.Create(nullptr, 300, 200, 400, 300);
    owner.ShowWindow(SW_SHOW);
    TestDlg dlg;
    CRect mask;
    kittest::ModalScript script;
    script.Then([&] {
        if (!dlg.IsWindowVisible()) return false;
        if (dlg.GetMaskWnd()) mask = dlg.GetMaskWnd()->GetWindowRect();
        dlg.EndDialog(IDOK);
        return true;
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(owner.GetHwnd()), IDOK);
    const CRect o = owner.GetWindowRect();
    EXPECT_EQ(mask, CRect(o.left - c.grow.left, o.top - c.grow.top, o.right + c.grow.right,
                          o.bottom + c.grow.bottom));
}

// A plain owner's mask is 7 pixels larger on each side; a layered owner and one keeping its
// rectangle get an exact match; in the margins row the grow column repeats the frame's last four
// values.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskRect,
    ::testing::Values(
        MaskCase{"plain owner", L"LAYOUT:XML_TEST_OWNER", false, {}, false, CRect(7, 7, 7, 7)},
        MaskCase{"layered owner", L"LAYOUT:XML_TEST_OWNER_LAYERED", false, {}, false, CRect()},
        MaskCase{"owner keeping its rectangle", L"", true, {}, true, CRect()},
        MaskCase{"owner with margins", L"", true, MaskFrameInfo{4, 4, true, 1, 2, 3, 4}, false,
                 CRect(1, 2, 3, 4)}));

// Main starts at (100,100,700,500), so the mask starts at (93,93,707,507). The user moves main to
// (150,130,750,530). At 499 ms the mask has not moved; the tick at 500 ms makes it
// (143,123,757,537). The timer must stop when the dialog ends.
TEST_F(Modal, TheMaskFollowsTheOwnerWithinHalfASecond) {
    TestDlg dlg;
    CRect beforeTick;
    CRect afterTick;
    UINT period = 0;
    kittest::ModalScript script;
    script.Then([&] {
        if (!dlg.IsWindowVisible()) return false;
        period = timers.Period(dlg.GetHwnd(), TIMER_MASK_FOLLOW);
        backend.UserSetRect(Main(), CRect(150, 130, 750, 530));
        timers.Advance(499);
        beforeTick = dlg.GetMaskWnd()->GetWindowRect();
        timers.Advance(1);
        afterTick = dlg.GetMaskWnd()->GetWindowRect();
        dlg.EndDialog(IDOK);
        return true;
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(registry.GetOwnerWindow()), IDOK);
    EXPECT_EQ(period, kMaskFollowMs);
    EXPECT_EQ(beforeTick, CRect(93, 93, 707, 507));
    EXPECT_EQ(afterTick, CRect(143, 123, 757, 537));
    EXPECT_FALSE(timers.IsRunning(dlg.GetHwnd(), TIMER_MASK_FOLLOW));
}

TEST_F(Modal, WindowsRegisteredDuringARunAreDisabledAtOnce) {
    SDlgBaseWnd tray(L"LAYOUT:XML_TEST_OWNER");
    tray.Create(nullptr, 0, 0, 10, 10);
    TestDlg dlg;
    bool disabledOnAdd = false;
    bool enabledOnRemove = false;
    kittest::ModalScript script;
    script.Then([&] {
        if (!dlg.IsWindowVisible()) return false;
        // A window registered during the run is disabled at once and placed first in the list;
        // removing it enables it again.
        registry.AddWindow(tray.GetHwnd(), false);
        disabledOnAdd = !tray.IsWindowEnabled();
        EXPECT_EQ(registry.GetWindows().front(), tray.GetHwnd());
        registry.RemoveWindow(tray.GetHwnd());
        enabledOnRemove = tray.IsWindowEnabled() != FALSE;
        // Registered again so that it is enabled when the dialog ends.
        registry.AddWindow(tray.GetHwnd(), true);
        dlg.EndDialog(IDOK);
        return true;
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(registry.GetOwnerWindow()), IDOK);
    EXPECT_TRUE(disabledOnAdd);
    EXPECT_TRUE(enabledOnRemove);
    EXPECT_TRUE(tray.IsWindowEnabled()) << "enabled when the last dialog went";
}

TEST_F(Modal, DoModalToOwnerFallsBackToTheLastRegisteredWindow) {
    main.ShowWindow(SW_HIDE);
    TestDlg dlg;
    HWND parent = nullptr;
    kittest::ModalScript script;
    script.Then([&] {
        // main is hidden, so the step waits only for the dialog to exist, not for it to be shown.
        if (!dlg.IsWindow()) return false;
        parent = dlg.GetOwner();
        dlg.EndDialog(IDOK);
        return true;
    });
    script.Start();
    EXPECT_EQ(dlg.DoModalToOwner(), IDOK);
    // A hidden owner gets no mask: the kit's run owns the dialog by it.
    EXPECT_EQ(parent, Main());
}

}  // namespace
