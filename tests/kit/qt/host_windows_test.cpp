/*
 * Exercises the Qt backend's host-window interface through the IHostWindows pointer that
 * platform::GetHostWindows returns, using hosts built by HostFixture. Each test makes hosts with
 * MakeHost, which leaves them hidden as the SetWindowPos cases expect, or with ShownHost. It
 * drives them through the Win32-style calls and checks the result both through the interface and
 * on the backing Qt widget. Effects that arrive through the event loop, such as activation, are
 * awaited with ProcessUntil. Handles that belong to no live host window are checked to get failing
 * answers.
 */
#include "kit/qt/host_windows.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "tests/kit/qt/host_fixture.h"

namespace kittest::qt {
namespace {

using namespace kit;

class HostWindowsTest : public HostFixture {
protected:
    // Fetches the interface on every call instead of caching it, so each check goes through the
    // backend installed when it runs; the EXPECT records a failure when none is installed.
    platform::IHostWindows& Windows() {
        platform::IHostWindows* windows = platform::GetHostWindows();
        EXPECT_NE(windows, nullptr);
        return *windows;
    }
    // Converts the platform RECT to a CRect so EXPECT_EQ can compare whole rectangles. CRect takes
    // left, top, right and bottom, so the last two are exclusive edges, not a width and height.
    static CRect RectOf(const platform::RECT& r) { return CRect(r.left, r.top, r.right, r.bottom); }
    // Reads a window's rectangle through the interface and records a failure if the call refuses
    // the handle.
    CRect WindowRect(HWND hwnd) {
        platform::RECT r;
        EXPECT_TRUE(Windows().GetWindowRect(hwnd, r));
        return RectOf(r);
    }
};

TEST_F(HostWindowsTest, BackendIsTheInstalledImplementation) {
    // The global accessor must hand back the very object the current Qt backend owns, not a
    // separate instance.
    EXPECT_EQ(platform::GetHostWindows(), &kit::qt::QtBackend::Current()->HostWindows());
}

TEST_F(HostWindowsTest, ShowWindowAnswersThePreviousVisibility) {
    Host& host = MakeHost({0, 0, 100, 100});
    const HWND hwnd = host.hwnd();
    // ShowWindow answers whether the window was visible before the call. The fresh host starts
    // hidden, so the first SW_SHOW answers false, the minimize and restore both answer true, and a
    // second SW_HIDE answers false because the first one already hid it.
    EXPECT_FALSE(Windows().ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(host.widget->isVisible());
    EXPECT_TRUE(Windows().ShowWindow(hwnd, SW_MINIMIZE));
    EXPECT_TRUE(Windows().IsIconic(hwnd));
    EXPECT_TRUE(Windows().ShowWindow(hwnd, SW_RESTORE));
    EXPECT_FALSE(Windows().IsIconic(hwnd));
    EXPECT_TRUE(Windows().ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(host.widget->isVisible());
    EXPECT_FALSE(Windows().ShowWindow(hwnd, SW_HIDE));
}

TEST_F(HostWindowsTest, SetWindowPosFollowsItsFlags) {
    struct Case {
        const char* name;
        HWND insertAfter;
        UINT flags;
        CRect expected;
        bool visible;
    };
    // Every case starts from a host at (10, 20) sized 100 by 50 and asks for (50, 60) sized 200 by
    // 100. SWP_NOMOVE keeps the corner and SWP_NOSIZE keeps the size, so "move only" yields {50,
    // 60, 150, 110}. Only SWP_SHOWWINDOW makes the hidden host visible, and a z-order change alone
    // moves nothing.
    const Case cases[] = {
        {"move and size", HWND_TOP, SWP_NOZORDER, {50, 60, 250, 160}, false},
        {"size only", HWND_TOP, SWP_NOMOVE | SWP_NOZORDER, {10, 20, 210, 120}, false},
        {"move only", HWND_TOP, SWP_NOSIZE | SWP_NOZORDER, {50, 60, 150, 110}, false},
        {"show without moving",
         HWND_TOP,
         SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW,
         {10, 20, 110, 70},
         true},
        {"topmost keeps place",
         HWND_TOPMOST,
         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE,
         {10, 20, 110, 70},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host per case, so one case's move or show cannot carry into the next.
        Host& host = MakeHost({10, 20, 110, 70});
        EXPECT_TRUE(Windows().SetWindowPos(host.hwnd(), c.insertAfter, 50, 60, 200, 100, c.flags));
        EXPECT_EQ(WindowRect(host.hwnd()), c.expected);
        EXPECT_EQ(host.widget->isVisible(), c.visible);
    }
}

TEST_F(HostWindowsTest, TopmostChangeKeepsAShownWindowShown) {
    Host& host = ShownHost({10, 20, 110, 70});
    // Becoming topmost sets Qt::WindowStaysOnTopHint. Changing window flags can hide a Qt widget,
    // so the test also checks that the window stays shown and keeps its place, and that clearing
    // topmost keeps it shown too.
    EXPECT_TRUE(Windows().SetWindowPos(host.hwnd(), HWND_TOPMOST, 0, 0, 0, 0,
                                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_TRUE(host.widget->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(host.widget->isVisible());
    EXPECT_EQ(WindowRect(host.hwnd()), CRect(10, 20, 110, 70));
    EXPECT_TRUE(Windows().SetWindowPos(host.hwnd(), HWND_NOTOPMOST, 0, 0, 0, 0,
                                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_FALSE(host.widget->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(host.widget->isVisible());
}

TEST_F(HostWindowsTest, MoveWindowAndWindowRect) {
    Host& host = ShownHost({0, 0, 10, 10});
    // MoveWindow takes a width and height, so 120 by 80 at (30, 40) gives right and bottom edges
    // of 150 and 120, and the widget itself is resized to match.
    EXPECT_TRUE(Windows().MoveWindow(host.hwnd(), 30, 40, 120, 80, true));
    EXPECT_EQ(WindowRect(host.hwnd()), CRect(30, 40, 150, 120));
    EXPECT_EQ(host.widget->size(), QSize(120, 80));
}

TEST_F(HostWindowsTest, WorkAreaAndScreenSizeComeFromTheScreen) {
    Host& host = ShownHost({0, 0, 100, 100});
    const QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_NE(primary, nullptr);
    const QRect available = primary->availableGeometry();
    platform::RECT work;
    ASSERT_TRUE(Windows().GetWorkArea(host.hwnd(), work));
    // QRect::right() and bottom() are inclusive, one less than left plus width, so one is added to
    // each to match the exclusive edges of a RECT. For example, an area 1920 wide at x 0 has
    // right() 1919 and an expected right edge of 1920.
    EXPECT_EQ(RectOf(work), CRect(available.left(), available.top(), available.right() + 1,
                                  available.bottom() + 1));
    int width = 0;
    int height = 0;
    // Screen size is the full geometry of the primary screen, unlike the work area, which is the
    // available geometry.
    ASSERT_TRUE(Windows().GetScreenSize(width, height));
    EXPECT_EQ(QSize(width, height), primary->geometry().size());
}

TEST_F(HostWindowsTest, FindWindowByClassAndTitle) {
    // Two hosts share a class and two share a title. The message-only host (parent HWND_MESSAGE)
    // is made without a widget.
    Host& main = MakeHost({0, 0, 10, 10}, L"Fernhollow", 0, 0, nullptr, L"MainCls");
    Host& other = MakeHost({0, 0, 10, 10}, L"Other", 0, 0, nullptr, L"MainCls");
    Host& tool = MakeHost({0, 0, 10, 10}, L"Fernhollow", 0, 0, nullptr, L"ToolCls");
    Host& quiet = MakeHost({0, 0, 0, 0}, L"Quiet", 0, 0, HWND_MESSAGE, L"MsgCls");
    ASSERT_EQ(quiet.widget, nullptr);
    const std::wstring mainCls = L"MainCls";
    const std::wstring mainClsUpper = L"MAINCLS";
    const std::wstring toolCls = L"ToolCls";
    const std::wstring msgCls = L"MsgCls";
    const std::wstring fern = L"Fernhollow";
    const std::wstring other_ = L"other";
    const std::wstring none = L"None";
    struct Case {
        const char* name;
        const std::wstring* cls;
        const std::wstring* title;
        HWND expected;
    };
    // A null pointer matches any class or title, and both comparisons ignore case. When several
    // hosts match, the one made first wins, which is why a null title finds main rather than
    // other.
    const Case cases[] = {
        {"class and title", &mainCls, &fern, main.hwnd()},
        {"title in other case", &mainCls, &other_, other.hwnd()},
        {"class in other case", &mainClsUpper, &fern, main.hwnd()},
        {"any title: the oldest", &mainCls, nullptr, main.hwnd()},
        {"any class", nullptr, &fern, main.hwnd()},
        {"other class", &toolCls, &fern, tool.hwnd()},
        {"no such title", &mainCls, &none, nullptr},
        {"message-only windows are not searched", &msgCls, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Windows().FindWindow(c.cls, c.title), c.expected);
    }
    // A destroyed host is not found any more.
    const HWND mainHwnd = main.hwnd();
    // After destruction the handle is gone from the host registry and from FindWindow's search.
    main.wnd->DestroyWindow();
    EXPECT_FALSE(Hosts().Contains(mainHwnd));
    EXPECT_EQ(Windows().FindWindow(&mainCls, &fern), nullptr);
}

TEST_F(HostWindowsTest, TextsOwnersAndForeground) {
    // A non-ASCII title checks that window text keeps wide characters intact. The class name falls
    // back to the fixture's default when none is given.
    Host& main = ShownHost({0, 0, 200, 200}, L"主窗口");
    // Passing main's handle as the fifth argument makes main the dialog's owner, which GetParent
    // reports.
    Host& dialog = MakeHost({20, 20, 120, 120}, L"dialog", 0, 0, main.hwnd());
    EXPECT_EQ(Windows().GetWindowText(main.hwnd()), L"主窗口");
    EXPECT_EQ(Windows().GetClassName(main.hwnd()), L"KitQtTestHost");
    EXPECT_EQ(Windows().GetParent(dialog.hwnd()), main.hwnd());
    EXPECT_EQ(Windows().GetParent(main.hwnd()), nullptr);
    // Owner chains never loop.
    EXPECT_FALSE(Windows().SetParent(main.hwnd(), dialog.hwnd()));
    EXPECT_TRUE(Windows().SetParent(dialog.hwnd(), nullptr));
    EXPECT_EQ(Windows().GetParent(dialog.hwnd()), nullptr);
    EXPECT_TRUE(Windows().SetParent(dialog.hwnd(), main.hwnd()));
    ASSERT_NE(dialog.widget->windowHandle(), nullptr);
    EXPECT_EQ(dialog.widget->windowHandle()->transientParent(), main.widget->windowHandle());

    dialog.widget->ShowCommand(SW_SHOW);
    // Foreground changes arrive through the event loop, so each request is followed by
    // ProcessUntil, which pumps events until the condition holds; main must also have received at
    // least one WM_ACTIVATE.
    EXPECT_TRUE(Windows().SetForegroundWindow(dialog.hwnd()));
    EXPECT_TRUE(ProcessUntil([&] { return Windows().GetForegroundWindow() == dialog.hwnd(); }));
    EXPECT_TRUE(Windows().SetForegroundWindow(main.hwnd()));
    EXPECT_TRUE(ProcessUntil([&] { return Windows().GetForegroundWindow() == main.hwnd(); }));
    EXPECT_GE(main.wnd->Count(WM_ACTIVATE), 1);
}

// Handles that are no host window get the interface's failing answers.
TEST_F(HostWindowsTest, HandlesWithoutAWindowFail) {
    // Four kinds of handle are checked: a message-only host, a destroyed host, a native window
    // that was never made a host, and a null handle.
    Host& quiet = MakeHost({0, 0, 0, 0}, L"quiet", 0, 0, HWND_MESSAGE);
    Host& gone = MakeHost({0, 0, 10, 10}, L"gone");
    const HWND goneHwnd = gone.hwnd();
    gone.wnd->DestroyWindow();
    RecordingWnd plain;
    plain.CreateNative();
    for (const HWND hwnd : {quiet.hwnd(), goneHwnd, plain.GetHwnd(), HWND{}}) {
        platform::RECT r;
        EXPECT_FALSE(Windows().ShowWindow(hwnd, SW_SHOW));
        EXPECT_FALSE(Windows().IsIconic(hwnd));
        EXPECT_FALSE(Windows().SetForegroundWindow(hwnd));
        EXPECT_FALSE(Windows().SetWindowPos(hwnd, HWND_TOP, 0, 0, 1, 1, 0));
        EXPECT_FALSE(Windows().MoveWindow(hwnd, 0, 0, 1, 1, true));
        EXPECT_FALSE(Windows().GetWindowRect(hwnd, r));
        EXPECT_FALSE(Windows().GetWorkArea(hwnd, r));
        EXPECT_EQ(Windows().GetParent(hwnd), nullptr);
    }
    // GetWindowText does not need a widget: the message-only host still reports its title, while
    // the destroyed host reads empty.
    EXPECT_EQ(Windows().GetWindowText(goneHwnd), L"");
    EXPECT_EQ(Windows().GetWindowText(quiet.hwnd()), L"quiet");
    // The message-only host still takes messages.
    EXPECT_TRUE(PostMessage(quiet.hwnd(), WM_USER + 5, 1, 2));
    EXPECT_TRUE(ProcessUntil([&] { return quiet.wnd->Count(WM_USER + 5) == 1; }));
    EXPECT_EQ(Windows().GetClassName(quiet.hwnd()), L"KitQtTestHost");
}

}  // namespace
}  // namespace kittest::qt
