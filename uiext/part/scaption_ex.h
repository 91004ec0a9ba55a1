#pragma once

// SCaptionEx ("captionex"): the kit's caption with a mode for its four
// mouse messages (left press, double-click, move, release):
//   1 (the default) leaves them to the kit's caption, which drags the host
//     window and maximises or restores it on a double-click;
//   0 lets the user drag the control itself inside its host;
//   any other value swallows them.

#include "kit/ctrl/scaption.h"

namespace kit {

class SCaptionEx : public SCaption {
    SOUI_CLASS_NAME(SCaption, L"captionex")

public:
    SCaptionEx();

    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }

    // clang-format off
    SOUI_MSG_MAP_BEGIN()
        MESSAGE_HANDLER_EX(WM_LBUTTONDOWN, OnMouseMessage)
        MESSAGE_HANDLER_EX(WM_LBUTTONDBLCLK, OnMouseMessage)
        MESSAGE_HANDLER_EX(WM_MOUSEMOVE, OnMouseMessage)
        MESSAGE_HANDLER_EX(WM_LBUTTONUP, OnMouseMessage)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    LRESULT OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    int m_mode = 1;
    bool m_dragging = false;
    CPoint m_lastPoint;
};

}  // namespace kit
