#include "kit/list/slist_view.h"

#include <algorithm>

#include "kit/core/color.h"
#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

constexpr COLORREF kSelBkgnd = RGBOPAQUE(0xDC, 0xE8, 0xFD);
constexpr COLORREF kHoverBkgnd = RGBOPAQUE(0xF0, 0xF4, 0xFA);
constexpr COLORREF kDisabledVeil = RGBA(0xFF, 0xFF, 0xFF, 0x80);
constexpr DWORD kRowStates = WndState_Hover | WndState_Check | WndState_PushDown;
// Passes of one refresh: bindings may change row heights or ask for a
// refresh themselves (an adapter reacting to a state change).
constexpr int kMaxRefreshPasses = 4;

}  // namespace

// Forwards the adapter's notifications while the list lives.
class SListView::DataSetObserver : public TObjRefImpl<ILvDataSetObserver> {
public:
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
    : m_observer(SAutoRefPtr<DataSetObserver>::Adopt(new DataSetObserver(this))),
      m_selBkgnd(kSelBkgnd),
      m_hoverBkgnd(kHoverBkgnd) {
    AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::EventName());
    AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::EventName());
    AddEvent(EventItemPanelClick::EventID, EventItemPanelClick::EventName());
    // A list takes the arrow keys once clicked.
    SetAttribute(L"focusable", L"1", TRUE);
}

SListView::~SListView() {
    if (m_adapter) m_adapter->UnregisterDataSetObserver(m_observer);
    m_observer->Detach();
}

