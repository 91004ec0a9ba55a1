/*
 * Drives the program's windows through the host windows from platform::GetHostWindows, which is
 * fetched on each call, and every helper fails while it is null. Raising builds up in steps:
 * ForceForegroundWindow shows and restores, RaiseWindow adds the z-order, and BringToFrontAndWait
 * adds a polling wait. Finding goes from FindWindowByText to FindWindowWait to
 * FindAndActivateWindow. The monitor and over-window centring forms only find a rectangle for
 * CenterWindowInRect. The waiting loops sleep on the calling thread between looks. The semaphore,
 * network and emulation queries use POSIX calls or a fixed value.
 */
#include "base/system/window_helpers.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include "platform/utf.h"

namespace ShareCode {

namespace {

using Clock = std::chrono::steady_clock;

// The poll intervals: 100 ms for finding a window, 15 ms for waiting on the foreground, and 20 ms
// between posts to a full semaphore.
constexpr auto kFindPause = std::chrono::milliseconds(100);
constexpr auto kForegroundPause = std::chrono::milliseconds(15);
constexpr auto kSemaphorePause = std::chrono::milliseconds(20);

platform::IHostWindows* Windows() {
    return platform::GetHostWindows();
}

// Uses a steady clock, so wall-clock changes neither cut a wait short nor stretch it. A time-out
// of 0 counts as elapsed at once.
bool Elapsed(Clock::time_point start, uint32_t timeoutMs) {
    return Clock::now() - start >= std::chrono::milliseconds(timeoutMs);
}

}  // namespace

bool ForceForegroundWindow(HWND window) {
    platform::IHostWindows* windows = Windows();
    if (windows == nullptr || window == nullptr) {
        return false;
    }
    windows->ShowWindow(window, platform::SW_SHOW);
    // A minimised window is sent SC_RESTORE and then shown at normal size. Only
    // SetForegroundWindow's result is returned; the earlier steps go unchecked.
    if (windows->IsIconic(window)) {
        platform::SendMessage(window, platform::WM_SYSCOMMAND, platform::SC_RESTORE, 0);
        windows->ShowWindow(window, platform::SW_SHOWNORMAL);
    }
    // All windows are this process's, so there is no other thread's input to
    // attach to.
    return windows->SetForegroundWindow(window);
}

bool RaiseWindow(HWND window, HWND insertAfter) {
    platform::IHostWindows* windows = Windows();
    if (windows == nullptr || window == nullptr) {
        return false;
    }
    // The foreground result is ignored, and only SetWindowPos decides the return value.
    ForceForegroundWindow(window);
    return windows->SetWindowPos(window, insertAfter, 0, 0, 0, 0,
                                 platform::SWP_NOMOVE | platform::SWP_NOSIZE);
}

bool BringToFrontAndWait(HWND window, HWND insertAfter, uint32_t timeoutMs,
                         const std::atomic<int>* cancel) {
    platform::IHostWindows* windows = Windows();
    if (windows == nullptr || window == nullptr) {
        return false;
    }
    windows->ShowWindow(window, platform::SW_RESTORE);
    windows->ShowWindow(window, platform::SW_SHOW);
    ForceForegroundWindow(window);
    windows->SetWindowPos(window, insertAfter, 0, 0, 0, 0,
                          platform::SWP_NOMOVE | platform::SWP_NOSIZE);
    // Gives the same result as one turn of the loop below, without reading the clock.
    if (timeoutMs == 0) {
        return windows->GetForegroundWindow() == window;
    }
    const auto start = Clock::now();
    // The foreground is checked before cancel and time, so a window that reached the front gives
    // true even when cancel is set. Only the value 1 stops the wait. Because the sleep comes after
    // the time check, the wait can run past timeoutMs by about one pause.
    while (true) {
        if (windows->GetForegroundWindow() == window) {
            return true;
        }
        if ((cancel != nullptr && cancel->load() == 1) || Elapsed(start, timeoutMs)) {
            return false;
        }
        // The window system tells nobody when the focus moves; look again
        // shortly instead of spinning.
        std::this_thread::sleep_for(kForegroundPause);
    }
}

HWND FindWindowByText(const std::wstring& className, const std::wstring& title) {
    platform::IHostWindows* windows = Windows();
    if (windows == nullptr) {
        return nullptr;
    }
    // An empty text becomes null so that the host matches any class or title. The pointers refer
    // to the caller's strings and are used only during this call.
    return windows->FindWindow(className.empty() ? nullptr : &className,
                               title.empty() ? nullptr : &title);
}

HWND FindWindowWait(const std::wstring& className, const std::wstring& title, uint32_t timeoutMs) {
    const auto start = Clock::now();
    // The window is looked for before the time is checked. With 250 ms, it looks at about 0, 100,
    // 200 and 300 ms, then returns null.
    while (true) {
        if (HWND found = FindWindowByText(className, title)) {
            return found;
        }
        if (Elapsed(start, timeoutMs)) {
            return nullptr;
        }
        std::this_thread::sleep_for(kFindPause);
    }
}

bool FindAndActivateWindow(const std::wstring& className, const std::wstring& title,
                           uint32_t timeoutMs) {
    HWND found = FindWindowWait(className, title, timeoutMs);
    if (found == nullptr) {
        return false;
    }
    // Gives true once the window is found, even when it did not come to the front, because
    // ForceForegroundWindow's result is ignored.
    ForceForegroundWindow(found);
    return true;
}

bool CenterWindowInRect(HWND window, const RECT& rect, bool async, bool force) {
    platform::IHostWindows* windows = Windows();
    RECT current;
    if (windows == nullptr || window == nullptr || !windows->GetWindowRect(window, current)) {
        return false;
    }
    // The window keeps its own size. Take a rectangle from 0 to 1920 and a window 801 wide: x = 0
    // + 960 - 400 = 560, which leaves 560 pixels on the left and 559 on the right.
    const int width = current.right - current.left;
    const int height = current.bottom - current.top;
    const int x = rect.left + (rect.right - rect.left) / 2 - width / 2;
    const int y = rect.top + (rect.bottom - rect.top) / 2 - height / 2;
    // Only the top-left corner is compared, so a window at the spot but of another size also
    // counts as already centred.
    if (!force && current.left == x && current.top == y) {
        return false;
    }
    // SWP_NOSIZE makes the zero width and height irrelevant, and MoveWindow gets the current size
    // instead. Neither call's result is checked, so a move attempt always returns true.
    if (async) {
        windows->SetWindowPos(window, platform::HWND_TOP, x, y, 0, 0,
                              platform::SWP_ASYNCWINDOWPOS | platform::SWP_NOSIZE);
    } else {
        windows->MoveWindow(window, x, y, width, height, true);
    }
    return true;
}

bool CenterWindowOnMonitor(HWND window, bool async, bool force) {
    platform::IHostWindows* windows = Windows();
    RECT area;
    if (windows == nullptr || window == nullptr || !windows->GetWorkArea(window, area)) {
        return false;
    }
    return CenterWindowInRect(window, area, async, force);
}

bool CenterWindowOver(HWND window, HWND reference, bool async, bool force) {
    platform::IHostWindows* windows = Windows();
    RECT area;
    // Only the reference is checked here. A null window is refused in CenterWindowInRect.
    if (windows == nullptr || reference == nullptr || !windows->GetWindowRect(reference, area)) {
        return false;
    }
    return CenterWindowInRect(window, area, async, force);
}

bool SetParentIfDifferent(HWND window, HWND parent) {
    platform::IHostWindows* windows = Windows();
    if (windows == nullptr || window == nullptr) {
        return false;
    }
    // When the parent already matches, SetParent is not called. A null parent is compared and set
    // like any other.
    return windows->GetParent(window) == parent || windows->SetParent(window, parent);
}

void MinimizeAndHide(HWND window) {
    if (platform::IHostWindows* windows = Windows(); windows != nullptr && window != nullptr) {
        // The window is minimised first and then hidden; neither step's result is checked.
        windows->ShowWindow(window, platform::SW_MINIMIZE);
        windows->ShowWindow(window, platform::SW_HIDE);
    }
}

std::wstring GetWindowTextTimeout(HWND window, uint32_t timeoutMs) {
    (void)timeoutMs;
    return GetWindowTitle(window);
}

std::wstring GetWindowTitle(HWND window) {
    platform::IHostWindows* windows = Windows();
    return windows == nullptr || window == nullptr ? std::wstring()
                                                   : windows->GetWindowText(window);
}

std::string GetWindowTitleA(HWND window) {
    return platform::WideToUtf8(GetWindowTitle(window));
}

std::wstring GetClassNameText(HWND window) {
    platform::IHostWindows* windows = Windows();
    return windows == nullptr || window == nullptr ? std::wstring() : windows->GetClassName(window);
}

std::string GetClassNameTextA(HWND window) {
    return platform::WideToUtf8(GetClassNameText(window));
}

bool ReleaseSemaphoreRetry(sem_t* semaphore, long releaseCount, long* previousCount) {
    if (semaphore == nullptr || releaseCount <= 0) {
        return false;
    }
    int value = 0;
    if (::sem_getvalue(semaphore, &value) != 0) {
        return false;
    }
    if (previousCount != nullptr) {
        *previousCount = value;
    }
    // The previous count is read once, before any post. A failure other than EOVERFLOW returns
    // false, and posts made before it are not undone. An EOVERFLOW retry has no time limit, so it
    // waits until the count drops.
    for (long posted = 0; posted < releaseCount;) {
        if (::sem_post(semaphore) == 0) {
            ++posted;
        } else if (errno == EOVERFLOW) {
            std::this_thread::sleep_for(kSemaphorePause);
        } else {
            return false;
        }
    }
    return true;
}

bool IsInternetConnected(uint32_t* flags) {
    bool connected = false;
    ifaddrs* list = nullptr;
    // When getifaddrs fails, the result is offline and there is no list to free. Only local
    // interfaces are tested, never whether any remote host can be reached.
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0 ||
                (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_RUNNING) == 0) {
                continue;
            }
            const int family = entry->ifa_addr->sa_family;
            // An interface with another address family, such as a link-layer entry, does not
            // count.
            if (family == AF_INET || family == AF_INET6) {
                connected = true;
                break;
            }
        }
        ::freeifaddrs(list);
    }
    if (flags != nullptr) {
        *flags = connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE;
    }
    return connected;
}

bool IsWow64() {
    return false;
}

}  // namespace ShareCode
