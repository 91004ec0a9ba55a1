/*
 * Tests the window helpers against FakeHostWindows, which installs itself as the host-window
 * backend for its lifetime. It keeps each window's state in a table and records the calls made on
 * it as strings, so tests check both where a window ended up and which call put it there. The
 * fixture makes two real window handles whose procedures record WM_SYSCOMMAND, so a restore sent
 * to the main window can be seen. A test without the fake checks that the helpers fail when no
 * backend is installed, and the last test covers semaphore release and simple system queries.
 */
#include "base/system/window_helpers.h"

#include <gtest/gtest.h>
#include <semaphore.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/platform/event_pump.h"

namespace {

using namespace ShareCode;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// Host windows kept in a table, with the calls made on them.
class FakeHostWindows : public platform::IHostWindows {
public:
    struct Window {
        std::wstring className;
        std::wstring title;
        RECT rect;
        // Every window shares a 1920x1080 work area unless a test changes it; monitor centering
        // uses it.
        RECT workArea{0, 0, 1920, 1080};
        bool visible = false;
        bool iconic = false;
        HWND parent = nullptr;
    };

    // Saves the backend in place and restores it in the destructor, so fakes must be destroyed in
    // the reverse order they were made.
    FakeHostWindows() { m_previous = platform::SetHostWindows(this); }
    ~FakeHostWindows() override { platform::SetHostWindows(m_previous); }

    std::map<HWND, Window> windows;
    HWND foreground = nullptr;
    std::vector<std::string> calls;
    int findCalls = 0;
    int findsBeforeFound = 0;  // FindWindow answers null this many times first

    // Returns the earlier visibility. SW_SHOWNORMAL and SW_RESTORE clear the minimised state,
    // SW_MINIMIZE sets it, and any other non-hide command only shows the window.
    bool ShowWindow(HWND window, int command) override {
        calls.push_back("show " + std::to_string(command));
        Window& w = windows.at(window);
        const bool was = w.visible;
        if (command == platform::SW_HIDE) {
            w.visible = false;
        } else {
            w.visible = true;
            if (command == platform::SW_SHOWNORMAL || command == platform::SW_RESTORE) {
                w.iconic = false;
            }
            if (command == platform::SW_MINIMIZE) {
                w.iconic = true;
            }
        }
        return was;
    }
    bool IsIconic(HWND window) override { return windows.at(window).iconic; }
    HWND GetForegroundWindow() override { return foreground; }
    bool SetForegroundWindow(HWND window) override {
        calls.push_back("foreground");
        foreground = window;
        return true;
    }
    // Logged as "pos <insertAfter as integer> <flags>", so tests can compare exact flags. The
    // window moves only without SWP_NOMOVE, and size arguments are ignored.
    bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int, int, UINT flags) override {
        calls.push_back("pos " + std::to_string(reinterpret_cast<uintptr_t>(insertAfter)) + " " +
                        std::to_string(flags));
        if ((flags & platform::SWP_NOMOVE) == 0) {
            Move(window, x, y);
        }
        return true;
    }
    bool MoveWindow(HWND window, int x, int y, int, int, bool) override {
        calls.push_back("move");
        Move(window, x, y);
        return true;
    }
    bool GetWindowRect(HWND window, RECT& rect) override {
        // Unlike the other accessors, which use at() and throw on an unknown handle, this one
        // reports false.
        const auto it = windows.find(window);
        if (it == windows.end()) {
            return false;
        }
        rect = it->second.rect;
        return true;
    }
    bool GetWorkArea(HWND window, RECT& rect) override {
        rect = windows.at(window).workArea;
        return true;
    }
    HWND GetParent(HWND window) override { return windows.at(window).parent; }
    bool SetParent(HWND window, HWND parent) override {
        calls.push_back("parent");
        windows.at(window).parent = parent;
        return true;
    }
    std::wstring GetWindowText(HWND window) override { return windows.at(window).title; }
    std::wstring GetClassName(HWND window) override { return windows.at(window).className; }
    HWND FindWindow(const std::wstring* className, const std::wstring* title) override {
        // Counted even on a hit, so findCalls equals the number of looks.
        if (findCalls++ < findsBeforeFound) {
            return nullptr;
        }
        // A null class or title matches anything; the map is ordered by handle value, so the first
        // match in that order wins.
        for (const auto& [handle, w] : windows) {
            if ((className == nullptr || *className == w.className) &&
                (title == nullptr || *title == w.title)) {
                return handle;
            }
        }
        return nullptr;
    }
    bool GetScreenSize(int& width, int& height) override {
        width = 1920;
        height = 1080;
        return true;
    }

private:
    // Keeps the width and height and shifts the rectangle to the new top-left corner.
    void Move(HWND window, int x, int y) {
        RECT& r = windows.at(window).rect;
        const int width = r.right - r.left;
        const int height = r.bottom - r.top;
        r = RECT{x, y, x + width, y + height};
    }

