// Input of the multi-selection list view: mouse gestures (box selection
// with automatic scrolling, Ctrl and Shift selection, dragging rows), the
// keyboard, focus loss, and the painting of the box and the drop line.

#include <algorithm>

#include "uiext/list/smc_list_view_ex.h"

namespace kit {

namespace {

bool IsPress(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
}

}  // namespace

// --- mouse ---

LRESULT SMCListViewEx::OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_adapter) {
        SetMsgHandled(FALSE);
        return 0;
    }
    SAutoRefPtr<SMCListViewEx> keep(this);
    const CPoint pt = CPoint::FromLParam(lParam);
    m_lastPt = pt;
    m_pointerInside = true;
    if (IsPress(msg) && IsFocusable()) SetFocus();

    if (msg == WM_MOUSEMOVE && (wParam & MK_LBUTTON)) OnLeftMove(pt);
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
        // The gesture runs until the release, wherever the pointer goes.
        m_buttonDown = true;
        SetCapture();
        if (msg == WM_LBUTTONDOWN) {
            if (OnModifiedPress(wParam, pt)) return 0;
            if (wParam == MK_LBUTTON) OnPlainPress(pt);
        }
    }
    if (!m_adapter) return 0;

    SetHoverPanel(PanelAt(pt), wParam, pt);
    // A window inside a row that holds the mouse gets it wherever it goes.
    SItemPanel* target = m_capturePanel ? m_capturePanel : m_hoverPanel;
    if (target && !m_dragging) {
        SAutoRefPtr<SItemPanel> panel(target);
        panel->DoFrameEvent(msg, wParam, RelativePoint(panel, pt));
    } else if (!m_hoverPanel && IsPress(msg)) {
        SetSel(-1, TRUE);
    }
    if (msg == WM_LBUTTONUP) OnLeftUp(wParam, pt);
    return 0;
}

bool SMCListViewEx::OnModifiedPress(WPARAM keys, const CPoint& pt) {
    const WPARAM modifiers = keys & ~static_cast<WPARAM>(MK_LBUTTON);
    if (modifiers != MK_SHIFT && modifiers != MK_CONTROL) return false;
    const int row = HitTest(pt);
    if (row < 0) {
        // Not a press a drag may follow.
        m_pressTime = 0;
        return true;
    }
    m_pressTime = Now();
    m_dragMoved = false;
    m_dropAbove = false;
    if (modifiers == MK_SHIFT) {
        m_adapter->SelectRangeFromLast(row);
    } else {
        m_adapter->ToggleSelect(row);
        if (SItemPanel* panel = GetItemPanel(row)) {
            if (m_adapter->IsSelected(row)) {
                panel->ModifyState(WndState_Check, 0, TRUE);
            } else {
                panel->ModifyState(0, WndState_Check, TRUE);
            }
        }
    }
    if (m_adapter) m_adapter->OnSelectionCommitted();
    return true;
}

void SMCListViewEx::OnPlainPress(const CPoint& pt) {
    const int row = HitTest(pt);
    m_dragging = false;
    m_dragMoved = false;
    m_dropAbove = false;
    if (row >= 0 && m_canSwapItem && m_adapter->IsSelected(row)) {
        // A drag may follow.
        m_pressTime = Now();
        return;
    }
    // A press time left from an earlier Shift or Ctrl press must not turn
    // this box selection into a drop.
    m_pressTime = 0;
    if (row >= 0) {
        SetSel(-1, TRUE);
        if (!m_adapter) return;
    }
    m_boxStart = m_boxCur = pt;
    m_boxSelecting = true;
    m_adapter->SetAnchorAndSelect(row);
}

