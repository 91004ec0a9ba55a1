/*
 * Builds the multi-column list view on the shared row machinery kept in m_rows. CreateChildren
 * finds the header and subscribes to its resize, swap and click events. SetAdapter binds the
 * adapter together with an observer that routes data-set notifications back here. A row's
 * rectangle takes its left edge and width from the header and its top from the item locator, and
 * both are shifted by the scroll positions. Changes of size, scale, columns or data rerun a fixed
 * sequence: scroll bars, header placement, scroll bars again, then rows fitted to the header and
 * rebound.
 */
#include "uiext/list/smc_list_view_ex.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {}  // namespace

// --- observer ---

void SMCListViewDataSetObserverEx::OnChanged() {
    // After Detach m_owner is null, so notifications that arrive once the list is gone do nothing;
    // a single item change also triggers a full data-set change.
    if (m_owner) m_owner->OnDataSetChanged();
}

void SMCListViewDataSetObserverEx::OnInvalidated() {
    // Invalidation only marks the bound rows for rebinding at the next paint, without touching the
    // scroll bars.
    if (m_owner) m_owner->OnDataSetInvalidated();
}

void SMCListViewDataSetObserverEx::OnItemChanged(int) {
    if (m_owner) m_owner->OnDataSetChanged();
}

// --- construction ---

SMCListViewEx::SMCListViewEx()
    : SItemRowsView(this, this),
      m_observer(SAutoRefPtr<SMCListViewDataSetObserverEx>::Adopt(
          new SMCListViewDataSetObserverEx(this))) {
    AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::EventName());
    AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::EventName());
    AddEvent(EventItemPanelClick::EventID, EventItemPanelClick::EventName());
    AddEvent(EventMcRowKey::EventID, EventMcRowKey::EventName());
    SetAttribute(L"focusable", L"1", TRUE);
}

SMCListViewEx::~SMCListViewEx() {
    // The observer is unregistered first and then detached, so any reference to it that the
    // adapter still holds can no longer reach the destroyed list.
    if (GetAdapter()) GetAdapter()->UnregisterDataSetObserver(m_observer);
    m_observer->Detach();
}

HRESULT SMCListViewEx::OnAttrDropBkAlpha(const std::wstring& value, BOOL) {
    const auto parsed = attr::ParseInt(value);
    if (!parsed) return E_INVALIDARG;
    // A value that is not an integer is rejected; "300" is stored as 255 and "-5" as 0.
    m_dropBkAlpha = std::clamp(*parsed, 0, 255);
    return S_OK;
}

void SMCListViewEx::SetTickSource(std::function<std::uint64_t()> ticks) {
    m_ticks = std::move(ticks);
}

std::uint64_t SMCListViewEx::Now() const {
    // An installed tick source wins; otherwise the steady clock gives milliseconds that never run
    // backwards, so press-to-move delays stay non-negative.
    if (m_ticks) return m_ticks();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

BOOL SMCListViewEx::InitFromXml(SXmlNode node) {
    const BOOL created = SPanel::InitFromXml(node);
    // Fails when the base creation fails, and also when CreateChildren found no header child.
    return created && m_header ? TRUE : FALSE;
}

BOOL SMCListViewEx::CreateChildren(SXmlNode xml) {
    if (!xml) return FALSE;
    // The template goes to the rows, with the divider size, before the ordinary children are
    // created.
    if (SXmlNode tpl = xml.Child(L"template")) m_rows.TakeTemplate(tpl, m_dividerSize, true);
    if (!SPanel::CreateChildren(xml)) return FALSE;
    // Only the first child whose class test answers "header" becomes the header; any later one
    // stays an ordinary child.
    for (SWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->IsClass(SHeaderCtrl::GetClassName())) {
            m_header = static_cast<SHeaderCtrl*>(child);
            break;
        }
    }
    if (!m_header) return FALSE;
    // Full width and exactly the header height, for example "0,0,-0,45px" for a 45 px header.
    m_header->SetAttribute(L"pos", L"0,0,-0," + std::to_wstring(GetHeaderHeight()) + L"px", TRUE);
    m_header->subscribeEvent(EventHeaderItemChanging::EventID,
                             Subscriber(&SMCListViewEx::OnHeaderSizeChanging, this));
    m_header->subscribeEvent(EventHeaderItemSwap::EventID,
                             Subscriber(&SMCListViewEx::OnHeaderSwap, this));
    m_header->subscribeEvent(EventHeaderClick::EventID,
                             Subscriber(&SMCListViewEx::OnHeaderClick, this));
    return TRUE;
}

