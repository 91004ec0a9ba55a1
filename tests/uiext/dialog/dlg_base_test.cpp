// The program's window bases on the fake host backend: theme styles, DPI
// scaling, part forwarding, the tooltip swap and display changes.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/threads/ui_dispatcher.h"
#include "kit/app/style_pool_mgr.h"
#include "kit/msg/native_window.h"
#include "tests/kit/kit_test_support.h"
#include "tests/uiext/dialog/dlg_fixture.h"
#include "tests/uiext/dialog/dlg_test_windows.h"
#include "uiext/dialog/dlg_base_wnd.h"

namespace {

using namespace kit;
using dlgtest::PartProbe;
using dlgtest::TestDlg;

// Bases adds nothing to the fixture; the parameterised suites below derive from it so that each
// row gets a fresh application, fresh screens and a fresh host backend.
class Bases : public dlgtest::DlgFixture {};

// The same dialog object is created and destroyed twice. Its theme pool must hold two styles after
// each Create, never the dark-only class, and stay registered across both runs. It is unregistered
// only when the object itself is destroyed at the end of the inner scope.
TEST_F(Bases, ThemeStyleLoadsOnlyTheDefaultThemeAndRegistersThePoolOnce) {
    SStylePool* pool = nullptr;
    {
        TestDlg dlg;
        pool = dlg.GetStylePool();
        // The second Create must neither add the styles again nor register the pool twice, so the
        // count must still be 2 on run 1.
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(dlg.Create(nullptr, 10, 10));
            EXPECT_EQ(pool->Count(), 2u) << "run " << run;
            EXPECT_EQ(pool->GetStyle(L"cls_dark_only"), nullptr);
            EXPECT_TRUE(SStylePoolMgr::Instance().HasStylePool(pool));
            // The expected colour differs from the global class value checked below (#040404), so
            // txt_themed must take its colour from the dialog's own pool.
            EXPECT_EQ(dlg.FindChildByName(L"txt_themed")->GetStyleTextColor(), RGBOPAQUE(3, 3, 3));
            dlg.DestroyWindow();
        }
        // The layout's class wins over the global one of the same name while
        // the dialog lives.
        const AttrList* global = SStylePoolMgr::Instance().GetStyle(L"cls_global");
        // ASSERT stops the test before front() could be called on a null list.
        ASSERT_NE(global, nullptr);
        EXPECT_EQ(global->front().second, L"#040404");
    }
    // The dialog was destroyed at the closing brace, so the saved pool pointer is only compared
    // here, never dereferenced.
    EXPECT_FALSE(SStylePoolMgr::Instance().HasStylePool(pool));
}

// A layout that names no theme style leaves its pool empty and never registers it with the pool
// manager.
TEST_F(Bases, LayoutWithoutThemeStyleKeepsThePoolOutOfTheList) {
    SDlgBaseWnd wnd(L"LAYOUT:XML_TEST_OWNER");
    ASSERT_TRUE(wnd.Create(nullptr, 10, 10));
    EXPECT_EQ(wnd.GetStylePool()->Count(), 0u);
    EXPECT_FALSE(SStylePoolMgr::Instance().HasStylePool(wnd.GetStylePool()));
}

// Each row holds the screen's dpi, the DPI percent the window should report, and the scale the
// dialog should take on WM_INITDIALOG.
struct DpiCase {
    int dpi;
    int percent;
    int scale;
};
// gtest calls this to name each row in its output; only the dpi is printed.
void PrintTo(const DpiCase& c, std::ostream* os) {
    *os << c.dpi << " dpi";
}

class DpiScaling : public Bases, public ::testing::WithParamInterface<DpiCase> {};

