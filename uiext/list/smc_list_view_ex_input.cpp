// Input of the multi-selection list view: mouse gestures (box selection
// with automatic scrolling, Ctrl and Shift selection, dragging rows), the
// keyboard, focus loss, and the painting of the box and the drop line.

#include <algorithm>

#include "uiext/list/smc_list_view_ex.h"

namespace kit {

namespace {

// Only the three button presses count here; double-clicks and releases are not presses.
bool IsPress(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
}

}  // namespace

// --- mouse ---

LRESULT SMCListViewEx::OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Without an adapter there are no rows, so the message goes on to the default handling.
    if (!GetAdapter()) {
        SetMsgHandled(FALSE);
        return 0;
    }
    // Holds a reference for the whole dispatch, because selection callbacks and row panels run
    // from here and may release the view.
    SAutoRefPtr<SMCListViewEx> keep(this);
    const CPoint pt = CPoint::FromLParam(lParam);
    // Records the pointer, so ExtendBoxToPointer can later extend the box from the last position
    // without a mouse message of its own.
    m_rows.NotePointer(pt);
    if (IsPress(msg) && IsFocusable()) SetFocus();

    // Only moves with the left button held feed box selection and row dragging.
    if (msg == WM_MOUSEMOVE && (wParam & MK_LBUTTON)) OnLeftMove(pt);
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
        // The gesture runs until the release, wherever the pointer goes.
        m_buttonDown = true;
        SetCapture();
        if (msg == WM_LBUTTONDOWN) {
            // A Shift or Ctrl press is consumed here, wherever it lands: the row panel never sees
            // it and the hover panel is not updated.
            if (OnModifiedPress(wParam, pt)) return 0;
            // Only a left press with no key and no other button starts a box or a drag; Shift and
            // Ctrl together fall through both branches.
            if (wParam == MK_LBUTTON) OnPlainPress(pt);
        }
    }
    // The selection calls above can drop the adapter, so it is checked again before the rows are
    // touched.
    if (!GetAdapter()) return 0;

    m_rows.SetHoverPanel(m_rows.PanelAt(pt), wParam, pt);
    // A window inside a row that holds the mouse gets it wherever it goes.
    SItemPanel* target = m_rows.PointerPanel();
    // While rows are being dragged, the panel holding the mouse gets nothing, so the row's own
    // controls do not act on the drag.
    if (target && !m_dragging) {
        m_rows.SendMouse(target, msg, wParam, pt);
    } else if (!m_rows.GetHoverPanel() && IsPress(msg)) {
        // A press on no row clears the selection; the hover panel was just set from what lies
        // under the pointer.
        SetSel(-1, TRUE);
    }
    // The release is handled after the panel got its WM_LBUTTONUP, so a capturing panel sees the
    // release before capture is dropped.
    if (msg == WM_LBUTTONUP) OnLeftUp(wParam, pt);
    return 0;
}

bool SMCListViewEx::OnModifiedPress(WPARAM keys, const CPoint& pt) {
    // Strips the left button so that the check needs an exact key: Shift alone or Ctrl alone.
    const WPARAM modifiers = keys & ~static_cast<WPARAM>(MK_LBUTTON);
    if (modifiers != MK_SHIFT && modifiers != MK_CONTROL) return false;
    const int row = HitTest(pt);
    // A modified press off the rows changes nothing but is still consumed.
    if (row < 0) {
        // Not a press a drag may follow.
        m_pressTime = 0;
        return true;
    }
    // Starts the clock that lets a drag begin once the button has been held past kDragDelayMs.
    m_pressTime = Now();
    m_dragMoved = false;
    m_dropAbove = false;
    IMcAdapterEx* adapter = GetAdapter();
    // Shift extends the selection from the last selected row to this one; Ctrl flips only this row
    // and mirrors the result onto the row panel's check state.
    if (modifiers == MK_SHIFT) {
        adapter->SelectRangeFromLast(row);
    } else {
        adapter->ToggleSelect(row);
        if (SItemPanel* panel = GetItemPanel(row)) {
            if (adapter->IsSelected(row)) {
                panel->ModifyState(WndState_Check, 0, TRUE);
            } else {
                panel->ModifyState(0, WndState_Check, TRUE);
            }
        }
    }
    // Checked again because the selection calls may have released the adapter; the commit is
    // reported once per press.
    if (GetAdapter()) GetAdapter()->OnSelectionCommitted();
    return true;
}

