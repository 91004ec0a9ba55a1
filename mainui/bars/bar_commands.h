#pragma once

// What the caption and bottom bars send to the main window, and the few
// values they show. The command ids reach the main window as WM_COMMAND
// (wParam = id, lParam 0): the caption's menu posts them, the bottom bar's
// update button posts kBarCmdCheckUpdate. The main window offers every
// WM_COMMAND with lParam 0 to its parts first and then handles it itself;
// the caption takes 1, 2, 3, 4 and 6 and leaves 7 to the main window.

#include "kit/core/winshim.h"

namespace mainui {

inline constexpr kit::UINT kBarCmdHelp = 1;             // the guide in the browser
inline constexpr kit::UINT kBarCmdCustomerService = 2;  // full menu only
inline constexpr kit::UINT kBarCmdCommunity = 3;        // full menu only
inline constexpr kit::UINT kBarCmdCheckUpdate = 4;      // menu and update button
inline constexpr kit::UINT kBarCmdAbout = 6;            // full menu only
inline constexpr kit::UINT kBarCmdPreferences = 7;      // the main window's

// The product's name: the caption's title and the main window's title.
inline constexpr wchar_t kProductTitle[] = L"Fernhollow Video Compressor";
// The version the bottom bar shows, and its code that the service's latest
// version code is compared with, as numbers.
inline constexpr wchar_t kProductVersionText[] = L"2.6.7";
inline constexpr wchar_t kProductVersionCode[] = L"267";

}  // namespace mainui