BOOL SMCListViewEx::SetAdapter(IMcAdapterEx* adapter) {
    if (!GetItemLocator()) return FALSE;
    // Holds a reference for the rest of the call while the rows swap adapters.
    SAutoRefPtr<IMcAdapterEx> keep(adapter);
    // A gesture on the old rows ends with them.
    if (m_autoScrolling) KillTimer(TIMER_AUTOSCROLL);
    m_autoScrolling = m_boxSelecting = m_dragging = false;
    m_pressTime = 0;
    m_rows.SetAdapter(adapter, m_observer);
    // Both scroll positions return to zero without redrawing; the redraw comes from the branch
    // below or from OnDataSetChanged.
    SPanel::SetScrollPos(TRUE, 0, FALSE);
    SPanel::SetScrollPos(FALSE, 0, FALSE);
    // With no adapter no data-set change runs, so bars and header are refreshed here directly.
    if (!adapter) {
        UpdateScrollBars();
        UpdateHeaderCtrl();
        Invalidate();
        return TRUE;
    }
    OnDataSetChanged();
    return TRUE;
}

// --- geometry ---

int SMCListViewEx::GetHeaderHeight() const {
    // A negative layout value counts as no header.
    return std::max(0, m_headerHeight.ToPixelValue(GetScale()));
}

CRect SMCListViewEx::GetListRect() const {
    CRect rect = GetClientRect();
    // Clamped so a client shorter than the header gives an empty rectangle at the bottom: client
    // 0..20 with a 30 px header gives top 20.
    rect.top = std::min(rect.bottom, rect.top + GetHeaderHeight());
    return rect;
}

int SMCListViewEx::HeaderWidth() const {
    return m_header ? m_header->GetTotalWidth() : 0;
}

void SMCListViewEx::GetRowSpan(int& left, int& width) const {
    // Rows are as wide as the header and follow the horizontal scroll.
    left = GetClientRect().left - GetScrollPos(FALSE);
    width = HeaderWidth();
}

CRect SMCListViewEx::RowRect(int iItem) const {
    const IListViewItemLocator* locator = GetItemLocator();
    int left = 0;
    int width = 0;
    GetRowSpan(left, width);
    // List top plus the item's content offset minus the vertical scroll: top 30, item at 200,
    // scroll 150 gives a row top of 80.
    const int top = GetListRect().top + locator->Item2Position(iItem) - GetScrollPos(TRUE);
    return CRect(left, top, left + width, top + locator->GetItemHeight(iItem));
}

void SMCListViewEx::UpdateChildrenPosition() {
    SPanel::UpdateChildrenPosition();
    // The layout puts the header at its "pos"; it also follows the
    // horizontal scroll.
    UpdateHeaderCtrl();
}

void SMCListViewEx::UpdateHeaderCtrl() {
    if (!m_header) return;
    const CRect client = GetClientRect();
    // Only the left edge follows the horizontal scroll, so at scroll 50 the header starts 50 px
    // left of the client while its right edge stays put.
    CRect rect(client.left - GetScrollPos(FALSE), client.top, client.right,
               client.top + GetHeaderHeight());
    rect.bottom = std::min(rect.bottom, client.bottom);
    m_header->Move(rect);
}