void SMCListViewEx::OnLeftMove(const CPoint& pt) {
    if (m_pressTime != 0 && m_canSwapItem && Now() - m_pressTime > kDragDelayMs) {
        m_dragging = true;
    }
    if (m_boxSelecting) {
        InvalidateBox();
        m_boxCur = pt;
        InvalidateBox();
        m_scrollLeft = m_scrollRight = m_scrollUp = m_scrollDown = false;
        const int row = HitTest(pt);
        if (row >= 0) {
            m_adapter->ExtendSelectionTo(row);
        } else {
            // Beside the rows: the row at the box's own column.
            const int beside = HitTest(CPoint(m_boxStart.x, pt.y));
            if (beside >= 0) m_adapter->ExtendSelectionTo(beside);
            const CRect list = GetListRect();
            m_scrollLeft = pt.x < list.left;
            m_scrollRight = pt.x >= list.right;
            m_scrollUp = pt.y < list.top;
            m_scrollDown = pt.y >= list.bottom;
        }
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
    m_dropAbove = pt.y < rc.top + rc.Height() / 2;
    CRect dirty = rc;
    dirty.InflateRect(0, std::max(1, m_dropLineHeight));
    InvalidateRect(dirty);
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
                SAutoRefPtr<SItemPanel> keepPanel(panel);
                panel->DoFrameEvent(WM_LBUTTONDOWN, MK_LBUTTON, RelativePoint(panel, pt));
                panel->DoFrameEvent(WM_LBUTTONUP, 0, RelativePoint(panel, pt));
            }
        }
        const int target = row < 0 ? -1 : (m_dropAbove ? row : row + 1);
        if (m_adapter) m_adapter->DropSelectionAt(target);
        Invalidate();
    }
    if (m_boxSelecting) EndBoxSelection();
    if (m_hoverPanel) m_hoverPanel->Invalidate();
    if (m_capturePanel) {
        m_capturePanel->OnReleaseSwndCapture();
        m_capturePanel = nullptr;
    }
    ReleaseCapture();
}

void SMCListViewEx::EndBoxSelection() {
    m_boxSelecting = false;
    m_autoScrolling = false;
    m_scrollLeft = m_scrollRight = m_scrollUp = m_scrollDown = false;
    KillTimer(TIMER_AUTOSCROLL);
    InvalidateBox();
    if (m_adapter) m_adapter->OnSelectionCommitted();
}

CRect SMCListViewEx::GetBoxRect() const {
    return CRect(std::min(m_boxStart.x, m_boxCur.x), std::min(m_boxStart.y, m_boxCur.y),
                 std::max(m_boxStart.x, m_boxCur.x), std::max(m_boxStart.y, m_boxCur.y));
}

void SMCListViewEx::InvalidateBox() {
    CRect box = GetBoxRect();
    box.InflateRect(1, 1);
    InvalidateRect(box);
}

void SMCListViewEx::ExtendBoxToPointer(bool scrolled) {
    if (!m_adapter) return;
    const CPoint pt = m_lastPt;
    const int row = HitTest(pt);
    if (row >= 0) {
        m_adapter->ExtendSelectionTo(row);
    } else if (pt.y < GetListRect().top) {
        if (FirstVisibleRow() >= 0) m_adapter->ExtendSelectionTo(FirstVisibleRow());
    } else if (LastVisibleRow() >= 0) {
        // A box that started below the rows and rests there selects
        // nothing until it reaches a row.
        const std::vector<int>& selection = m_adapter->GetSelection();
        const bool startedBelow = !selection.empty() && selection.front() == -1;
        if (scrolled || !startedBelow) m_adapter->ExtendSelectionTo(LastVisibleRow());
    }
}

void SMCListViewEx::OnTimer(UINT_PTR id) {
    if (id != TIMER_AUTOSCROLL) {
        SetMsgHandled(FALSE);
        return;
    }
    if (m_scrollDown) OnScroll(TRUE, SB_LINEDOWN, 0);
    if (m_scrollUp) OnScroll(TRUE, SB_LINEUP, 0);
}

