/*
 * Implements the list view on top of a row engine (m_rows). The engine holds the adapter, the
 * locator and the row panels; it also paints rows and tracks hover, capture and keys. This class
 * reads the attributes and the row template, picks a locator, sizes the vertical scroll bar from
 * the locator's total height, and refreshes the visible rows on resize, scroll, scale and data
 * changes. It forwards mouse and key input to the engine. An observer carries the adapter's
 * notifications back until the list detaches it. A locator is ensured before an adapter is set.
 */
#include "kit/list/slist_view.h"

#include <algorithm>

#include "kit/core/color.h"
#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

constexpr COLORREF kSelBkgnd = RGBOPAQUE(0xDC, 0xE8, 0xFD);
constexpr COLORREF kHoverBkgnd = RGBOPAQUE(0xF0, 0xF4, 0xFA);
// Half-transparent white laid over the rows of a disabled list.
constexpr COLORREF kDisabledVeil = RGBA(0xFF, 0xFF, 0xFF, 0x80);

}  // namespace

// Forwards the adapter's notifications while the list lives.
class SListView::DataSetObserver : public TObjRefImpl<ILvDataSetObserver> {
public:
    // Holds the list by raw pointer. Detach clears it, so notifications from an adapter that still
    // holds the observer are dropped.
    explicit DataSetObserver(SListView* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }
    void OnChanged() override {
        if (m_owner) m_owner->OnDataSetChanged();
    }
    void OnInvalidated() override {
        if (m_owner) m_owner->OnDataSetInvalidated();
    }
    void OnItemChanged(int position) override {
        if (m_owner) m_owner->OnItemDataChanged(position);
    }

private:
    SListView* m_owner;
};

SListView::SListView()
    : SItemRowsView(this, this),
      m_observer(SAutoRefPtr<DataSetObserver>::Adopt(new DataSetObserver(this))),
      m_selBkgnd(kSelBkgnd),
      m_hoverBkgnd(kHoverBkgnd) {
    AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::EventName());
    AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::EventName());
    AddEvent(EventItemPanelClick::EventID, EventItemPanelClick::EventName());
    // A list takes the arrow keys once clicked.
    SetAttribute(L"focusable", L"1", TRUE);
}

SListView::~SListView() {
    // The observer is unregistered and detached before the list goes away.
    if (GetAdapter()) GetAdapter()->UnregisterDataSetObserver(m_observer);
    m_observer->Detach();
}

namespace {

// A colour, or none for an empty value.
HRESULT ParseOptionalColor(const std::wstring& value, COLORREF& color) {
    // An empty value sets CR_INVALID (no background). An unparsable one returns E_INVALIDARG and
    // leaves the colour as it was.
    if (value.empty()) {
        color = CR_INVALID;
        return S_OK;
    }
    const auto parsed = ResolveColorRef(value);
    if (!parsed) return E_INVALIDARG;
    color = *parsed;
    return S_OK;
}

}  // namespace

HRESULT SListView::OnAttrSelBkgnd(const std::wstring& value, BOOL) {
    return ParseOptionalColor(value, m_selBkgnd);
}

HRESULT SListView::OnAttrHoverBkgnd(const std::wstring& value, BOOL) {
    return ParseOptionalColor(value, m_hoverBkgnd);
}

// --- template, locator, adapter ---

BOOL SListView::CreateChildren(SXmlNode xml) {
    // FALSE without XML.
    if (!xml) return FALSE;
    // Without a row height of its own the template's rows are flexible
    // unless the list sets one.
    if (SXmlNode tpl = xml.Child(L"template")) {
        m_rows.TakeTemplate(tpl, m_dividerSize, m_itemHeight.GetSize() <= 0);
    }
    // Other children (overlays) are ordinary windows.
    return SPanel::CreateChildren(xml);
}