void SMCListViewEx::OnPlainPress(const CPoint& pt) {
    const int row = HitTest(pt);
    m_dragging = false;
    m_dragMoved = false;
    m_dropAbove = false;
    // A press on a row that is already selected, with swapping on, keeps the selection so that all
    // of it can be dragged.
    if (row >= 0 && m_canSwapItem && GetAdapter()->IsSelected(row)) {
        // A drag may follow.
        m_pressTime = Now();
        return;
    }
    // A press time left from an earlier Shift or Ctrl press must not turn
    // this box selection into a drop.
    m_pressTime = 0;
    if (row >= 0) {
        // A press on an unselected row clears the selection first; the adapter then anchors at
        // this row.
        SetSel(-1, TRUE);
        if (!GetAdapter()) return;
    }
    m_boxStart = m_boxCur = pt;
    m_boxSelecting = true;
    // The row is -1 for a press off the rows and is passed on unchanged.
    GetAdapter()->SetAnchorAndSelect(row);
}

void SMCListViewEx::OnLeftMove(const CPoint& pt) {
    // A drag begins only after the button has been held longer than kDragDelayMs; before that, a
    // press on a selected row does nothing on moves.
    if (m_pressTime != 0 && m_canSwapItem && Now() - m_pressTime > kDragDelayMs) {
        m_dragging = true;
    }
    if (m_boxSelecting) {
        // Both the old box and the new one are repainted, so the area the box shrank from is
        // cleared.
        InvalidateBox();
        m_boxCur = pt;
        InvalidateBox();
        // The scroll flags are cleared on each move and set again only while the pointer is off
        // the rows.
        m_scrollLeft = m_scrollRight = m_scrollUp = m_scrollDown = false;
        const int row = HitTest(pt);
        if (row >= 0) {
            GetAdapter()->ExtendSelectionTo(row);
        } else {
            // Beside the rows: the row at the box's own column.
            const int beside = HitTest(CPoint(m_boxStart.x, pt.y));
            if (beside >= 0) GetAdapter()->ExtendSelectionTo(beside);
            const CRect list = GetListRect();
            // The flags record which side of the list the pointer has left; OnTimer reads only the
            // vertical pair.
            m_scrollLeft = pt.x < list.left;
            m_scrollRight = pt.x >= list.right;
            m_scrollUp = pt.y < list.top;
            m_scrollDown = pt.y >= list.bottom;
        }
        // The 10 ms timer starts once per box; if SetTimer fails, m_autoScrolling stays false and
        // the next move tries again.
        if (!m_autoScrolling) {
            m_autoScrolling = SetTimer(TIMER_AUTOSCROLL, 10) != FALSE;
        }
        return;
    }
    if (!m_dragging) return;
    m_dragMoved = true;
    const int row = HitTest(pt);
    if (row < 0) return;
    const CRect rc = RowRect(row);
    // The upper half of the row drops above it: with rc.top 100 and a height of 30, y below 115
    // sets m_dropAbove.
    m_dropAbove = pt.y < rc.top + rc.Height() / 2;
    CRect dirty = rc;
    // The repaint reaches past both row edges by the drop line's height, at least one pixel, so a
    // line on either edge is redrawn.
    dirty.InflateRect(0, std::max(1, m_dropLineHeight));
    InvalidateRect(dirty);
    // A target row touching the bottom or top edge scrolls the list one line per move, so dragging
    // there walks through the list.
    if (rc.bottom >= GetClientRect().bottom) {
        OnScroll(TRUE, SB_LINEDOWN, 0);
    } else if (rc.top <= GetListRect().top) {
        OnScroll(TRUE, SB_LINEUP, 0);
    }
}