void SMCListViewEx::PlaceColumns(SItemPanel* panel) {
    IMcAdapterEx* adapter = GetAdapter();
    if (!m_header || !adapter) return;
    int x = 0;
    const int count = m_header->GetItemCount();
    // Columns are walked in display order and widths add up to give each column's left edge. With
    // widths 80, hidden and 120, the third column spans 80 to 200.
    for (int order = 0; order < count; ++order) {
        const int index = m_header->GetOriItemIndex(order);
        // An invalid index is skipped without advancing x.
        if (index < 0) continue;
        SWindow* column = panel->FindChildByName(adapter->GetColumnName(index));
        const int width = m_header->IsItemVisible(index) ? m_header->GetItemWidth(index) : 0;
        if (column) {
            // Loading: the panel is laid out once when it is placed.
            column->SetAttribute(
                L"pos", std::to_wstring(x) + L"px,0," + std::to_wstring(x + width) + L"px,-0",
                TRUE);
        }
        // x advances even when the panel has no child of that name, so later columns keep their
        // places.
        x += width;
    }
}

void SMCListViewEx::UpdateRowsToHeader() {
    if (!GetItemLocator()) return;
    // Only panels that are currently shown are moved; rows bound later get their columns through
    // OnRowBound.
    for (SItemPanel* panel : m_rows.GetVisiblePanels()) {
        PlaceColumns(panel);
        panel->SetPanelRect(RowRect(static_cast<int>(panel->GetItemIndex())));
    }
    InvalidateRect(GetListRect());
}

void SMCListViewEx::UpdateScrollBars() {
    CRect inner;
    SWindow::GetClientRect(&inner);
    // The content is the header's total width by all rows' height; the view is the client below
    // the header.
    const CSize content(HeaderWidth(), GetItemLocator() ? GetItemLocator()->GetTotalHeight() : 0);
    CSize view(inner.Width(), std::max(0, inner.Height() - GetHeaderHeight()));
    const int bar = GetSbWidth();

    SCROLLINFO ver = GetScrollInfo(TRUE);
    SCROLLINFO hoz = GetScrollInfo(FALSE);
    ver.fMask = hoz.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    bool showVer = false;
    bool showHoz = false;
    auto collapseHoz = [&]() {
        hoz.nPage = static_cast<UINT>(std::max(0, view.cx));
        hoz.nMin = 0;
        hoz.nMax = std::max(0, view.cx - 1);
        hoz.nPos = 0;
    };
    // A vertical bar is needed when the rows are taller than the view, or when they fit only as
    // long as no horizontal bar appears. For example, view 300, content 290 and bar 17 with wider
    // content leaves 283 once the horizontal bar shows.
    const bool needVer = view.cy < content.cy ||
                         (view.cy < content.cy + bar && view.cx < content.cx && m_hscrollShow);
    if (needVer) {
        showVer = m_vscrollShow != FALSE;
        // A switched-off bar takes no room, but the rows still scroll by
        // keys and the wheel.
        const int verBar = showVer ? bar : 0;
        ver.nMin = 0;
        ver.nMax = std::max(0, content.cy - 1);
        ver.nPage = static_cast<UINT>(view.cy);
        // The horizontal bar is measured against the width left beside the vertical bar; once
        // shown, it shortens the vertical page by its height.
        if (m_hscrollShow && view.cx - verBar < content.cx) {
            showHoz = true;
            hoz.nMin = 0;
            hoz.nMax = std::max(0, content.cx - 1);
            hoz.nPage = static_cast<UINT>(std::max(view.cx - verBar, 0));
            ver.nPage = static_cast<UINT>(std::max(view.cy - bar, 0));
        } else {
            collapseHoz();
        }
    } else {
        // Rows that fit need no vertical scrolling: the range equals the view and the position
        // resets to zero.
        ver.nMin = 0;
        ver.nMax = std::max(0, view.cy - 1);
        ver.nPage = static_cast<UINT>(view.cy);
        ver.nPos = 0;
        if (m_hscrollShow && view.cx < content.cx) {
            showHoz = true;
            hoz.nMin = 0;
            hoz.nMax = std::max(0, content.cx - 1);
            hoz.nPage = static_cast<UINT>(view.cx);
        } else {
            collapseHoz();
        }
    }
    // Keeps the last page ending at the content's end: content 1000 with page 300 moves position
    // 800 back to 700.
    if (needVer && ver.nPos + static_cast<int>(ver.nPage) > content.cy) {
        ver.nPos = std::max(0, content.cy - static_cast<int>(ver.nPage));
    }
    if (showHoz && hoz.nPos + static_cast<int>(hoz.nPage) > content.cx) {
        hoz.nPos = std::max(0, content.cx - static_cast<int>(hoz.nPage));
    }
    SetScrollInfo(ver, TRUE);
    SetScrollInfo(hoz, FALSE);
    ShowScrollBar(SB_VERT, showVer ? TRUE : FALSE);
    ShowScrollBar(SB_HORZ, showHoz ? TRUE : FALSE);
    Invalidate();
}

