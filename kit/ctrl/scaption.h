#pragma once

// SCaption ("caption"): a window's title bar. A left press on its own area
// (not on a child such as a close button) lets the user drag the host
// window: it sends the host WM_SYSCOMMAND SC_MOVE|HTCAPTION (0xF012), and
// the host's backend moves the window with the pointer. A double-click
// maximises a resizable host (host attribute "resizable"), or restores it
// when it is maximised. A maximised host is not dragged.
//
// The mouse handling is in the virtual OnLButtonDown/OnLButtonDbClk of
// SWindow, reached when a derived class's message map leaves
// WM_LBUTTONDOWN/WM_LBUTTONDBLCLK unhandled.

#include "kit/wnd/swindow.h"

namespace kit {

inline constexpr WPARAM SC_DRAGMOVE = SC_MOVE | HTCAPTION;

class SCaption : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"caption")

public:
    SCaption();

protected:
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnLButtonDbClk(UINT flags, CPoint pt) override;
};

}  // namespace kit
