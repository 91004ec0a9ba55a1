#pragma once

// Flags of the kit menus, with their Windows numbers: item flags (MF_*) for
// InsertMenu, DeleteMenu, CheckMenuItem and EnableMenuItem, and tracking
// flags (TPM_*) for TrackPopupMenu.

#include "kit/core/winshim.h"

namespace kit {

// How an item is named: by its command id (searched in sub-menus too) or by
// its position in this menu.
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
// What an inserted item is.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_POPUP = 0x0010;
// Its state.
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
// A checked radio item shows a dot instead of a check mark.
inline constexpr UINT MFT_RADIOCHECK = 0x0200;

// Where the menu goes relative to the point.
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
// Which buttons choose items (the right one always does here).
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
// No WM_COMMAND to the owner.
inline constexpr UINT TPM_NONOTIFY = 0x0080;
// Return the chosen id instead of sending it.
inline constexpr UINT TPM_RETURNCMD = 0x0100;

}  // namespace kit
