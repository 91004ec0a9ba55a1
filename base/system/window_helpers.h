#pragma once

// Raising, finding, centring and reading the program's top-level windows, and
// three system queries. The window calls go through the host windows that the
// UI kit installs (platform/host_windows.h) and run on the UI thread; without
// them they fail.

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/host_windows.h"

namespace ShareCode {

using platform::HWND;
using platform::RECT;

// Shows the window, restores it when it is minimised (WM_SYSCOMMAND /
// SC_RESTORE, then normal size) and makes it the foreground window.
bool ForceForegroundWindow(HWND window);
// ForceForegroundWindow, then the window goes behind `insertAfter` (null: the
// top) without moving or sizing; the result is that last step's.
bool RaiseWindow(HWND window, HWND insertAfter = platform::HWND_TOP);
// Restores, shows and raises the window, then waits until it is the foreground
// window (true), `cancel` reads 1, or `timeoutMs` has passed (false). With a
// time-out of 0: whether it is the foreground window now.
bool BringToFrontAndWait(HWND window, HWND insertAfter, uint32_t timeoutMs,
                         const std::atomic<int>* cancel);

// The first window with the class and title; an empty text matches any.
HWND FindWindowByText(const std::wstring& className, const std::wstring& title);
// Looks again every 100 ms until the window is there or `timeoutMs` has
// passed; a time-out of 0 looks once. Null when none appeared.
HWND FindWindowWait(const std::wstring& className, const std::wstring& title, uint32_t timeoutMs);
// FindWindowWait, then ForceForegroundWindow; false when none appeared.
bool FindAndActivateWindow(const std::wstring& className, const std::wstring& title,
                           uint32_t timeoutMs);

// Centres the window in the rectangle (each half an integer division). Without
// `force`, a window already there is left alone and the result is false.
// `async` moves it with SetWindowPos (also to the top), otherwise with
// MoveWindow.
bool CenterWindowInRect(HWND window, const RECT& rect, bool async, bool force);
// In the work area of the screen that shows the window; false when none does.
bool CenterWindowOnMonitor(HWND window, bool async, bool force);
// Over the reference window's rectangle.
bool CenterWindowOver(HWND window, HWND reference, bool async, bool force);

// Sets the parent only when it differs; true when the parent is `parent`
// afterwards.
bool SetParentIfDifferent(HWND window, HWND parent);
void MinimizeAndHide(HWND window);

// The window's text. Windows are all in this process, so there is no hung
// window to wait for and the time-out is not needed.
std::wstring GetWindowTextTimeout(HWND window, uint32_t timeoutMs);
// Empty for a null window; the narrow forms are UTF-8.
std::wstring GetWindowTitle(HWND window);
std::string GetWindowTitleA(HWND window);
std::wstring GetClassNameText(HWND window);
std::string GetClassNameTextA(HWND window);

// Posts the semaphore `releaseCount` times; while it is at its maximum, tries
// again every 20 ms. `previousCount` gets the count before. False for a null
// semaphore or another failure.
bool ReleaseSemaphoreRetry(sem_t* semaphore, long releaseCount, long* previousCount);

constexpr uint32_t INTERNET_CONNECTION_LAN = 0x02;
constexpr uint32_t INTERNET_CONNECTION_OFFLINE = 0x20;
// True when a network interface other than loopback is up with an address;
// `flags` gets INTERNET_CONNECTION_LAN then, INTERNET_CONNECTION_OFFLINE
// otherwise.
bool IsInternetConnected(uint32_t* flags);

// There is no 32-bit emulation layer to run in: always false.
bool IsWow64();

}  // namespace ShareCode