// Create sizes the window at 100%; WM_INITDIALOG then scales it about its fixed centre. For
// example, at 144 dpi the 240x120 window becomes 360x180 with the same CenterPoint.
TEST_P(DpiScaling, InitDialogTakesTheScreensScaleAroundTheCentreAndNotBelowMinsize) {
    SetScreens({dlgtest::Screen(CRect(0, 0, 1920, 1080), GetParam().dpi)});
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr, 400, 300));
    const CRect before = dlg.GetWindowRect();
    ASSERT_EQ(before.Size(), CSize(240, 120));  // "minsize" 240 beats "width" 200
    EXPECT_EQ(GetWindowDpiPercent(dlg.GetHwnd()), GetParam().percent);

    dlg.SendMessage(WM_INITDIALOG);
    const int scale = GetParam().scale;
    EXPECT_EQ(dlg.GetScale(), scale);
    const CRect after = dlg.GetWindowRect();
    // Integer arithmetic, as in the code under test: at scale 125 the width is 240*125/100 = 300
    // and the height is 120*125/100 = 150.
    EXPECT_EQ(after.Width(), 240 * scale / 100);
    EXPECT_EQ(after.Height(), 120 * scale / 100);
    // 100 is the minsize height; 120 already exceeds it at 100%, so this holds at every scale.
    EXPECT_GE(after.Height(), 100 * scale / 100);
    EXPECT_EQ(after.CenterPoint(), before.CenterPoint());
}

// In two rows the scale is not the reported percent: 104 percent keeps scale 100, and 350 percent
// expects 300.
INSTANTIATE_TEST_SUITE_P(Table, DpiScaling,
                         ::testing::Values(DpiCase{96, 100, 100}, DpiCase{100, 104, 100},
                                           DpiCase{120, 125, 125}, DpiCase{144, 150, 150},
                                           DpiCase{192, 200, 200}, DpiCase{336, 350, 300}));