void SMCListViewEx::OnLeftUp(WPARAM keys, const CPoint& pt) {
    m_buttonDown = false;
    if (!(keys & (MK_SHIFT | MK_CONTROL))) m_pressTime = 0;
    if (m_dragging) {
        m_dragging = false;
        const int row = HitTest(pt);
        if (!m_dragMoved && row >= 0) {
            // No move: the press acts as an ordinary click on the row.
            if (SItemPanel* panel = GetItemPanel(row)) {
                // Held across both sends, because the synthetic click may remove the row's panel.
                SAutoRefPtr<SItemPanel> keepPanel(panel);
                m_rows.SendMouse(panel, WM_LBUTTONDOWN, MK_LBUTTON, pt);
                m_rows.SendMouse(panel, WM_LBUTTONUP, 0, pt);
            }
        }
        // Drop index: row 4 with m_dropAbove gives 4, without it 5; a release off the rows gives
        // -1. It is passed on even when nothing moved.
        const int target = row < 0 ? -1 : (m_dropAbove ? row : row + 1);
        if (GetAdapter()) GetAdapter()->DropSelectionAt(target);
        Invalidate();
    }
    if (m_boxSelecting) EndBoxSelection();
    if (SItemPanel* hover = m_rows.GetHoverPanel()) hover->Invalidate();
    // Row capture and window capture are both released on every left release, ending the gesture
    // begun with SetCapture.
    m_rows.DropCapture();
    ReleaseCapture();
}

void SMCListViewEx::EndBoxSelection() {
    m_boxSelecting = false;
    // Clearing m_autoScrolling lets the next box start its timer again.
    m_autoScrolling = false;
    m_scrollLeft = m_scrollRight = m_scrollUp = m_scrollDown = false;
    KillTimer(TIMER_AUTOSCROLL);
    InvalidateBox();
    if (GetAdapter()) GetAdapter()->OnSelectionCommitted();
}

CRect SMCListViewEx::GetBoxRect() const {
    // Normalised so the box can be dragged in any direction: a start of (50,80) and a current
    // point of (20,30) give (20,30)-(50,80).
    return CRect(std::min(m_boxStart.x, m_boxCur.x), std::min(m_boxStart.y, m_boxCur.y),
                 std::max(m_boxStart.x, m_boxCur.x), std::max(m_boxStart.y, m_boxCur.y));
}

void SMCListViewEx::InvalidateBox() {
    CRect box = GetBoxRect();
    box.InflateRect(1, 1);
    InvalidateRect(box);
}

void SMCListViewEx::ExtendBoxToPointer(bool scrolled) {
    IMcAdapterEx* adapter = GetAdapter();
    if (!adapter) return;
    // Works from the last pointer recorded by OnMouseEvent, so it can run after a scroll with no
    // mouse message.
    const CPoint pt = m_rows.LastPointer();
    const int row = HitTest(pt);
    const int first = m_rows.FirstVisibleRow();
    const int last = m_rows.LastVisibleRow();
    if (row >= 0) {
        adapter->ExtendSelectionTo(row);
    } else if (pt.y < GetListRect().top) {
        if (first >= 0) adapter->ExtendSelectionTo(first);
    } else if (last >= 0) {
        // A box that started below the rows and rests there selects
        // nothing until it reaches a row.
        const std::vector<int>& selection = adapter->GetSelection();
        // A selection whose first entry is -1 is taken as a box begun off the rows; scrolled lets
        // such a box reach the last row anyway.
        const bool startedBelow = !selection.empty() && selection.front() == -1;
        if (scrolled || !startedBelow) adapter->ExtendSelectionTo(last);
    }
}

void SMCListViewEx::OnTimer(UINT_PTR id) {
    // Other timers go on to the default handling.
    if (id != TIMER_AUTOSCROLL) {
        SetMsgHandled(FALSE);
        return;
    }
    // Each tick scrolls one line in the vertical direction that the last move set.
    if (m_scrollDown) OnScroll(TRUE, SB_LINEDOWN, 0);
    if (m_scrollUp) OnScroll(TRUE, SB_LINEUP, 0);
}