void SListView::EnsureLocator() {
    // An existing locator, set by SetItemLocator or earlier, is kept.
    if (GetItemLocator()) return;
    // A positive item height gives fixed rows. Otherwise rows are flexible, with 30 dp for rows
    // not yet measured.
    if (m_itemHeight.GetSize() > 0) {
        m_rows.SetLocator(SAutoRefPtr<IListViewItemLocator>::Adopt(
            new SListViewItemLocatorFix(m_itemHeight, m_dividerSize)));
    } else {
        m_rows.SetLocator(SAutoRefPtr<IListViewItemLocator>::Adopt(
            new SListViewItemLocatorFlex(SLayoutSize(30, LayoutUnit::dp), m_dividerSize)));
    }
}

void SListView::SetItemLocator(IListViewItemLocator* locator) {
    // Null is ignored; a new locator refreshes the scroll range and the visible rows.
    if (!locator) return;
    m_rows.SetLocator(locator);
    UpdateScrollBar();
    UpdateVisibleItems();
}

BOOL SListView::SetAdapter(ILvAdapter* adapter) {
    EnsureLocator();
    // Fails when no locator could be had.
    if (!GetItemLocator()) return FALSE;
    m_rows.SetAdapter(adapter, m_observer);
    // A new adapter starts at the top.
    SPanel::SetScrollPos(TRUE, 0, FALSE);
    UpdateScrollBar();
    UpdateVisibleItems();
    return TRUE;
}

// --- refresh ---

void SListView::UpdateScrollBar() {
    CRect inner = GetWindowRect();
    // The visible height is the window rect minus the margin, never below 0.
    inner.DeflateRect(GetStyle().GetMargin(GetScale()));
    const int view = std::max(0, static_cast<int>(inner.Height()));
    const int total = (GetItemLocator() && GetAdapter()) ? GetItemLocator()->GetTotalHeight() : 0;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    // Example: view 200 and total 500 give range 0..499 with page 200 and a vertical bar. Total
    // 150 gives 0..199 and no bar.
    si.nMax = std::max(0, std::max(total, view) - 1);
    si.nPage = static_cast<UINT>(view);
    // The list never scrolls sideways.
    ShowScrollBar(SB_HORZ, FALSE);
    ShowScrollBar(SB_VERT, total > view);
    SetScrollInfo(si, TRUE);
}

void SListView::OnDataSetChanged() {
    // Nothing more when the engine reports no change.
    if (!m_rows.OnDataSetChanged()) return;
    UpdateScrollBar();
    UpdateVisibleItems();
}

void SListView::OnItemDataChanged(int position) {
    // Only a row that currently has a panel needs refreshing.
    if (!GetAdapter() || !GetItemPanel(position)) return;
    UpdateVisibleItems();
}

// --- scrolling ---

BOOL SListView::SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw) {
    const BOOL changed = SPanel::SetScrollPos(bVertical, nNewPos, bRedraw);
    // Only a vertical change alters which rows are shown.
    if (changed && bVertical) UpdateVisibleItems();
    return changed;
}

BOOL SListView::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    const int old = GetScrollPos(bVertical);
    const BOOL moved = SPanel::OnScroll(bVertical, uCode, nPos);
    if (bVertical && GetScrollPos(TRUE) != old) {
        UpdateVisibleItems();
        // Rows moved under a still pointer, so the hover is taken again.
        m_rows.RehoverAfterScroll();
    }
    return moved;
}

// --- painting ---

void SListView::OnPaint(IRenderTarget* rt) {
    ItemRowsLook look;
    look.selBkgnd = m_selBkgnd;
    look.hoverBkgnd = m_hoverBkgnd;
    look.dividerSkin = m_dividerSkin.empty() ? nullptr : GETSKIN(m_dividerSkin, GetScale());
    look.dividerColor = m_dividerColor;
    look.alpha = GetStyle().GetAlpha();
    const CRect client = GetClientRect();
    m_rows.Paint(rt, client, look);
    // Rows are no children of the list: a disabled list greys them here.
    if (IsDisabled(TRUE)) {
        // The veil is clipped to the client area.
        SClipGuard guard(rt, client);
        rt->FillSolidRect(client, kDisabledVeil);
    }
}

// --- layout ---