// A WM_DPICHANGED at the dpi the window already has changes nothing. A new dpi changes the scale
// and moves the window to the suggested top-left.
TEST_F(Bases, DpiChangedMovesToTheSuggestedPlaceOnlyForANewScale) {
    TestDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr, 400, 300));
    dlg.SendMessage(WM_INITDIALOG);
    const CRect start = dlg.GetWindowRect();
    // The suggested rectangle is only 20x20; only its top-left (50,60) ends up in the window
    // rectangle.
    RECT suggested{50, 60, 70, 80};

    dlg.SendMessage(WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(dlg.GetWindowRect(), start);
    EXPECT_EQ(dlg.GetScale(), 100);

    // At 192 dpi the scale becomes 200, so 240x120 doubles to 480x240 at (50,60).
    dlg.SendMessage(WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(dlg.GetScale(), 200);
    // The suggested size is not used: the window doubles.
    EXPECT_EQ(dlg.GetWindowRect(), CRect(50, 60, 50 + 480, 60 + 240));
}

// With px as the default unit, even a 192-dpi screen leaves the scale at 100. The fixture's
// destructor restores the unit, so this setting does not reach other tests.
TEST_F(Bases, DpiScalingIsOffWithPixelUnits) {
    SLayoutSize::SetDefaultUnit(LayoutUnit::px);
    SetScreens({dlgtest::Screen(CRect(0, 0, 1920, 1080), 192)});
    SDlgBaseWnd wnd(L"LAYOUT:XML_TEST_OWNER");
    ASSERT_TRUE(wnd.Create(nullptr, 10, 10));
    wnd.SendMessage(WM_INITDIALOG);
    EXPECT_EQ(wnd.GetScale(), 100);
}

// Each row gives a name for the output, the message and wParam to send, and the value SendMessage
// must return.
struct ForwardCase {
    const char* what;
    UINT msg;
    WPARAM wParam;
    LRESULT result;  // the host's answer when the second part takes it
};
void PrintTo(const ForwardCase& c, std::ostream* os) {
    *os << c.what;
}

// Three probes are added in order before Create, and only the second consumes. The first therefore
// sees each message and passes it on, the second takes it, and the third never hears it.
class PartForwarding : public Bases, public ::testing::WithParamInterface<ForwardCase> {
protected:
    PartForwarding() {
        for (auto& part : parts) {
            part = SAutoRefPtr<PartProbe>::Adopt(new PartProbe());
            wnd.AddPart(part.get());
        }
        parts[1]->consume = true;
        EXPECT_TRUE(wnd.Create(nullptr, 10, 10));
    }

    // Members are initialised before the constructor body runs, so wnd exists when AddPart and
    // Create are called on it.
    SDlgBaseWnd wnd{L"LAYOUT:XML_TEST_OWNER"};
    SAutoRefPtr<PartProbe> parts[3];
};

TEST_P(PartForwarding, StopsAtTheFirstPartThatTakesTheMessage) {
    const ForwardCase& c = GetParam();
    // Every case sends lParam 0. The return value is what the host reports once the second probe
    // has taken the message.
    EXPECT_EQ(wnd.SendMessage(c.msg, c.wParam, 0), c.result);
    ASSERT_EQ(parts[0]->seen.size(), 1u);
    EXPECT_EQ(parts[0]->seen[0].msg, c.msg);
    EXPECT_EQ(parts[0]->seen[0].wParam, c.wParam);
    EXPECT_EQ(parts[1]->seen.size(), 1u);
    EXPECT_TRUE(parts[2]->seen.empty());

    // A removed part hears nothing more; the next one in line takes over.
    wnd.RemovePart(parts[1].get());
    // With the second probe removed, the third must now consume, or the message would pass all the
    // remaining parts.
    parts[2]->consume = true;
    wnd.SendMessage(c.msg, c.wParam, 0);
    EXPECT_EQ(parts[1]->seen.size(), 1u);
    EXPECT_EQ(parts[2]->seen.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, PartForwarding,
                         ::testing::Values(ForwardCase{"menu command", WM_COMMAND,
                                                       MAKEWPARAM(1234, 0), 0},
                                           ForwardCase{"timer", WM_TIMER, 77, 0},
                                           ForwardCase{"user message", WM_USER + 5, 9, 0},
                                           // A delivered record is reported delivered.
                                           ForwardCase{"copy data", WM_COPYDATA, 3, 1}));

// Returns the message number it received, so a SendMessage result shows which message reached the
// native child.
LRESULT RecordingProc(HWND, UINT msg, WPARAM, LPARAM) {
    return static_cast<LRESULT>(msg);
}

// A WM_COMMAND whose lParam is a native child handle goes to that child as OCM_BASE + WM_COMMAND,
// which RecordingProc echoes back, and it never reaches the parts.
TEST_F(Bases, NativeChildCommandsAreReflectedToTheChildNotThePartsAndTasksForOthersAreDropped) {
    SDlgBaseWnd wnd(L"LAYOUT:XML_TEST_OWNER");
    auto part = SAutoRefPtr<PartProbe>::Adopt(new PartProbe());
    wnd.AddPart(part.get());
    ASSERT_TRUE(wnd.Create(nullptr, 10, 10));
    const HWND child = CreateWindowHandle(&RecordingProc);

    EXPECT_EQ(wnd.SendMessage(WM_COMMAND, MAKEWPARAM(5, 0), reinterpret_cast<LPARAM>(child)),
              static_cast<LRESULT>(OCM_BASE + WM_COMMAND));
    EXPECT_TRUE(part->seen.empty());

    // Not the dispatcher's window: consumed, and no part hears of it.
    ASSERT_NE(ShareCode::CMainThreadDispatcher::Instance().GetWindow(), wnd.GetHwnd());
    // A main-thread-task message sent to a window other than the dispatcher's returns 0, and no
    // part sees it.
    EXPECT_EQ(wnd.SendMessage(ShareCode::WM_MAIN_THREAD_TASK, 1, 1), 0);
    EXPECT_TRUE(part->seen.empty());
    DestroyWindow(child);
}

// A task posted while the dispatcher has no window waits in the queue. It runs exactly once, after
// the dispatcher's window gets WM_INITDIALOG.
TEST_F(Bases, TasksQueuedBeforeTheMainWindowRunThroughItAfterItsInitDialog) {
    ShareCode::CMainThreadDispatcher& dispatcher = ShareCode::CMainThreadDispatcher::Instance();
    // This precondition holds only because the test resets the window to nullptr at its end.
    ASSERT_EQ(dispatcher.GetWindow(), nullptr);
    SDlgBaseWnd main(L"LAYOUT:XML_TEST_OWNER");
    ASSERT_TRUE(main.Create(nullptr, 10, 10));
    int ran = 0;
    {
        ShareCode::CMgrMainThreadTask tasks;
        tasks.PostFunction(
            [&](uint32_t, uint64_t, int64_t) {
                ++ran;
                return 0;
            },
            0, 0, 0, false);
        // A window's WM_INITDIALOG before the dispatcher knows its target
        // (a tooltip popup's, say) hands nothing on.
        main.SendMessage(WM_INITDIALOG);
        // The first WM_INITDIALOG came before SetWindow, so the task is still queued.
        EXPECT_EQ(tasks.Count(), 1u);
        dispatcher.SetWindow(main.GetHwnd());
        main.SendMessage(WM_INITDIALOG);
        // RunUntil keeps the loop going until the lambda has run; the count at 209 then shows that
        // the queue is drained.
        EXPECT_TRUE(kittest::RunUntil([&] { return ran == 1; }));
        EXPECT_EQ(tasks.Count(), 0u);
    }
    // Clear the dispatcher's window while main still exists, so later tests start with none.
    dispatcher.SetWindow(nullptr);
    EXPECT_EQ(ran, 1);
}

// The host's tooltip is the program's SMgrTooltip with a common tip, and it is a filter of the
// app's loop while the window lives. AddMessageFilter returning false shows it was already added.
// After DestroyWindow, RemoveMessageFilter returning false shows it was already taken out.
TEST_F(Bases, HostsGetTheProgramsTooltipInTheirLoopsFiltersUntilTheyGo) {
    SDlgBaseWnd wnd(L"LAYOUT:XML_TEST_OWNER");
    ASSERT_TRUE(wnd.Create(nullptr, 10, 10));
    auto* tip = dynamic_cast<SMgrTooltip*>(wnd.GetToolTip());
    ASSERT_NE(tip, nullptr);
    ASSERT_NE(tip->GetCommonTip(), nullptr);
    SMessageLoop* loop = app->GetMsgLoop();
    EXPECT_FALSE(loop->AddMessageFilter(tip)) << "already a filter";

    wnd.DestroyWindow();
    EXPECT_EQ(wnd.GetToolTip(), nullptr);
    EXPECT_FALSE(loop->RemoveMessageFilter(tip)) << "taken out";
}

// Each row gives the window rectangle before, the new single screen, and the rectangle expected
// after WM_DISPLAYCHANGE.
struct DisplayCase {
    const char* what;
    CRect before;
    CRect screen;
    CRect after;
};
void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.what;
}

class DisplayChange : public Bases, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayChange, KeepsTheWindowUsable) {
    const DisplayCase& c = GetParam();
    TestDlg dlg;  // "minsize" 240,100
    ASSERT_TRUE(dlg.Create(nullptr, 0, 0));
    dlg.MoveWindow(c.before.left, c.before.top, c.before.Width(), c.before.Height());
    SetScreens({dlgtest::Screen(c.screen)});
    // wParam 32 is the bit depth; lParam packs the new screen's width and height.
    dlg.SendMessage(WM_DISPLAYCHANGE, 32, MAKELPARAM(c.screen.Width(), c.screen.Height()));
    EXPECT_EQ(dlg.GetWindowRect(), c.after);
}

