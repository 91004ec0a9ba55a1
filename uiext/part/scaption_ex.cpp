/*
 * Handles the caption's left-button and move messages according to its mode: mode 1 passes them to
 * the base caption, mode 0 drags the control itself within its parent, and any other mode swallows
 * them.
 */
#include "uiext/part/scaption_ex.h"

namespace kit {

SCaptionEx::SCaptionEx() = default;

LRESULT SCaptionEx::OnMouseMessage(UINT msg, WPARAM, LPARAM lParam) {
    if (m_mode == 1) {
        SetMsgHandled(FALSE);
        return 0;
    }
    if (m_mode != 0) return 0;
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (msg) {
        case WM_LBUTTONDOWN:
            m_dragging = true;
            m_lastPoint = pt;
            // The moves keep coming while the pointer leaves the control.
            SetCapture();
            break;
        case WM_MOUSEMOVE:
            if (m_dragging && pt != m_lastPoint) {
                CRect rc = GetWindowRect();
                // The control moves by the pointer's step since the last message: going from
                // (10,10) to (13,8) shifts it 3 right and 2 up.
                rc.OffsetRect(pt.x - m_lastPoint.x, pt.y - m_lastPoint.y);
                m_lastPoint = pt;
                Move(rc);
                if (SWindow* parent = GetParent()) parent->Invalidate();
            }
            break;
        case WM_LBUTTONUP:
            if (m_dragging) {
                m_dragging = false;
                ReleaseCapture();
            }
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace kit