void SListView::OnSize(UINT type, CSize size) {
    SPanel::OnSize(type, size);
    UpdateScrollBar();
    UpdateVisibleItems();
}

void SListView::Move(const CRect& rect) {
    const CRect old = GetWindowRect();
    SPanel::Move(rect);
    // Panels live in host coordinates: a list that moved without changing
    // its size (no WM_SIZE) places them again.
    if (old.TopLeft() != rect.TopLeft() && old.Size() == rect.Size()) UpdateVisibleItems();
}

void SListView::OnScaleChanged(int scale) {
    SPanel::OnScaleChanged(scale);
    m_rows.SetScale(scale);
    UpdateScrollBar();
    UpdateVisibleItems();
}

// The adapter is released before the base tears down the window.
void SListView::OnDestroy() {
    m_rows.SetAdapter(nullptr, m_observer);
    SPanel::OnDestroy();
}

// --- input ---

LRESULT SListView::OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Keeps the list alive while panels' handlers run.
    SAutoRefPtr<SListView> keep(this);
    const CPoint pt = CPoint::FromLParam(lParam);
    m_rows.NotePointer(pt);
    // Any button press focuses a focusable list, so arrow keys reach it.
    if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) &&
        IsFocusable()) {
        SetFocus();
    }
    // A panel holding the capture gets every mouse message, wherever the pointer is.
    if (SItemPanel* capture = m_rows.GetCapturePanel()) {
        m_rows.SendMouse(capture, msg, wParam, pt);
        return 0;
    }
    SItemPanel* panel = m_rows.PanelAt(pt);
    m_rows.SetHoverPanel(panel, wParam, pt);
    // Sent only when the panel became the hover panel.
    if (panel && panel == m_rows.GetHoverPanel()) m_rows.SendMouse(panel, msg, wParam, pt);
    return 0;
}

void SListView::OnMouseLeave() {
    m_rows.PointerLeft(true);
    SPanel::OnMouseLeave();
}

// The hovered row may scroll something of its own; the list scrolls only when the row leaves the
// wheel unhandled.
BOOL SListView::OnMouseWheel(UINT flags, short delta, CPoint pt) {
    if (SItemPanel* panel = m_rows.GetHoverPanel()) {
        BOOL handled = FALSE;
        const LRESULT result =
            m_rows.SendMouse(panel, WM_MOUSEWHEEL, MAKEWPARAM(flags, delta), pt, &handled);
        if (handled) return static_cast<BOOL>(result);
    }
    return SPanel::OnMouseWheel(flags, delta, pt);
}

void SListView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // Without an adapter the key passes on unhandled.
    if (!GetAdapter()) {
        SetMsgHandled(FALSE);
        return;
    }
    // Navigation keys are tried first; other keys go to the current row's panel.
    if (!m_rows.NavigateByKey(key, true)) OnKeyToPanel(WM_KEYDOWN, key, MAKELPARAM(repeat, flags));
}

LRESULT SListView::OnKeyToPanel(UINT msg, WPARAM wParam, LPARAM lParam) {
    BOOL handled = FALSE;
    const LRESULT result = m_rows.KeyToCurrent(msg, wParam, lParam, handled);
    // A key no window in the row kept passes on.
    if (!handled) SetMsgHandled(FALSE);
    return result;
}

LRESULT SListView::OnNcMouseMoveMsg(UINT, WPARAM, LPARAM) {
    // The pointer moved into the non-client area, so rows lose the hover.
    m_rows.PointerLeft(false);
    SetMsgHandled(FALSE);
    return 0;
}

UINT SListView::OnGetDlgCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

BOOL SListView::OnUpdateCursor(const CPoint& pt) {
    // Rows are asked first; the list's own cursor or tooltip applies only when no row supplies
    // one.
    return m_rows.UpdateCursor(pt) || SPanel::OnUpdateCursor(pt);
}

BOOL SListView::UpdateToolTip(const CPoint& pt, SwndToolTipInfo& info) {
    return m_rows.UpdateToolTip(pt, info) || SPanel::UpdateToolTip(pt, info);
}

}  // namespace kit