void SMCListViewEx::OnKillFocus(SWND newFocus) {
    SPanel::OnKillFocus(newFocus);
    m_buttonDown = false;
    m_dragging = false;
    if (m_boxSelecting) EndBoxSelection();
    if (m_capturePanel) {
        m_capturePanel->OnReleaseSwndCapture();
        m_capturePanel = nullptr;
    }
    ReleaseCapture();
}

void SMCListViewEx::SetHoverPanel(SItemPanel* panel, WPARAM keys, const CPoint& pt) {
    if (panel == m_hoverPanel) return;
    SAutoRefPtr<SItemPanel> old(m_hoverPanel);
    m_hoverPanel = panel;
    m_hoverItem = panel ? static_cast<int>(panel->GetItemIndex()) : -1;
    if (old) {
        old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        old->Invalidate();
    }
    if (panel && panel == m_hoverPanel) {
        panel->DoFrameEvent(WM_MOUSEHOVER, keys, RelativePoint(panel, pt));
        panel->Invalidate();
    }
}

void SMCListViewEx::OnMouseLeave() {
    m_pointerInside = false;
    if (!m_capturePanel) SetHoverPanel(nullptr, 0, CPoint());
    SPanel::OnMouseLeave();
}

LRESULT SMCListViewEx::OnNcMouseMoveMsg(UINT, WPARAM, LPARAM) {
    if (!m_capturePanel) SetHoverPanel(nullptr, 0, CPoint());
    SetMsgHandled(FALSE);
    return 0;
}

BOOL SMCListViewEx::OnMouseWheel(UINT flags, short delta, CPoint pt) {
    if (SItemPanel* panel = GetItemPanel(m_iSelItem)) {
        SAutoRefPtr<SItemPanel> keep(panel);
        BOOL handled = FALSE;
        const LRESULT result = panel->DoFrameEvent(WM_MOUSEWHEEL, MAKEWPARAM(flags, delta),
                                                   RelativePoint(panel, pt), &handled);
        if (handled) return static_cast<BOOL>(result);
    }
    return SPanel::OnMouseWheel(flags, delta, pt);
}

bool SMCListViewEx::OnItemClick(EventArgs* evt) {
    SObject* sender = evt->Sender();
    if (!sender || !sender->IsClass(SItemPanel::GetClassName())) return false;
    const int iItem = static_cast<int>(static_cast<SItemPanel*>(sender)->GetItemIndex());
    if (iItem >= 0 && iItem != m_iSelItem) SetSel(iItem, TRUE);
    return true;
}

BOOL SMCListViewEx::OnUpdateCursor(const CPoint& pt) {
    SItemPanel* panel = m_capturePanel ? m_capturePanel : m_hoverPanel;
    if (panel && panel->DoUpdateCursor(pt)) return TRUE;
    return SPanel::OnUpdateCursor(pt);
}

BOOL SMCListViewEx::UpdateToolTip(const CPoint& pt, SwndToolTipInfo& info) {
    SItemPanel* panel = m_capturePanel ? m_capturePanel : m_hoverPanel;
    if (panel && panel->DoUpdateToolTip(pt, info)) return TRUE;
    return SPanel::UpdateToolTip(pt, info);
}

// --- keyboard ---