// Traced rows: a 200x60 window grows to the 240x100 minimum at the same top-left; on a 220x90
// screen it stops at the screen size; a window at x 2500 and 300 wide moves to 1280-300 = 980; a
// 1500x1080 window keeps its size at (0,0). The third row shows that a width under 240 alone does
// not make the window grow.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayChange,
    ::testing::Values(
        DisplayCase{"a short window grows to its minimum height", CRect(100, 100, 300, 160),
                    CRect(0, 0, 1920, 1080), CRect(100, 100, 340, 200)},
        DisplayCase{"not past the screen", CRect(0, 0, 200, 60), CRect(0, 0, 220, 90),
                    CRect(0, 0, 220, 90)},
        DisplayCase{"a narrow window of full height stays", CRect(100, 100, 200, 300),
                    CRect(0, 0, 1920, 1080), CRect(100, 100, 200, 300)},
        DisplayCase{"a window off the smaller screen comes back", CRect(2500, 300, 2800, 500),
                    CRect(0, 0, 1280, 1024), CRect(980, 300, 1280, 500)},
        DisplayCase{"one larger than the screen shows its top-left", CRect(-50, -40, 1450, 1040),
                    CRect(0, 0, 1280, 1024), CRect(0, 0, 1500, 1080)}));

}  // namespace
