// Screens and DPI on the offscreen platform configured with two screens:
// 1280 x 1024 at 96 DPI (primary) and, to its right, 1920 x 1080 at 144 DPI.

#include "kit/qt/screens.h"

#include <gtest/gtest.h>

#include "kit/qt/screen_dpi.h"
#include "platform/host_windows.h"
#include "tests/kit/qt/host_fixture.h"

namespace kittest::qt {
namespace {

using namespace kit;

// The two configured screens in desktop coordinates: the right one starts at x 1280 and is 1920
// wide, so it ends at 1280 + 1920 = 3200.
constexpr CRect kLeft(0, 0, 1280, 1024);
constexpr CRect kRight(1280, 0, 3200, 1080);

class ScreensTest : public HostFixture {
protected:
    IScreenService& Screens() { return *GetScreenService(); }
};

// The primary's work area equals its full rectangle, and GetScreenSize reports only the primary's
// 1280 x 1024, not the 3200-wide desktop.
TEST_F(ScreensTest, ScreensComeWithTheirPlaceWorkAreaAndDpi) {
    ASSERT_EQ(GetScreenService(), &kit::qt::QtBackend::Current()->Screens());
    const std::vector<ScreenInfo> screens = Screens().GetScreens();
    ASSERT_EQ(screens.size(), 2u) << "run with the two-screen offscreen configuration";
    EXPECT_TRUE(screens[0].primary);
    EXPECT_EQ(screens[0].rect, kLeft);
    EXPECT_EQ(screens[0].workArea, kLeft);
    EXPECT_EQ(screens[0].dpi, 96);
    EXPECT_FALSE(screens[1].primary);
    EXPECT_EQ(screens[1].rect, kRight);
    EXPECT_EQ(screens[1].dpi, 144);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(platform::GetHostWindows()->GetScreenSize(width, height));
    EXPECT_EQ(CSize(width, height), CSize(1280, 1024));
}

TEST_F(ScreensTest, NearestScreenPrefersOverlapThenDistance) {
    const std::vector<ScreenInfo> screens = Screens().GetScreens();
    struct Case {
        const char* name;
        CRect rect;
        CRect expected;
    };
    // Overlap decides first: 1200..1300 has 80 columns on the left screen and 20 on the right, so
    // it goes left, while 1250..1400 has 30 on the left and 120 on the right, so it goes right.
    // Rectangles with no overlap go to the nearer screen, and the empty rectangle at (2000, 50)
    // lies within the right screen's bounds.
    const Case cases[] = {
        {"inside the right one", {1500, 100, 1600, 200}, kRight},
        {"mostly on the left", {1200, 100, 1300, 200}, kLeft},
        {"mostly on the right", {1250, 100, 1400, 200}, kRight},
        {"below the left one only", {100, 1050, 200, 1100}, kLeft},
        {"off to the far right", {4000, 500, 4100, 600}, kRight},
        {"above and left of everything", {-500, -500, -400, -400}, kLeft},
        {"an empty rectangle at a point", {2000, 50, 2000, 50}, kRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenInfo found;
        ASSERT_TRUE(NearestScreen(screens, c.rect, found));
        EXPECT_EQ(found.rect, c.expected);
    }
    ScreenInfo none;
    // An empty screen list finds nothing and returns false.
    EXPECT_FALSE(NearestScreen({}, CRect(0, 0, 1, 1), none));
}

TEST_F(ScreensTest, MovingToAScreenOfAnotherDpiSendsDpiChanged) {
    Host& host = ShownHost({100, 100, 300, 200});
    ScreenInfo screen;
    ASSERT_TRUE(Screens().GetWindowScreen(host.hwnd(), screen));
    EXPECT_EQ(screen.dpi, 96);
    EXPECT_EQ(host.widget->Dpi(), 96);

    RECT suggested{};
    // The hook only records the suggested rectangle carried in lParam.
    host.wnd->onMessage = [&](UINT msg, WPARAM, LPARAM lp, LRESULT&) {
        if (msg == WM_DPICHANGED) suggested = *reinterpret_cast<const RECT*>(lp);
        return false;
    };
    ASSERT_TRUE(platform::GetHostWindows()->MoveWindow(host.hwnd(), 1500, 100, 200, 100, true));
    ProcessPending();
    // The expected lParam is copied from the message received, so this checks that exactly one
    // WM_DPICHANGED arrived and that both halves of its wParam are 144.
    EXPECT_EQ(
        host.wnd->Between(WM_DPICHANGED, WM_DPICHANGED),
        (std::vector<Received>{{WM_DPICHANGED, MAKEWPARAM(144, 144),
                                host.wnd->Between(WM_DPICHANGED, WM_DPICHANGED).front().lParam}}));
    // The suggested rectangle is the place and size the window was moved to (200 x 100 at 1500,
    // 100), not rescaled for the new DPI.
    EXPECT_EQ(CRect(suggested), CRect(1500, 100, 1700, 200));
    ASSERT_TRUE(Screens().GetWindowScreen(host.hwnd(), screen));
    EXPECT_EQ(screen.rect, kRight);
    platform::RECT work;
    ASSERT_TRUE(platform::GetHostWindows()->GetWorkArea(host.hwnd(), work));
    EXPECT_EQ(CRect(work.left, work.top, work.right, work.bottom), kRight);

    // Along the same screen: nothing more.
    host.wnd->got.clear();
    platform::GetHostWindows()->MoveWindow(host.hwnd(), 1600, 200, 200, 100, true);
    ProcessPending();
    EXPECT_EQ(host.wnd->Count(WM_DPICHANGED), 0);
    // Back: 96 again.
    platform::GetHostWindows()->MoveWindow(host.hwnd(), 10, 10, 200, 100, true);
    ProcessPending();
    ASSERT_EQ(host.wnd->Count(WM_DPICHANGED), 1);
    EXPECT_EQ(host.wnd->Between(WM_DPICHANGED, WM_DPICHANGED).front().wParam, MAKEWPARAM(96, 96));
}

// Tests can put in screens of their own: work areas less a panel, say.
TEST_F(ScreensTest, InjectedScreensAnswerWorkAreas) {
    // The host sits on the right screen, so it maps to the panelled screen, whose work area stops
    // at 1040 instead of 1080.
    Host& host = ShownHost({1500, 100, 1700, 200});
    {
        ScreenInfo panelled;
        panelled.rect = kRight;
        panelled.workArea = CRect(1280, 0, 3200, 1040);
        panelled.dpi = 120;
        ScreenInfo primary;
        primary.rect = kLeft;
        primary.workArea = CRect(0, 30, 1280, 1024);
        primary.primary = true;
        FixedScreens screens({primary, panelled});
        platform::RECT work;
        ASSERT_TRUE(platform::GetHostWindows()->GetWorkArea(host.hwnd(), work));
        EXPECT_EQ(CRect(work.left, work.top, work.right, work.bottom), CRect(1280, 0, 3200, 1040));
        ScreenInfo screen;
        ASSERT_TRUE(GetScreenService()->GetWindowScreen(host.hwnd(), screen));
        EXPECT_EQ(screen.dpi, 120);
    }
    EXPECT_EQ(GetScreenService(), &kit::qt::QtBackend::Current()->Screens());
}

// A user's QT_SCALE_FACTOR multiplies every screen's DPI for the kit, as Qt
// multiplies it with a screen's own factor: 2 on these screens is what 192
// and 288 DPI are.
TEST_F(ScreensTest, UsersScaleFactorMultipliesTheDpiOfEveryScreen) {
    // The destructor restores factor 1 even when an ASSERT below ends the test early, so later
    // tests see unscaled DPI.
    struct Restore {
        ~Restore() { kit::qt::SetUserScaleFactor(1.0); }
    } restore;
    kit::qt::SetUserScaleFactor(2.0);
    const std::vector<ScreenInfo> screens = Screens().GetScreens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].dpi, 192);
    EXPECT_EQ(screens[1].dpi, 288);