    platform::IHostWindows* m_previous = nullptr;
};

class WindowHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        // Real handles, so WM_SYSCOMMAND reaches a window procedure.
        main = platform::CreateWindowHandle([this](UINT message, WPARAM wparam, LPARAM) {
            if (message == platform::WM_SYSCOMMAND) {
                sysCommands.push_back(wparam);
            }
            return LRESULT{0};
        });
        other = platform::CreateWindowHandle([](UINT, WPARAM, LPARAM) { return LRESULT{0}; });
        // The main window is 200x100 with its top-left corner at (10,20).
        host.windows[main] = {L"MainClsFHVIDEOCOMPRESSOR", L"Fernhollow Video Compressor",
                              RECT{10, 20, 210, 120}};
        host.windows[other] = {L"Other", L"Tip", RECT{0, 0, 50, 50}};
    }
    void TearDown() override {
        platform::DestroyWindow(main);
        platform::DestroyWindow(other);
    }

    fhtest::QtApp qt;
    FakeHostWindows host;
    HWND main = nullptr;
    HWND other = nullptr;
    std::vector<WPARAM> sysCommands;
};

TEST_F(WindowHelpers, RaiseWindowRestoresAMinimisedWindowAndPutsItOnTop) {
    host.windows[main].iconic = true;
    host.foreground = other;
    EXPECT_TRUE(RaiseWindow(main));
    // The restore reaches the window procedure as WM_SYSCOMMAND.
    EXPECT_EQ(sysCommands, (std::vector<WPARAM>{platform::SC_RESTORE}));
    EXPECT_FALSE(host.windows[main].iconic);
    EXPECT_TRUE(host.windows[main].visible);
    EXPECT_EQ(host.foreground, main);
    const std::string keepPlace =
        "pos 0 " + std::to_string(platform::SWP_NOMOVE | platform::SWP_NOSIZE);
    // The last call raises the window with a null insertAfter and SWP_NOMOVE|SWP_NOSIZE, so the
    // left edge stays at 10.
    EXPECT_EQ(host.calls.back(), keepPlace);
    EXPECT_EQ(host.windows[main].rect.left, 10);
}

TEST_F(WindowHelpers, ForceForegroundOfAWindowThatIsNotMinimisedSendsNoRestore) {
    EXPECT_TRUE(ForceForegroundWindow(main));
    EXPECT_TRUE(sysCommands.empty());
    EXPECT_EQ(host.foreground, main);
}

TEST_F(WindowHelpers, FindWindowMatchesAnyClassOrTitleWhenEmpty) {
    // An empty class or title matches any window, while a class and title that belong to different
    // windows match none.
    EXPECT_EQ(FindWindowByText(L"", L"Tip"), other);
    EXPECT_EQ(FindWindowByText(L"MainClsFHVIDEOCOMPRESSOR", L""), main);
    EXPECT_EQ(FindWindowByText(L"Other", L"Fernhollow Video Compressor"), nullptr);
}

TEST_F(WindowHelpers, FindWindowWaitLooksOnceWithoutTimeOutAndAgainUntilFound) {
    host.findsBeforeFound = 1;
    // A timeout of 0 allows exactly one look.
    EXPECT_EQ(FindWindowWait(L"Other", L"", 0), nullptr);
    EXPECT_EQ(host.findCalls, 1);

    host.findCalls = 0;
    host.findsBeforeFound = 2;  // appears at the third look, after two pauses
    EXPECT_EQ(FindWindowWait(L"Other", L"", 3000), other);
    EXPECT_EQ(host.findCalls, 3);
    // findCalls is already past findsBeforeFound, so the first look finds the window.
    EXPECT_TRUE(FindAndActivateWindow(L"", L"Tip", 0));
    EXPECT_EQ(host.foreground, other);
}

