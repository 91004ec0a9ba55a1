#pragma once

// What the caption and bottom bars send to the main window, and the few
// values they show. The command ids reach the main window as WM_COMMAND
// (wParam = id, lParam 0): the caption's menu posts them, the bottom bar's
// update button posts kBarCmdCheckUpdate. The main window offers every
// WM_COMMAND with lParam 0 to its parts first and then handles it itself;
// the caption takes 1, 2, 3, 4 and 6 and leaves 7 to the main window.

#include <cstdint>

#include "kit/core/winshim.h"

namespace mainui {

inline constexpr kit::UINT kBarCmdHelp = 1;             // the guide in the browser
inline constexpr kit::UINT kBarCmdCustomerService = 2;  // full menu only
inline constexpr kit::UINT kBarCmdCommunity = 3;        // full menu only
inline constexpr kit::UINT kBarCmdCheckUpdate = 4;      // menu and update button
inline constexpr kit::UINT kBarCmdAbout = 6;            // full menu only
inline constexpr kit::UINT kBarCmdPreferences = 7;      // the main window's

// Messages the caption handles (the account service posts 31024, 31025 and
// 31028 to the main window; the image window posts 11025).
inline constexpr kit::UINT WM_USER_SYNC_NOTICE = 1143;
inline constexpr kit::UINT WM_STARTUP_DONE = 1154;
inline constexpr kit::UINT WM_USER_STATE_CHANGED = 31024;  // wParam 1: logged in; lParam: error
inline constexpr kit::UINT WM_OPEN_CUSTOMER_SERVICE = 31025;
inline constexpr kit::UINT WM_ACCOUNT_ERROR = 31028;  // lParam: error code

// Copy-data records (base/system/copy_data.h) the bars take: a script for
// the open login page, a script for the advertisement page.
inline constexpr int32_t kCopyDataLoginScript = 20000;
inline constexpr int32_t kCopyDataAdScript = 20002;

// The product's name: the caption's title and the main window's title.
inline constexpr wchar_t kProductTitle[] = L"Fernhollow Video Compressor";
// The version the bottom bar shows, and its code that the service's latest
// version code is compared with, as numbers.
inline constexpr wchar_t kProductVersionText[] = L"2.6.7";
inline constexpr wchar_t kProductVersionCode[] = L"267";

}  // namespace mainui