    // A host shown after the factor is set already gets the scaled DPI, 96 * 2 = 192, and the move
    // to the right screen reports 144 * 2 = 288.
    Host& host = ShownHost({100, 100, 300, 200});
    EXPECT_EQ(host.widget->Dpi(), 192);
    platform::GetHostWindows()->MoveWindow(host.hwnd(), 1500, 100, 200, 100, true);
    ProcessPending();
    ASSERT_EQ(host.wnd->Count(WM_DPICHANGED), 1);
    EXPECT_EQ(host.wnd->Between(WM_DPICHANGED, WM_DPICHANGED).front().wParam, MAKEWPARAM(288, 288));
}

// Only a finite positive number that fills the whole text counts; unset, empty, zero, negative,
// trailing text, inf and nan all give 1.
TEST(ScaleFactorText, PositiveNumbersCountAndAnythingElseIsOne) {
    const std::pair<const char*, double> cases[] = {
        {"2", 2.0},  {"1.5", 1.5}, {"0.75", 0.75}, {nullptr, 1.0}, {"", 1.0},    {"0", 1.0},
        {"-2", 1.0}, {"2x", 1.0},  {"x", 1.0},     {"inf", 1.0},   {"nan", 1.0},
    };
    for (const auto& [text, factor] : cases) {
        EXPECT_EQ(kit::qt::ParseScaleFactor(text), factor) << (text ? text : "(unset)");
    }
}

}  // namespace
}  // namespace kittest::qt