// --- adapter notifications ---

void SMCListViewEx::OnDataSetChanged() {
    // Stops when the rows report nothing to relayout.
    if (!m_rows.OnDataSetChanged()) return;
    // The bars settle the client width first, which the header's placement uses.
    UpdateScrollBars();
    UpdateHeaderCtrl();
    // The header may have changed its width with the bars.
    UpdateScrollBars();
    RefreshVisibleRows();
}

// --- header ---

int SMCListViewEx::InsertColumn(int iCol, const std::wstring& text, int width, LPARAM data) {
    if (!m_header) return -1;
    const int index = m_header->InsertItem(iCol, text, width, ST_NULL, data);
    // A null event reuses the header's resize handler to relayout after the column change.
    OnHeaderSizeChanging(nullptr);
    return index;
}

BOOL SMCListViewEx::DeleteColumn(int iCol) {
    if (!m_header || !m_header->DeleteItem(iCol)) return FALSE;
    OnHeaderSizeChanging(nullptr);
    return TRUE;
}

BOOL SMCListViewEx::SetColumnWidth(int iCol, int width) {
    if (!m_header || !m_header->SetItemWidth(iCol, width)) return FALSE;
    OnHeaderSizeChanging(nullptr);
    return TRUE;
}

bool SMCListViewEx::OnHeaderSizeChanging(EventArgs*) {
    // Remembered so that a vertical shift caused by the bars' change can be detected.
    const int vertical = GetScrollPos(TRUE);
    UpdateScrollBars();
    UpdateHeaderCtrl();
    // A horizontal bar that came or went can move the rows vertically too.
    if (GetScrollPos(TRUE) != vertical) RefreshVisibleRows();
    UpdateRowsToHeader();
    return false;
}

bool SMCListViewEx::OnHeaderSwap(EventArgs* evt) {
    return OnHeaderSizeChanging(evt);
}

bool SMCListViewEx::OnHeaderClick(EventArgs* evt) {
    IMcAdapterEx* adapter = GetAdapter();
    if (!adapter || !m_header) return false;
    const int count = m_header->GetItemCount();
    // The flags are gathered in display order for the adapter, which may rewrite them; they are
    // copied back only when the adapter sorted.
    std::vector<SHDSORTFLAG> flags(static_cast<size_t>(count));
    for (int order = 0; order < count; ++order) {
        flags[static_cast<size_t>(order)] = m_header->GetItemSort(m_header->GetOriItemIndex(order));
    }
    // Safe to cast: this handler is only subscribed to header click events.
    const int clicked = m_header->GetItemOrder(static_cast<EventHeaderClick*>(evt)->iItem);
    if (!adapter->OnSort(clicked, flags.data(), count)) return false;
    for (int order = 0; order < count; ++order) {
        m_header->SetItemSort(m_header->GetOriItemIndex(order), flags[static_cast<size_t>(order)]);
    }
    OnDataSetChanged();
    return false;
}

// --- selection and scrolling ---

