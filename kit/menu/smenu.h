#pragma once

// The classic kit menu: the same menus as SMenuEx (resources with a "menu"
// root and "item"/"sep" children load as well as "menuRoot" ones), with the
// classic tracking call that also takes an exclusion rectangle, which is
// not used.

#include "kit/menu/smenu_ex.h"

namespace kit {

class SMenu : public SMenuEx {
public:
    using SMenuEx::TrackPopupMenu;
    UINT TrackPopupMenu(UINT flags, int x, int y, HWND owner, const RECT* /*exclude*/, int scale) {
        return SMenuEx::TrackPopupMenu(flags, x, y, owner, scale);
    }
};

}  // namespace kit