void SMCListViewEx::OnSetFocus(SWND oldFocus) {
    SPanel::OnSetFocus(oldFocus);
    // Only by the keyboard: a press gives the focus with a row of its own,
    // or starts a box on empty space that must not select anything first.
    const ISwndContainer* container = GetContainer();
    if (!container || !container->IsFocusCueShown() || !GetAdapter() ||
        GetAdapter()->GetItemCount() <= 0) {
        return;
    }
    // Held because SetSel fires selection handlers.
    SAutoRefPtr<SMCListViewEx> keep(this);
    // The ring lands on a row the user can see.
    if (GetSel() < 0) SetSel(0, TRUE);
    if (GetSel() >= 0) EnsureVisible(GetSel());
}

void SMCListViewEx::OnKillFocus(SWND newFocus) {
    SPanel::OnKillFocus(newFocus);
    // Losing focus ends every gesture: a drag is abandoned without a drop, and a box ends and
    // commits its selection.
    m_buttonDown = false;
    m_dragging = false;
    if (m_boxSelecting) EndBoxSelection();
    m_rows.DropCapture();
    ReleaseCapture();
}

void SMCListViewEx::OnMouseLeave() {
    m_rows.PointerLeft(true);
    SPanel::OnMouseLeave();
}

LRESULT SMCListViewEx::OnNcMouseMoveMsg(UINT, WPARAM, LPARAM) {
    m_rows.PointerLeft(false);
    // The non-client move still goes on to the default handling.
    SetMsgHandled(FALSE);
    return 0;
}

BOOL SMCListViewEx::OnMouseWheel(UINT flags, short delta, CPoint pt) {
    // The current row's panel is offered the wheel first.
    if (SItemPanel* panel = GetItemPanel(GetSel())) {
        BOOL handled = FALSE;
        const LRESULT result =
            m_rows.SendMouse(panel, WM_MOUSEWHEEL, MAKEWPARAM(flags, delta), pt, &handled);
        // If the panel leaves the wheel unhandled, the view scrolls.
        if (handled) return static_cast<BOOL>(result);
    }
    return SPanel::OnMouseWheel(flags, delta, pt);
}

BOOL SMCListViewEx::OnUpdateCursor(const CPoint& pt) {
    // The row under the pointer decides first; the view's own cursor is used only if the row
    // declines. UpdateToolTip works the same way.
    return m_rows.UpdateCursor(pt) || SPanel::OnUpdateCursor(pt);
}

BOOL SMCListViewEx::UpdateToolTip(const CPoint& pt, SwndToolTipInfo& info) {
    return m_rows.UpdateToolTip(pt, info) || SPanel::UpdateToolTip(pt, info);
}

// --- keyboard ---

void SMCListViewEx::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (!GetAdapter()) {
        SetMsgHandled(FALSE);
        return;
    }
    SAutoRefPtr<SMCListViewEx> keep(this);
    // With m_wantTab, the current row's panel sees every key first, Tab included, because
    // OnGetDlgCode then asks for all keys.
    if (m_wantTab) {
        BOOL handled = FALSE;
        m_rows.KeyToCurrent(WM_KEYDOWN, key, MAKELPARAM(repeat, flags), handled);
        if (handled) return;
    }
    switch (key) {
        case VK_ESCAPE:
            // The host window's (its dialog's Esc).
            SetMsgHandled(FALSE);
            return;
        case VK_RETURN:
            // The row's when its owner takes it, else the dialog's Enter.
            if (!m_wantTab && FireRowKey(key)) return;
            SetMsgHandled(FALSE);
            return;
        default:
            break;
    }
    if (m_rows.NavigateByKey(key, false)) return;
    // With m_wantTab, the panel already had the key, so an unhandled key goes to the host;
    // otherwise the row's owner gets it as EventMcRowKey, then the current panel.
    if (m_wantTab) {
        SetMsgHandled(FALSE);
    } else if (!FireRowKey(key)) {
        OnKeyToPanel(WM_KEYDOWN, key, MAKELPARAM(repeat, flags));
    }
}