namespace {

// A colour, or none for an empty value.
HRESULT ParseOptionalColor(const std::wstring& value, COLORREF& color) {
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

SXmlNode SListView::TemplateNode() const {
    return m_hasTemplate ? m_template.RootElement() : SXmlNode();
}

BOOL SListView::CreateChildren(SXmlNode xml) {
    if (!xml) return FALSE;
    if (SXmlNode tpl = xml.Child(L"template")) {
        m_template.Reset();
        m_template.Root().AppendCopy(tpl);
        m_hasTemplate = true;
        const auto itemHeight = SLayoutSize::Parse(tpl.AttributeValue(L"itemHeight"));
        if (itemHeight && itemHeight->GetSize() > 0) {
            m_locator = SAutoRefPtr<IListViewItemLocator>::Adopt(
                new SListViewItemLocatorFix(*itemHeight, m_dividerSize));
        } else if (m_itemHeight.GetSize() <= 0) {
            const auto defHeight = SLayoutSize::Parse(tpl.AttributeValue(L"defHeight", L"30dp"));
            m_locator = SAutoRefPtr<IListViewItemLocator>::Adopt(new SListViewItemLocatorFlex(
                defHeight ? *defHeight : SLayoutSize(30, LayoutUnit::dp), m_dividerSize));
        }
        if (m_locator) m_locator->SetScale(GetScale());
    }
    // Other children (overlays) are ordinary windows.
    return SPanel::CreateChildren(xml);
}

void SListView::EnsureLocator() {
    if (m_locator) return;
    if (m_itemHeight.GetSize() > 0) {
        m_locator = SAutoRefPtr<IListViewItemLocator>::Adopt(
            new SListViewItemLocatorFix(m_itemHeight, m_dividerSize));
    } else {
        m_locator = SAutoRefPtr<IListViewItemLocator>::Adopt(
            new SListViewItemLocatorFlex(SLayoutSize(30, LayoutUnit::dp), m_dividerSize));
    }
    m_locator->SetScale(GetScale());
    m_locator->SetAdapter(m_adapter);
}

void SListView::SetItemLocator(IListViewItemLocator* locator) {
    if (!locator) return;
    m_locator = locator;
    m_locator->SetScale(GetScale());
    m_locator->SetAdapter(m_adapter);
    UpdateScrollBar();
    UpdateVisibleItems();
}

BOOL SListView::SetAdapter(ILvAdapter* adapter) {
    EnsureLocator();
    if (!m_locator) return FALSE;
    SAutoRefPtr<ILvAdapter> keep(adapter);
    if (m_adapter) m_adapter->UnregisterDataSetObserver(m_observer);
    ClearPanels();
    m_adapter = adapter;
    m_iSelItem = -1;
    m_iFirstVisible = -1;
    if (m_adapter) {
        m_adapter->InitByTemplate(TemplateNode());
        m_adapter->RegisterDataSetObserver(m_observer);
        m_caches.resize(static_cast<size_t>(std::max(1, m_adapter->GetViewTypeCount())));
    }
    m_locator->SetAdapter(m_adapter);
    SPanel::SetScrollPos(TRUE, 0, FALSE);
    UpdateScrollBar();
    UpdateVisibleItems();
    return TRUE;
}

// --- panels ---

void SListView::ClearPanels() {
    if (m_capturePanel) {
        m_capturePanel = nullptr;
        ReleaseCapture();
    }
    m_hoverPanel = nullptr;
    m_hoverItem = -1;
    std::vector<SAutoRefPtr<SItemPanel>> all;
    for (VisibleItem& item : m_visible) all.push_back(std::move(item.panel));
    for (auto& cache : m_caches) {
        for (auto& panel : cache) all.push_back(std::move(panel));
    }
    m_visible.clear();
    m_caches.clear();
    for (const auto& panel : all) panel->SendSwndMessage(WM_DESTROY);
}

int SListView::GetCachedPanelCount() const {
    size_t count = 0;
    for (const auto& cache : m_caches) count += cache.size();
    return static_cast<int>(count);
}

SAutoRefPtr<SItemPanel> SListView::TakePanel(int viewType) {
    if (static_cast<size_t>(viewType) >= m_caches.size()) {
        m_caches.resize(static_cast<size_t>(viewType) + 1);
    }
    auto& cache = m_caches[static_cast<size_t>(viewType)];
    if (!cache.empty()) {
        SAutoRefPtr<SItemPanel> panel = std::move(cache.back());
        cache.pop_back();
        return panel;
    }
    SAutoRefPtr<SItemPanel> panel = SItemPanel::Create(this, SXmlNode(), this);
    panel->subscribeEvent(EventItemPanelClick::EventID, Subscriber(&SListView::OnItemClick, this));
    return panel;
}

void SListView::ReturnPanel(VisibleItem item) {
    SItemPanel* panel = item.panel;
    if (panel == m_hoverPanel) {
        m_hoverPanel = nullptr;
        panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    }
    panel->OnReleaseSwndCapture();
    if (panel == m_capturePanel) {
        m_capturePanel = nullptr;
        ReleaseCapture();
    }
    panel->ClearInnerHover();
    panel->OnSetSwndFocus(0);
    panel->ModifyState(0, kRowStates);
    panel->SetVisible(FALSE);
    panel->SetItemIndex(-1);
    const size_t type = static_cast<size_t>(item.viewType);
    if (type >= m_caches.size()) m_caches.resize(type + 1);
    m_caches[type].push_back(std::move(item.panel));
}

SItemPanel* SListView::GetItemPanel(int iItem) const {
    if (iItem < 0) return nullptr;
    for (const VisibleItem& item : m_visible) {
        if (item.panel->GetItemIndex() == iItem) return item.panel;
    }
    return nullptr;
}

SItemPanel* SListView::PanelAt(const CPoint& pt) const {
    if (!GetClientRect().PtInRect(pt)) return nullptr;
    for (const VisibleItem& item : m_visible) {
        if (item.panel->GetWindowRect().PtInRect(pt)) return item.panel;
    }
    return nullptr;
}

int SListView::HitTest(const CPoint& pt) const {
    const SItemPanel* panel = PanelAt(pt);
    return panel ? static_cast<int>(panel->GetItemIndex()) : -1;
}

LPARAM SListView::RelativePoint(const SItemPanel* panel, const CPoint& pt) {
    const CRect rc = panel->GetWindowRect();
    return MAKELPARAM(pt.x - rc.left, pt.y - rc.top);
}

// --- refresh ---

void SListView::UpdateScrollBar() {
    CRect inner = GetWindowRect();
    inner.DeflateRect(GetStyle().GetMargin(GetScale()));
    const int view = std::max(0, static_cast<int>(inner.Height()));
    const int total = (m_locator && m_adapter) ? m_locator->GetTotalHeight() : 0;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = std::max(0, std::max(total, view) - 1);
    si.nPage = static_cast<UINT>(view);
    ShowScrollBar(SB_HORZ, FALSE);
    ShowScrollBar(SB_VERT, total > view);
    SetScrollInfo(si, TRUE);
}

void SListView::UpdateVisibleItems() {
    if (m_refreshDepth > 0) {
        // Asked again from inside a pass: the running refresh repeats.
        m_refreshPending = false;
        ++m_refreshDepth;
        return;
    }
    SAutoRefPtr<SListView> keep(this);
    for (int pass = 0; pass < kMaxRefreshPasses; ++pass) {
        m_refreshDepth = 1;
        if (!m_adapter || !m_locator) {
            std::vector<VisibleItem> old = std::move(m_visible);
            m_visible.clear();
            for (VisibleItem& item : old) ReturnPanel(std::move(item));
            m_iFirstVisible = -1;
            break;
        }
        const CRect client = GetClientRect();
        const int count = m_adapter->GetItemCount();
        const int totalBefore = m_locator->GetTotalHeight();
        const int scroll = GetScrollPos(TRUE);
        int first = count > 0 ? m_locator->Position2Item(scroll) : -1;
        if (first < 0 && count > 0) first = scroll <= 0 ? 0 : count - 1;

        std::vector<VisibleItem> old = std::move(m_visible);
        m_visible.clear();
        // Rows above the new first row cannot be shown: their panels go
        // back to the pools before new rows look there.
        for (auto it = old.begin(); it != old.end();) {
            const long index = it->panel->GetItemIndex();
            if (index < first || index >= count) {
                ReturnPanel(std::move(*it));
                it = old.erase(it);
            } else {
                ++it;
            }
        }

        const int divider = m_locator->GetDividerSize();
        const SXmlNode tpl = TemplateNode();
        int top = client.top + m_locator->Item2Position(first) - scroll;
        for (int i = first; i >= 0 && i < count && top < client.bottom; ++i) {
            DWORD state = 0;
            if (i == m_hoverItem) state |= WndState_Hover;
            if (i == m_iSelItem) state |= WndState_Check;
            const int viewType = std::max(0, m_adapter->GetViewType(i, state));
            SAutoRefPtr<SItemPanel> panel;
            for (auto it = old.begin(); it != old.end(); ++it) {
                if (it->panel->GetItemIndex() == i && it->viewType == viewType) {
                    panel = std::move(it->panel);
                    old.erase(it);
                    break;
                }
            }
            if (!panel) panel = TakePanel(viewType);
            panel->SetVisible(TRUE);
            panel->ModifyState(state, kRowStates & ~state);
            panel->SetItemIndex(i);
            panel->SetItemData(static_cast<LPARAM>(m_adapter->GetItemData(i)));
            // The row's room first, so that the binding lays out inside it.
            int height = m_locator->GetItemHeight(i);
            panel->SetPanelRect(CRect(client.left, top, client.right, top + height));
            m_adapter->BindItemView(i, panel, tpl);
            if (!m_locator->IsFixHeight()) {
                const CSize wanted =
                    m_adapter->GetViewSize(i, panel, CRect(0, 0, client.Width(), client.Height()));
                m_locator->SetItemHeight(i, wanted.cy);
                height = m_locator->GetItemHeight(i);
            }
            panel->SetPanelRect(CRect(client.left, top, client.right, top + height));
            // The hovered row may have changed its view type, and so its panel.
            if (i == m_hoverItem) m_hoverPanel = panel;
            m_visible.push_back(VisibleItem{std::move(panel), viewType});
            top += height + divider;
        }
        for (VisibleItem& item : old) ReturnPanel(std::move(item));
        m_iFirstVisible = m_visible.empty() ? -1 : first;
        if (!m_hoverPanel) m_hoverItem = -1;

        const bool heightsChanged = m_locator->GetTotalHeight() != totalBefore;
        if (heightsChanged) UpdateScrollBar();
        const bool askedAgain = m_refreshDepth > 1;
        m_refreshDepth = 0;
        if (!heightsChanged && !askedAgain) break;
    }
    m_refreshDepth = 0;
    if (!m_painting) Invalidate();
}

void SListView::OnDataSetChanged() {
    if (!m_adapter || !m_locator) return;
    m_locator->OnDataSetChanged();
    if (m_iSelItem >= m_adapter->GetItemCount()) m_iSelItem = -1;
    UpdateScrollBar();
    UpdateVisibleItems();
}

void SListView::OnDataSetInvalidated() {
    m_refreshPending = true;
    Invalidate();
}

void SListView::OnItemDataChanged(int position) {
    if (!m_adapter || !GetItemPanel(position)) return;
    UpdateVisibleItems();
}

// --- selection and scrolling ---

void SListView::SetSel(int iItem, BOOL notify) {
    if (!m_adapter || iItem >= m_adapter->GetItemCount()) return;
    if (iItem < 0) iItem = -1;
    const int old = m_iSelItem;
    m_iSelItem = iItem;
    if (notify) {
        EventLVSelChanging evt(this);
        evt.iOldSel = old;
        evt.iNewSel = iItem;
        FireEvent(evt);
        if (evt.bCancel) {
            m_iSelItem = old;
            return;
        }
    }
    if (old == iItem) return;
    if (SItemPanel* panel = GetItemPanel(old)) {
        panel->OnSetSwndFocus(0);
        panel->ModifyState(0, WndState_Check, TRUE);
    }
    if (SItemPanel* panel = GetItemPanel(m_iSelItem)) {
        panel->ModifyState(WndState_Check, 0, TRUE);
    }
    if (notify) {
        EventLVSelChanged evt(this);
        evt.iOldSel = old;
        evt.iNewSel = m_iSelItem;
        FireEvent(evt);
    }
}

void SListView::EnsureVisible(int iItem) {
    if (!m_adapter || !m_locator || iItem < 0 || iItem >= m_adapter->GetItemCount()) return;
    // Flexible rows are measured when they are bound: a second round puts
    // a row that turned out taller or shorter at the edge.
    for (int round = 0; round < 2; ++round) {
        const int pos = m_locator->Item2Position(iItem);
        const int height = m_locator->GetItemHeight(iItem);
        const int view = GetClientRect().Height();
        const int scroll = GetScrollPos(TRUE);
        int target = scroll;
        if (pos < scroll) {
            target = pos;
        } else if (pos + height > scroll + view) {
            target = pos + height - view;
        } else {
            return;
        }
        OnScroll(TRUE, SB_THUMBPOSITION, target);
        if (m_locator->IsFixHeight()) return;
    }
}

BOOL SListView::SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw) {
    const BOOL changed = SPanel::SetScrollPos(bVertical, nNewPos, bRedraw);
    if (changed && bVertical) UpdateVisibleItems();
    return changed;
}

BOOL SListView::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    const int old = GetScrollPos(bVertical);
    const BOOL moved = SPanel::OnScroll(bVertical, uCode, nPos);
    if (bVertical && GetScrollPos(TRUE) != old) {
        UpdateVisibleItems();
        // The rows moved under a resting pointer.
        if (m_pointerInside && !m_capturePanel) SetHoverPanel(PanelAt(m_lastPt), 0, m_lastPt);
    }
    return moved;
}

