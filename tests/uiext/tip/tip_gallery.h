#pragma once

// The tip dialog, the owner mask and the tooltip popup in their typical
// states, built on a given host without a modal run, for the tests here and
// for the gallery of the program's windows (which renders them to PNG).

#include <memory>
#include <string>
#include <vector>

#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/tip/dlg_tip_china.h"

namespace tipgallery {

enum class TipState {
    Notice,    // title, one line, OK only
    Question,  // two lines, OK and Cancel
    Centered,  // one line centred, OK and Cancel
    LongText,  // a line wider than the text area: it scrolls
    Empty,     // no line, no button: the close button alone
};

struct TipGalleryItem {
    TipState state;
    const char* name;  // "tip-notice", ...
};
const std::vector<TipGalleryItem>& TipStates();

// Creates the dialog owned by `owner` (null: none), builds it the way its
// modal run does (WM_INITDIALOG) and shows it. Its texts go through the
// application's translator (context "text"), as the program's callers do.
// Null when it cannot be made.
std::unique_ptr<kit::SDlgTipChina> OpenTipDialog(TipState state, kit::HWND owner);

// The mask as a modal run lays it over `owner`, shown; null when it cannot
// be made.
std::unique_ptr<kit::SDlgBaseWnd> OpenMask(kit::HWND owner);

// Shows the tooltip popup of `host` (an SDlgBaseWnd or SDlgBase, so with the
// program's tooltip) with `text` below the client point `at`, without
// waiting for the show delay. False when the host has no such tooltip.
bool ShowTooltip(kit::SHostWnd& host, kit::CPoint at, const std::wstring& text);

}  // namespace tipgallery