bool SMCListViewEx::FireRowKey(UINT key) {
    IMcAdapterEx* adapter = GetAdapter();
    const int sel = GetSel();
    // No event is fired without a current row in range: a sel of -1, or an index at or past the
    // count, returns false.
    if (!adapter || sel < 0 || sel >= adapter->GetItemCount()) return false;
    EventMcRowKey evt(this);
    evt.iItem = sel;
    evt.vk = key;
    FireEvent(evt);
    // Counts as handled only when a listener set bHandled.
    return evt.bHandled != FALSE;
}

CRect SMCListViewEx::GetFocusRect() const {
    const SItemPanel* panel = GetItemPanel(GetSel());
    // With no panel for the current row, the ring circles the whole view.
    if (!panel) return GetWindowRect();
    // Inside the row by the ring's gap, so the ring lies on the row's edge.
    CRect row = panel->GetWindowRect() & GetListRect();
    const int gap = FocusRingGap(GetScale());
    row.DeflateRect(gap, gap);
    return row.IsRectEmpty() ? GetWindowRect() : row;
}

LRESULT SMCListViewEx::OnKeyToPanel(UINT msg, WPARAM wParam, LPARAM lParam) {
    BOOL handled = FALSE;
    const LRESULT result = m_rows.KeyToCurrent(msg, wParam, lParam, handled);
    if (!handled) SetMsgHandled(FALSE);
    return result;
}

UINT SMCListViewEx::OnGetDlgCode() const {
    // DLGC_WANTALLKEYS takes Tab and Enter away from the dialog; otherwise only the arrows come
    // here.
    return m_wantTab ? DLGC_WANTALLKEYS : DLGC_WANTARROWS;
}

// --- box and drop line ---

void SMCListViewEx::PaintBox(IRenderTarget* rt) {
    const CRect box = GetBoxRect();
    const CRect client = GetClientRect();
    const CRect list = GetListRect();
    // Edges outside the view are not drawn along the view's border.
    const bool top = box.top >= list.top;
    const bool left = box.left >= client.left;
    const bool right = box.right <= client.right;
    const bool bottom = box.bottom <= client.bottom;
    // Only the part inside the list area is filled.
    const CRect rc = box & list;
    if (rc.IsRectEmpty()) return;
    COLORREF fill = m_colorDropBk;
    if (m_dropBkAlpha != 255) {
        // Scales the colour's top byte by m_dropBkAlpha/256: a byte of 200 with an alpha of 128
        // gives 100. At 255 the colour is used unchanged.
        const COLORREF alpha = ((m_colorDropBk >> 24) * static_cast<COLORREF>(m_dropBkAlpha)) >> 8;
        fill = (m_colorDropBk & 0x00FFFFFF) | (alpha << 24);
    }
    rt->FillSolidRect(rc, fill);
    // The border uses the colour with its own alpha, not the scaled one.
    const COLORREF pen = m_colorDropBk;
    if (top) rt->DrawLine(CPoint(rc.left, rc.top), CPoint(rc.right, rc.top), pen);
    if (bottom) {
        // The bottom and right lines sit one pixel inside, since rc.bottom and rc.right lie just
        // outside the rectangle.
        rt->DrawLine(CPoint(rc.left + 1, rc.bottom - 1), CPoint(rc.right - 1, rc.bottom - 1), pen);
    }
    if (left) rt->DrawLine(CPoint(rc.left, rc.top), CPoint(rc.left, rc.bottom), pen);
    if (right) {
        rt->DrawLine(CPoint(rc.right - 1, rc.top + 1), CPoint(rc.right - 1, rc.bottom - 1), pen);
    }
}

void SMCListViewEx::PaintDropLine(IRenderTarget* rt) {
    const CRect row = m_rows.GetHoverPanel()->GetWindowRect();
    // A negative height draws nothing; with a row top of 100 and a height of 2, the upper band
    // covers y 100 to 102, inside the row.
    const int height = std::max(0, m_dropLineHeight);
    CRect band = m_dropAbove ? CRect(row.left, row.top, row.right, row.top + height)
                             : CRect(row.left, row.bottom - height, row.right, row.bottom);
    // Clipped to the client area, so a partly scrolled-out row draws only its visible part.
    band = band & GetClientRect();
    if (!band.IsRectEmpty()) rt->FillSolidRect(band, m_colorSwapLine);
}

}  // namespace kit