// --- painting ---

void SListView::OnPaint(IRenderTarget* rt) {
    m_painting = true;
    if (m_refreshPending) {
        m_refreshPending = false;
        UpdateVisibleItems();
    }
    const CRect client = GetClientRect();
    SClipGuard guard(rt, client);
    const CRect clip = rt->GetClipBox();
    const int divider = m_locator ? m_locator->GetDividerSize() : 0;
    ISkinObj* dividerSkin = m_dividerSkin.empty() ? nullptr : GETSKIN(m_dividerSkin, GetScale());
    for (const VisibleItem& item : m_visible) {
        const CRect rc = item.panel->GetWindowRect();
        if (!(rc & clip).IsRectEmpty()) {
            const DWORD state = item.panel->GetState();
            if ((state & WndState_Check) && m_selBkgnd != CR_INVALID) {
                rt->FillSolidRect(rc, m_selBkgnd);
            } else if ((state & WndState_Hover) && m_hoverBkgnd != CR_INVALID) {
                rt->FillSolidRect(rc, m_hoverBkgnd);
            }
            item.panel->Draw(rt, clip);
        }
        const CRect rcDivider(rc.left, rc.bottom, rc.right, rc.bottom + divider);
        if (divider > 0 && !(rcDivider & clip).IsRectEmpty()) {
            if (dividerSkin) {
                dividerSkin->DrawByState(rt, rcDivider, 0, GetStyle().GetAlpha());
            } else if (m_dividerColor != CR_INVALID) {
                rt->FillSolidRect(rcDivider, m_dividerColor);
            }
        }
    }
    // Rows are no children of the list: a disabled list greys them here.
    if (IsDisabled(TRUE)) rt->FillSolidRect(client, kDisabledVeil);
    m_painting = false;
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
    if (m_locator) m_locator->SetScale(scale);
    for (const VisibleItem& item : m_visible) {
        item.panel->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    }
    for (const auto& cache : m_caches) {
        for (const auto& panel : cache)
            panel->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    }
    UpdateScrollBar();
    UpdateVisibleItems();
}