void SMCListViewEx::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (!m_adapter) {
        SetMsgHandled(FALSE);
        return;
    }
    SAutoRefPtr<SMCListViewEx> keep(this);
    if (m_wantTab) {
        if (SItemPanel* panel = GetItemPanel(m_iSelItem)) {
            SAutoRefPtr<SItemPanel> keepPanel(panel);
            BOOL handled = FALSE;
            panel->DoFrameEvent(WM_KEYDOWN, key, MAKELPARAM(repeat, flags), &handled);
            if (handled) return;
        }
    }
    const int count = m_adapter->GetItemCount();
    int next = -1;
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
        case VK_DOWN:
            if (m_iSelItem + 1 < count) next = m_iSelItem + 1;
            break;
        case VK_UP:
            if (m_iSelItem > 0) next = m_iSelItem - 1;
            break;
        case VK_PRIOR:
            OnScroll(TRUE, SB_PAGEUP, 0);
            next = FirstVisibleRow();
            break;
        case VK_HOME:
            OnScroll(TRUE, SB_TOP, 0);
            next = FirstVisibleRow();
            break;
        case VK_NEXT:
            OnScroll(TRUE, SB_PAGEDOWN, 0);
            next = LastVisibleRow();
            break;
        case VK_END:
            OnScroll(TRUE, SB_BOTTOM, 0);
            next = LastVisibleRow();
            break;
        default:
            if (m_wantTab) {
                SetMsgHandled(FALSE);
            } else if (!FireRowKey(key)) {
                OnKeyToPanel(WM_KEYDOWN, key, MAKELPARAM(repeat, flags));
            }
            return;
    }
    if (next >= 0) {
        EnsureVisible(next);
        SetSel(next, TRUE);
    }
}

bool SMCListViewEx::FireRowKey(UINT key) {
    if (!m_adapter || m_iSelItem < 0 || m_iSelItem >= m_adapter->GetItemCount()) return false;
    EventMcRowKey evt(this);
    evt.iItem = m_iSelItem;
    evt.vk = key;
    FireEvent(evt);
    return evt.bHandled != FALSE;
}

CRect SMCListViewEx::GetFocusRect() const {
    const SItemPanel* panel = GetItemPanel(m_iSelItem);
    if (!panel) return GetWindowRect();
    // Inside the row by the ring's gap, so the ring lies on the row's edge.
    CRect row = panel->GetWindowRect() & GetListRect();
    const int gap = FocusRingGap(GetScale());
    row.DeflateRect(gap, gap);
    return row.IsRectEmpty() ? GetWindowRect() : row;
}

LRESULT SMCListViewEx::OnKeyToPanel(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (SItemPanel* panel = GetItemPanel(m_iSelItem)) {
        SAutoRefPtr<SItemPanel> keep(panel);
        BOOL handled = FALSE;
        const LRESULT result = panel->DoFrameEvent(msg, wParam, lParam, &handled);
        if (!handled) SetMsgHandled(FALSE);
        return result;
    }
    SetMsgHandled(FALSE);
    return 0;
}

UINT SMCListViewEx::OnGetDlgCode() const {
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
    const CRect rc = box & list;
    if (rc.IsRectEmpty()) return;
    COLORREF fill = m_colorDropBk;
    if (m_dropBkAlpha != 255) {
        const COLORREF alpha = ((m_colorDropBk >> 24) * static_cast<COLORREF>(m_dropBkAlpha)) >> 8;
        fill = (m_colorDropBk & 0x00FFFFFF) | (alpha << 24);
    }
    rt->FillSolidRect(rc, fill);
    const COLORREF pen = m_colorDropBk;
    if (top) rt->DrawLine(CPoint(rc.left, rc.top), CPoint(rc.right, rc.top), pen);
    if (bottom) {
        rt->DrawLine(CPoint(rc.left + 1, rc.bottom - 1), CPoint(rc.right - 1, rc.bottom - 1), pen);
    }
    if (left) rt->DrawLine(CPoint(rc.left, rc.top), CPoint(rc.left, rc.bottom), pen);
    if (right) {
        rt->DrawLine(CPoint(rc.right - 1, rc.top + 1), CPoint(rc.right - 1, rc.bottom - 1), pen);
    }
}

void SMCListViewEx::PaintDropLine(IRenderTarget* rt) {
    const CRect row = m_hoverPanel->GetWindowRect();
    const int height = std::max(0, m_dropLineHeight);
    CRect band = m_dropAbove ? CRect(row.left, row.top, row.right, row.top + height)
                             : CRect(row.left, row.bottom - height, row.right, row.bottom);
    band = band & GetClientRect();
    if (!band.IsRectEmpty()) rt->FillSolidRect(band, m_colorSwapLine);
}

}  // namespace kit