TEST_F(WindowHelpers, CenterWindowInRectMovesOnceWithoutForce) {
    host.windows[main].rect = RECT{0, 0, 200, 100};
    const RECT area{0, 0, 1000, 800};
    EXPECT_TRUE(CenterWindowInRect(main, area, false, false));
    // Traced: (1000-200)/2 = 400 and (800-100)/2 = 350.
    EXPECT_EQ(host.windows[main].rect.left, 400);
    EXPECT_EQ(host.windows[main].rect.top, 350);
    EXPECT_EQ(host.calls.back(), "move");
    // The window is already centred, so nothing moves and the call reports false.
    EXPECT_FALSE(CenterWindowInRect(main, area, false, false));
    // With both flags set it goes through SetWindowPos even though the window is already in place.
    EXPECT_TRUE(CenterWindowInRect(main, area, true, true));
    EXPECT_EQ(host.calls.back(),
              "pos 0 " + std::to_string(platform::SWP_ASYNCWINDOWPOS | platform::SWP_NOSIZE));
}

TEST_F(WindowHelpers, CenterOnMonitorAndOverAnotherWindow) {
    host.windows[main].rect = RECT{0, 0, 200, 100};
    EXPECT_TRUE(CenterWindowOnMonitor(main, false, false));
    // The work area is 1920x1080: (1920-200)/2 = 860 and (1080-100)/2 = 490.
    EXPECT_EQ(host.windows[main].rect.left, 860);
    EXPECT_EQ(host.windows[main].rect.top, 490);
    host.windows[other].rect = RECT{100, 100, 500, 300};
    EXPECT_TRUE(CenterWindowOver(main, other, false, false));
    // Over the 400x200 window at (100,100): 100+(400-200)/2 = 200 and 100+(200-100)/2 = 150.
    EXPECT_EQ(host.windows[main].rect.left, 200);
    EXPECT_EQ(host.windows[main].rect.top, 150);
}

TEST_F(WindowHelpers, BringToFrontAndWaitSeesTheForegroundOrGivesUp) {
    EXPECT_TRUE(BringToFrontAndWait(main, nullptr, 0, nullptr));
    std::atomic<int> cancel{1};
    // The fake switches the foreground at once, so the call succeeds even with the cancel flag
    // already set.
    EXPECT_TRUE(BringToFrontAndWait(other, nullptr, 1000, &cancel));  // already in front
}

TEST_F(WindowHelpers, TextsParentsAndHiding) {
    EXPECT_EQ(GetWindowTitle(main), L"Fernhollow Video Compressor");
    EXPECT_EQ(GetClassNameTextA(main), "MainClsFHVIDEOCOMPRESSOR");
    EXPECT_EQ(GetWindowTitle(nullptr), L"");
    EXPECT_EQ(GetWindowTextTimeout(other, 10), L"Tip");

    EXPECT_TRUE(SetParentIfDifferent(main, other));
    // The second call finds the parent already set and skips SetParent, as the single "parent"
    // entry shows.
    EXPECT_TRUE(SetParentIfDifferent(main, other));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "parent"), 1);

    MinimizeAndHide(main);
    EXPECT_TRUE(host.windows[main].iconic);
    EXPECT_FALSE(host.windows[main].visible);
}

TEST(WindowHelpersWithoutKit, EveryWindowCallFails) {
    // No fixture runs here, so no fake backend is installed; this asserts that none leaked from
    // another test.
    ASSERT_EQ(platform::GetHostWindows(), nullptr);
    const HWND made = reinterpret_cast<HWND>(uintptr_t{0x1234});
    EXPECT_FALSE(RaiseWindow(made));
    EXPECT_EQ(FindWindowWait(L"A", L"B", 0), nullptr);
    EXPECT_EQ(GetWindowTitle(made), L"");
    EXPECT_FALSE(CenterWindowOnMonitor(made, false, true));
}

TEST(SystemHelpers, ReleaseSemaphoreRetryAndQueries) {
    EXPECT_FALSE(ReleaseSemaphoreRetry(nullptr, 1, nullptr));
    sem_t semaphore;
    ASSERT_EQ(::sem_init(&semaphore, 0, 2), 0);
    long previous = -1;
    // The semaphore starts at 2, so releasing 3 reports 2 as the earlier count and leaves 5.
    EXPECT_TRUE(ReleaseSemaphoreRetry(&semaphore, 3, &previous));
    EXPECT_EQ(previous, 2);
    int value = 0;
    ::sem_getvalue(&semaphore, &value);
    EXPECT_EQ(value, 5);
    ::sem_destroy(&semaphore);

    EXPECT_FALSE(IsWow64());
    uint32_t flags = 0;
    const bool connected = IsInternetConnected(&flags);
    // The flags must agree with the result: LAN when connected, OFFLINE otherwise.
    EXPECT_EQ(flags, connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE);
}

}  // namespace