void SListView::OnDestroy() {
    if (m_adapter) m_adapter->UnregisterDataSetObserver(m_observer);
    ClearPanels();
    m_adapter = nullptr;
    SPanel::OnDestroy();
}

// --- input ---

void SListView::SetHoverPanel(SItemPanel* panel, WPARAM keys, const CPoint& pt) {
    if (panel == m_hoverPanel) return;
    SAutoRefPtr<SItemPanel> old(m_hoverPanel);
    m_hoverPanel = panel;
    m_hoverItem = panel ? static_cast<int>(panel->GetItemIndex()) : -1;
    if (old) old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    if (panel && panel == m_hoverPanel)
        panel->DoFrameEvent(WM_MOUSEHOVER, keys, RelativePoint(panel, pt));
}

LRESULT SListView::OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam) {
    SAutoRefPtr<SListView> keep(this);
    const CPoint pt = CPoint::FromLParam(lParam);
    m_lastPt = pt;
    m_pointerInside = true;
    if ((msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) &&
        IsFocusable()) {
        SetFocus();
    }
    if (m_capturePanel) {
        SAutoRefPtr<SItemPanel> panel(m_capturePanel);
        panel->DoFrameEvent(msg, wParam, RelativePoint(panel, pt));
        return 0;
    }
    SItemPanel* panel = PanelAt(pt);
    SetHoverPanel(panel, wParam, pt);
    if (panel && panel == m_hoverPanel) {
        SAutoRefPtr<SItemPanel> keepPanel(panel);
        panel->DoFrameEvent(msg, wParam, RelativePoint(panel, pt));
    }
    return 0;
}