void SMCListViewEx::OnCurrentRowSet(int item) {
    // The current row is the only selected one.
    if (IMcAdapterEx* adapter = GetAdapter()) adapter->SelectOnly(item);
}

BOOL SMCListViewEx::SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw) {
    const BOOL changed = SPanel::SetScrollPos(bVertical, nNewPos, bRedraw);
    // Vertical moves change which rows show and rebind them; horizontal moves only shift the
    // header and the existing rows.
    if (changed && bVertical) RefreshVisibleRows();
    if (changed && !bVertical) {
        UpdateHeaderCtrl();
        UpdateRowsToHeader();
    }
    return changed;
}

BOOL SMCListViewEx::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    // Keeps the list alive for the rest of the call even if scrolling releases the last other
    // reference.
    SAutoRefPtr<SMCListViewEx> keep(this);
    const int old = GetScrollPos(bVertical);
    SPanel::OnScroll(bVertical, uCode, nPos);
    const int now = GetScrollPos(bVertical);
    // An unchanged position still extends a running box, since the pointer may sit beside the
    // rows.
    if (now == old) {
        if (m_boxSelecting) ExtendBoxToPointer(false);
        return FALSE;
    }
    if (bVertical) {
        RefreshVisibleRows();
        if (m_boxSelecting) {
            ExtendBoxToPointer(true);
            // The box's start stays on the same content.
            m_boxStart.y += old - now;
        } else {
            // Rows moved under a still pointer, so the hovered row is worked out again.
            m_rows.RehoverAfterScroll();
        }
    } else {
        UpdateHeaderCtrl();
        UpdateRowsToHeader();
    }
    if (uCode == SB_THUMBTRACK) Invalidate();
    return TRUE;
}

// --- painting ---

void SMCListViewEx::OnPaint(IRenderTarget* rt) {
    ItemRowsLook look;
    // An empty skin name paints no dividers.
    look.dividerSkin = m_dividerSkin.empty() ? nullptr : GETSKIN(m_dividerSkin, GetScale());
    look.alpha = GetStyle().GetAlpha();
    const CRect list = GetListRect();
    m_rows.Paint(rt, list, look);
    if (m_boxSelecting) {
        // Clipped to the list area so the box never covers the header.
        SClipGuard guard(rt, list);
        PaintBox(rt);
    }
    // The drop line needs a drag without a box and a hovered row to mark.
    if (!m_boxSelecting && m_dragging && m_rows.GetHoverPanel()) PaintDropLine(rt);
}

// --- layout ---

void SMCListViewEx::OnSize(UINT type, CSize size) {
    SPanel::OnSize(type, size);
    // Same order as OnDataSetChanged: bars, header, bars again, then rows fitted to the header and
    // rebound.
    UpdateScrollBars();
    UpdateHeaderCtrl();
    UpdateScrollBars();
    UpdateRowsToHeader();
    RefreshVisibleRows();
}

void SMCListViewEx::OnScaleChanged(int scale) {
    SPanel::OnScaleChanged(scale);
    // The rows get the new scale before the header height is recomputed from it.
    m_rows.SetScale(scale);
    if (m_header) {
        m_header->SetAttribute(L"pos", L"0,0,-0," + std::to_wstring(GetHeaderHeight()) + L"px",
                               TRUE);
    }
    OnDataSetChanged();
}

void SMCListViewEx::OnDestroy() {
    // Gestures end and the timer stops before the rows let go of the adapter and the base destroys
    // the children.
    if (m_autoScrolling) KillTimer(TIMER_AUTOSCROLL);
    m_autoScrolling = false;
    m_boxSelecting = false;
    m_dragging = false;
    m_rows.SetAdapter(nullptr, m_observer);
    SPanel::OnDestroy();
}

void SMCListViewEx::ReleaseListCapture() {
    // A gesture holds the mouse until the button is released, even when
    // the row that took it scrolls away.
    if (!m_buttonDown) ReleaseCapture();
}

}  // namespace kit
