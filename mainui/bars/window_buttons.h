#pragma once

// The caption's window buttons, as the main window's event map runs them:
// "btn_min", "btn_max" and "btn_restore" change the host's size state
// (through WM_SYSCOMMAND, as the window system's own buttons would), and
// after each WM_SIZE the caption shows "btn_restore" in place of "btn_max"
// while the host is maximised. "btn_close" is the main window's close path.
//
//   EVENT_NAME_COMMAND(L"btn_max", [this] { RunSizeButton(*this, L"btn_max"); })
//   void OnSize(UINT kind, CSize) { SyncSizeButtons(captionPart, kind); }

#include <string>

#include "kit/core/winshim.h"

namespace kit {
class SHostWnd;
class SWindow;
}  // namespace kit

namespace mainui {

// True when `name` is one of the three size buttons (and the host was told).
bool RunSizeButton(kit::SHostWnd& host, const std::wstring& name);

// `sizeKind` is WM_SIZE's wParam: SIZE_MAXIMIZED shows "btn_restore" and
// hides "btn_max" inside `scope`, SIZE_RESTORED the reverse; a minimised
// window keeps what it showed.
void SyncSizeButtons(kit::SWindow* scope, kit::WPARAM sizeKind);

}  // namespace mainui