void SListView::OnMouseLeave() {
    m_pointerInside = false;
    if (!m_capturePanel) SetHoverPanel(nullptr, 0, CPoint());
    SPanel::OnMouseLeave();
}

BOOL SListView::OnMouseWheel(UINT flags, short delta, CPoint pt) {
    if (m_hoverPanel) {
        SAutoRefPtr<SItemPanel> panel(m_hoverPanel);
        BOOL handled = FALSE;
        const LRESULT result = panel->DoFrameEvent(WM_MOUSEWHEEL, MAKEWPARAM(flags, delta),
                                                   RelativePoint(panel, pt), &handled);
        if (handled) return static_cast<BOOL>(result);
    }
    return SPanel::OnMouseWheel(flags, delta, pt);
}

bool SListView::OnItemClick(EventArgs* evt) {
    SObject* sender = evt->Sender();
    if (!sender || !sender->IsClass(SItemPanel::GetClassName())) return false;
    const int iItem = static_cast<int>(static_cast<SItemPanel*>(sender)->GetItemIndex());
    if (iItem >= 0 && iItem != m_iSelItem) SetSel(iItem, TRUE);
    return true;
}

void SListView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (!m_adapter) {
        SetMsgHandled(FALSE);
        return;
    }
    const int count = m_adapter->GetItemCount();
    int next = -1;
    switch (key) {
        case VK_DOWN:
            if (m_iSelItem < count - 1) next = m_iSelItem + 1;
            break;
        case VK_UP:
            if (m_iSelItem > 0) next = m_iSelItem - 1;
            if (m_iSelItem < 0 && count > 0) next = 0;
            break;
        case VK_PRIOR:
            OnScroll(TRUE, SB_PAGEUP, 0);
            if (!m_visible.empty())
                next = static_cast<int>(m_visible.front().panel->GetItemIndex());
            break;
        case VK_NEXT:
            OnScroll(TRUE, SB_PAGEDOWN, 0);
            if (!m_visible.empty()) next = static_cast<int>(m_visible.back().panel->GetItemIndex());
            break;
        case VK_HOME:
            OnScroll(TRUE, SB_TOP, 0);
            if (count > 0) next = 0;
            break;
        case VK_END:
            OnScroll(TRUE, SB_BOTTOM, 0);
            if (count > 0) next = count - 1;
            break;
        default:
            OnKeyToPanel(WM_KEYDOWN, key, MAKELPARAM(repeat, flags));
            return;
    }
    if (next >= 0) {
        EnsureVisible(next);
        SetSel(next, TRUE);
    }
}

LRESULT SListView::OnKeyToPanel(UINT msg, WPARAM wParam, LPARAM lParam) {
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

LRESULT SListView::OnNcMouseMoveMsg(UINT, WPARAM, LPARAM) {
    if (!m_capturePanel) SetHoverPanel(nullptr, 0, CPoint());
    SetMsgHandled(FALSE);
    return 0;
}

UINT SListView::OnGetDlgCode() const {
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

BOOL SListView::OnUpdateCursor(const CPoint& pt) {
    SItemPanel* panel = m_capturePanel ? m_capturePanel : m_hoverPanel;
    if (panel && panel->DoUpdateCursor(pt)) return TRUE;
    return SPanel::OnUpdateCursor(pt);
}

BOOL SListView::UpdateToolTip(const CPoint& pt, SwndToolTipInfo& info) {
    if (m_hoverPanel && m_hoverPanel->DoUpdateToolTip(pt, info)) return TRUE;
    return SPanel::UpdateToolTip(pt, info);
}

// --- IItemContainer ---

void SListView::OnItemSetCapture(SItemPanel* item, BOOL capture) {
    if (capture) {
        m_capturePanel = item;
        SetCapture();
    } else if (m_capturePanel == item) {
        m_capturePanel = nullptr;
        ReleaseCapture();
    }
}

BOOL SListView::OnItemGetRect(const SItemPanel* item, CRect& rect) const {
    for (const VisibleItem& visible : m_visible) {
        if (visible.panel.get() == item) {
            rect = item->GetWindowRect();
            return TRUE;
        }
    }
    return FALSE;
}

void SListView::OnItemRequestRelayout(SItemPanel* item) {
    if (m_locator && !m_locator->IsFixHeight()) {
        UpdateVisibleItems();
    } else if (item) {
        item->SetPanelRect(item->GetWindowRect());
    }
}

}  // namespace kit
