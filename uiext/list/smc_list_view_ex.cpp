#include "uiext/list/smc_list_view_ex.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "kit/skin/skin_obj.h"
#include "kit/skin/skin_pool.h"

namespace kit {

namespace {

constexpr DWORD kRowStates = WndState_Hover | WndState_Check | WndState_PushDown;
// Passes of one refresh: bindings may change row heights or ask for a
// refresh themselves (an adapter reacting to a state change).
constexpr int kMaxRefreshPasses = 4;

}  // namespace

// --- observer ---

void SMCListViewDataSetObserverEx::OnChanged() {
    if (m_owner) m_owner->OnDataSetChanged();
}

void SMCListViewDataSetObserverEx::OnInvalidated() {
    if (m_owner) m_owner->OnDataSetInvalidated();
}

void SMCListViewDataSetObserverEx::OnItemChanged(int) {
    if (m_owner) m_owner->OnDataSetChanged();
}

// --- construction ---

SMCListViewEx::SMCListViewEx()
    : m_observer(SAutoRefPtr<SMCListViewDataSetObserverEx>::Adopt(
          new SMCListViewDataSetObserverEx(this))) {
    AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::EventName());
    AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::EventName());
    AddEvent(EventItemPanelClick::EventID, EventItemPanelClick::EventName());
    AddEvent(EventMcRowKey::EventID, EventMcRowKey::EventName());
    SetAttribute(L"focusable", L"1", TRUE);
}

SMCListViewEx::~SMCListViewEx() {
    if (m_adapter) m_adapter->UnregisterDataSetObserver(m_observer);
    m_observer->Detach();
}

HRESULT SMCListViewEx::OnAttrDropBkAlpha(const std::wstring& value, BOOL) {
    const auto parsed = attr::ParseInt(value);
    if (!parsed) return E_INVALIDARG;
    m_dropBkAlpha = std::clamp(*parsed, 0, 255);
    return S_OK;
}

void SMCListViewEx::SetTickSource(std::function<std::uint64_t()> ticks) {
    m_ticks = std::move(ticks);
}

std::uint64_t SMCListViewEx::Now() const {
    if (m_ticks) return m_ticks();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

SXmlNode SMCListViewEx::TemplateNode() const {
    return m_hasTemplate ? m_template.RootElement() : SXmlNode();
}

BOOL SMCListViewEx::InitFromXml(SXmlNode node) {
    const BOOL created = SPanel::InitFromXml(node);
    return created && m_header ? TRUE : FALSE;
}

BOOL SMCListViewEx::CreateChildren(SXmlNode xml) {
    if (!xml) return FALSE;
    if (SXmlNode tpl = xml.Child(L"template")) {
        m_template.Reset();
        m_template.Root().AppendCopy(tpl);
        m_hasTemplate = true;
        const auto itemHeight = SLayoutSize::Parse(tpl.AttributeValue(L"itemHeight"));
        if (itemHeight && !itemHeight->IsSpecial() && itemHeight->GetSize() > 0) {
            m_locator = SAutoRefPtr<IListViewItemLocator>::Adopt(
                new SListViewItemLocatorFix(*itemHeight, m_dividerSize));
        } else {
            const auto defHeight = SLayoutSize::Parse(tpl.AttributeValue(L"defHeight", L"30dp"));
            m_locator = SAutoRefPtr<IListViewItemLocator>::Adopt(new SListViewItemLocatorFlex(
                defHeight ? *defHeight : SLayoutSize(30, LayoutUnit::dp), m_dividerSize));
        }
        m_locator->SetScale(GetScale());
    }
    if (!SPanel::CreateChildren(xml)) return FALSE;
    for (SWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->IsClass(SHeaderCtrl::GetClassName())) {
            m_header = static_cast<SHeaderCtrl*>(child);
            break;
        }
    }
    if (!m_header) return FALSE;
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
    if (!m_locator) return FALSE;
    SAutoRefPtr<IMcAdapterEx> keep(adapter);
    if (m_adapter) m_adapter->UnregisterDataSetObserver(m_observer);
    // A gesture on the old rows ends with them.
    if (m_autoScrolling) KillTimer(TIMER_AUTOSCROLL);
    m_autoScrolling = m_boxSelecting = m_dragging = false;
    m_pressTime = 0;
    ClearPanels();
    m_adapter = adapter;
    m_locator->SetAdapter(adapter);
    m_iSelItem = -1;
    m_iFirstVisible = -1;
    SPanel::SetScrollPos(TRUE, 0, FALSE);
    SPanel::SetScrollPos(FALSE, 0, FALSE);
    if (!m_adapter) {
        UpdateScrollBars();
        UpdateHeaderCtrl();
        Invalidate();
        return TRUE;
    }
    m_adapter->InitByTemplate(TemplateNode());
    m_adapter->RegisterDataSetObserver(m_observer);
    m_caches.resize(static_cast<size_t>(std::max(1, m_adapter->GetViewTypeCount())));
    OnDataSetChanged();
    return TRUE;
}

// --- geometry ---

int SMCListViewEx::GetHeaderHeight() const {
    return std::max(0, m_headerHeight.ToPixelValue(GetScale()));
}

CRect SMCListViewEx::GetListRect() const {
    CRect rect = GetClientRect();
    rect.top = std::min(rect.bottom, rect.top + GetHeaderHeight());
    return rect;
}

int SMCListViewEx::HeaderWidth() const {
    return m_header ? m_header->GetTotalWidth() : 0;
}

CRect SMCListViewEx::RowRect(int iItem) const {
    const CRect list = GetListRect();
    const int left = GetClientRect().left - GetScrollPos(FALSE);
    const int top = list.top + m_locator->Item2Position(iItem) - GetScrollPos(TRUE);
    return CRect(left, top, left + HeaderWidth(), top + m_locator->GetItemHeight(iItem));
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
    CRect rect(client.left - GetScrollPos(FALSE), client.top, client.right,
               client.top + GetHeaderHeight());
    rect.bottom = std::min(rect.bottom, client.bottom);
    m_header->Move(rect);
}

void SMCListViewEx::PlaceColumns(SItemPanel* panel) {
    if (!m_header || !m_adapter) return;
    int x = 0;
    const int count = m_header->GetItemCount();
    for (int order = 0; order < count; ++order) {
        const int index = m_header->GetOriItemIndex(order);
        if (index < 0) continue;
        SWindow* column = panel->FindChildByName(m_adapter->GetColumnName(index));
        const int width = m_header->IsItemVisible(index) ? m_header->GetItemWidth(index) : 0;
        if (column) {
            // Loading: the panel is laid out once when it is placed.
            column->SetAttribute(
                L"pos", std::to_wstring(x) + L"px,0," + std::to_wstring(x + width) + L"px,-0",
                TRUE);
        }
        x += width;
    }
}

void SMCListViewEx::UpdateRowsToHeader() {
    if (!m_locator) return;
    for (const VisibleItem& item : m_visible) {
        PlaceColumns(item.panel);
        item.panel->SetPanelRect(RowRect(static_cast<int>(item.panel->GetItemIndex())));
    }
    InvalidateRect(GetListRect());
}

void SMCListViewEx::UpdateScrollBars() {
    CRect inner;
    SWindow::GetClientRect(&inner);
    const CSize content(HeaderWidth(), m_locator ? m_locator->GetTotalHeight() : 0);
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

// --- panels ---

void SMCListViewEx::ClearPanels() {
    if (m_capturePanel) {
        m_capturePanel = nullptr;
        ReleaseListCapture();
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

int SMCListViewEx::GetCachedPanelCount() const {
    size_t count = 0;
    for (const auto& cache : m_caches) count += cache.size();
    return static_cast<int>(count);
}

SAutoRefPtr<SItemPanel> SMCListViewEx::TakePanel(int viewType) {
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
    panel->subscribeEvent(EventItemPanelClick::EventID,
                          Subscriber(&SMCListViewEx::OnItemClick, this));
    return panel;
}

void SMCListViewEx::ReturnPanel(VisibleItem item) {
    SItemPanel* panel = item.panel;
    if (panel == m_hoverPanel) {
        m_hoverPanel = nullptr;
        panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    }
    panel->OnReleaseSwndCapture();
    if (panel == m_capturePanel) {
        m_capturePanel = nullptr;
        ReleaseListCapture();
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

SItemPanel* SMCListViewEx::GetItemPanel(int iItem) const {
    if (iItem < 0) return nullptr;
    for (const VisibleItem& item : m_visible) {
        if (item.panel->GetItemIndex() == iItem) return item.panel;
    }
    return nullptr;
}

SItemPanel* SMCListViewEx::PanelAt(const CPoint& pt) const {
    if (!GetListRect().PtInRect(pt)) return nullptr;
    for (const VisibleItem& item : m_visible) {
        if (item.panel->GetWindowRect().PtInRect(pt)) return item.panel;
    }
    return nullptr;
}

int SMCListViewEx::HitTest(const CPoint& pt) const {
    const SItemPanel* panel = PanelAt(pt);
    return panel ? static_cast<int>(panel->GetItemIndex()) : -1;
}

int SMCListViewEx::FirstVisibleRow() const {
    return m_visible.empty() ? -1 : static_cast<int>(m_visible.front().panel->GetItemIndex());
}

int SMCListViewEx::LastVisibleRow() const {
    return m_visible.empty() ? -1 : static_cast<int>(m_visible.back().panel->GetItemIndex());
}

LPARAM SMCListViewEx::RelativePoint(const SItemPanel* panel, const CPoint& pt) {
    const CRect rc = panel->GetWindowRect();
    return MAKELPARAM(pt.x - rc.left, pt.y - rc.top);
}

void SMCListViewEx::RefreshVisibleRows() {
    if (m_refreshDepth > 0) {
        // Asked again from inside a pass: the running refresh repeats.
        ++m_refreshDepth;
        return;
    }
    SAutoRefPtr<SMCListViewEx> keep(this);
    m_refreshPending = false;
    for (int pass = 0; pass < kMaxRefreshPasses; ++pass) {
        m_refreshDepth = 1;
        if (!m_adapter || !m_locator) {
            std::vector<VisibleItem> old = std::move(m_visible);
            m_visible.clear();
            for (VisibleItem& item : old) ReturnPanel(std::move(item));
            m_iFirstVisible = -1;
            break;
        }
        const CRect list = GetListRect();
        const int count = m_adapter->GetItemCount();
        const int totalBefore = m_locator->GetTotalHeight();
        const int scroll = GetScrollPos(TRUE);
        int first = count > 0 ? m_locator->Position2Item(scroll) : -1;
        if (first < 0 && count > 0) first = scroll <= 0 ? 0 : count - 1;

        std::vector<VisibleItem> old = std::move(m_visible);
        m_visible.clear();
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
        const int width = HeaderWidth();
        const int left = GetClientRect().left - GetScrollPos(FALSE);
        const SXmlNode tpl = TemplateNode();
        int top = list.top + m_locator->Item2Position(first) - scroll;
        for (int i = first; i >= 0 && i < count && top < list.bottom; ++i) {
            DWORD state = 0;
            if (i == m_hoverItem) state |= WndState_Hover;
            if (m_adapter->IsSelected(i)) state |= WndState_Check;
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
            int height = m_locator->GetItemHeight(i);
            panel->SetPanelRect(CRect(left, top, left + width, top + height));
            m_adapter->BindItemView(i, panel, tpl);
            if (!m_locator->IsFixHeight()) {
                const CSize wanted =
                    m_adapter->GetViewSize(i, panel, CRect(0, 0, width, list.Height()));
                m_locator->SetItemHeight(i, wanted.cy);
                height = m_locator->GetItemHeight(i);
            }
            PlaceColumns(panel);
            panel->SetPanelRect(CRect(left, top, left + width, top + height));
            if (i == m_hoverItem) m_hoverPanel = panel;
            m_visible.push_back(VisibleItem{std::move(panel), viewType});
            top += height + divider;
        }
        for (VisibleItem& item : old) ReturnPanel(std::move(item));
        m_iFirstVisible = m_visible.empty() ? -1 : first;
        if (!m_hoverPanel) m_hoverItem = -1;

        const bool heightsChanged = m_locator->GetTotalHeight() != totalBefore;
        if (heightsChanged) UpdateScrollBars();
        const bool askedAgain = m_refreshDepth > 1;
        m_refreshDepth = 0;
        if (!heightsChanged && !askedAgain) break;
    }
    m_refreshDepth = 0;
    if (!m_painting) Invalidate();
}

// --- adapter notifications ---

void SMCListViewEx::OnDataSetChanged() {
    if (!m_adapter || !m_locator) return;
    m_locator->OnDataSetChanged();
    if (m_iSelItem >= m_adapter->GetItemCount()) m_iSelItem = -1;
    UpdateScrollBars();
    UpdateHeaderCtrl();
    // The header may have changed its width with the bars.
    UpdateScrollBars();
    RefreshVisibleRows();
}

void SMCListViewEx::OnDataSetInvalidated() {
    m_refreshPending = true;
    Invalidate();
}

// --- header ---

int SMCListViewEx::InsertColumn(int iCol, const std::wstring& text, int width, LPARAM data) {
    if (!m_header) return -1;
    const int index = m_header->InsertItem(iCol, text, width, ST_NULL, data);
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
    if (!m_adapter || !m_header) return false;
    const int count = m_header->GetItemCount();
    std::vector<SHDSORTFLAG> flags(static_cast<size_t>(count));
    for (int order = 0; order < count; ++order) {
        flags[static_cast<size_t>(order)] = m_header->GetItemSort(m_header->GetOriItemIndex(order));
    }
    const int clicked = m_header->GetItemOrder(static_cast<EventHeaderClick*>(evt)->iItem);
    if (!m_adapter->OnSort(clicked, flags.data(), count)) return false;
    for (int order = 0; order < count; ++order) {
        m_header->SetItemSort(m_header->GetOriItemIndex(order), flags[static_cast<size_t>(order)]);
    }
    OnDataSetChanged();
    return false;
}

// --- selection and scrolling ---

void SMCListViewEx::SetSel(int iItem, BOOL notify) {
    if (!m_adapter || iItem >= m_adapter->GetItemCount()) return;
    if (iItem < 0) iItem = -1;
    SAutoRefPtr<SMCListViewEx> keep(this);
    const int old = m_iSelItem;
    m_iSelItem = iItem;
    m_adapter->SelectOnly(iItem);
    if (notify) {
        EventLVSelChanging evt(this);
        evt.iOldSel = old;
        evt.iNewSel = iItem;
        FireEvent(evt);
        if (evt.bCancel) {
            m_iSelItem = old;
            if (m_adapter) m_adapter->SelectOnly(old);
            return;
        }
    }
    if (iItem == old) return;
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
        evt.iNewSel = iItem;
        FireEvent(evt);
    }
}

void SMCListViewEx::EnsureVisible(int iItem) {
    if (!m_adapter || !m_locator || iItem < 0 || iItem >= m_adapter->GetItemCount()) return;
    // Flexible rows are measured when they are bound: a second round puts
    // a row that turned out taller or shorter at the edge.
    for (int round = 0; round < 2; ++round) {
        const int pos = m_locator->Item2Position(iItem);
        const int height = m_locator->GetItemHeight(iItem);
        const int view = GetListRect().Height();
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

BOOL SMCListViewEx::SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw) {
    const BOOL changed = SPanel::SetScrollPos(bVertical, nNewPos, bRedraw);
    if (changed && bVertical) RefreshVisibleRows();
    if (changed && !bVertical) {
        UpdateHeaderCtrl();
        UpdateRowsToHeader();
    }
    return changed;
}

BOOL SMCListViewEx::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    SAutoRefPtr<SMCListViewEx> keep(this);
    const int old = GetScrollPos(bVertical);
    SPanel::OnScroll(bVertical, uCode, nPos);
    const int now = GetScrollPos(bVertical);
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
        } else if (m_pointerInside && !m_capturePanel) {
            // The rows moved under a resting pointer.
            SetHoverPanel(PanelAt(m_lastPt), 0, m_lastPt);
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
    m_painting = true;
    if (m_refreshPending) RefreshVisibleRows();
    {
        SClipGuard guard(rt, GetListRect());
        const CRect clip = rt->GetClipBox();
        const int divider = m_locator ? m_locator->GetDividerSize() : 0;
        ISkinObj* dividerSkin =
            m_dividerSkin.empty() ? nullptr : GETSKIN(m_dividerSkin, GetScale());
        for (const VisibleItem& item : m_visible) {
            const CRect rc = item.panel->GetWindowRect();
            if (!(rc & clip).IsRectEmpty()) item.panel->Draw(rt, clip);
            const CRect gap(rc.left, rc.bottom, rc.right, rc.bottom + divider);
            if (dividerSkin && divider > 0 && !(gap & clip).IsRectEmpty()) {
                dividerSkin->DrawByState(rt, gap, 0, GetStyle().GetAlpha());
            }
        }
        if (m_boxSelecting) PaintBox(rt);
    }
    if (!m_boxSelecting && m_dragging && m_hoverPanel) PaintDropLine(rt);
    m_painting = false;
}

// --- layout ---

void SMCListViewEx::OnSize(UINT type, CSize size) {
    SPanel::OnSize(type, size);
    UpdateScrollBars();
    UpdateHeaderCtrl();
    UpdateScrollBars();
    UpdateRowsToHeader();
    RefreshVisibleRows();
}

void SMCListViewEx::OnScaleChanged(int scale) {
    SPanel::OnScaleChanged(scale);
    if (m_locator) m_locator->SetScale(scale);
    for (const VisibleItem& item : m_visible) {
        item.panel->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    }
    for (const auto& cache : m_caches) {
        for (const auto& panel : cache) {
            panel->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
        }
    }
    if (m_header) {
        m_header->SetAttribute(L"pos", L"0,0,-0," + std::to_wstring(GetHeaderHeight()) + L"px",
                               TRUE);
    }
    OnDataSetChanged();
}

void SMCListViewEx::OnDestroy() {
    if (m_autoScrolling) KillTimer(TIMER_AUTOSCROLL);
    m_autoScrolling = false;
    m_boxSelecting = false;
    m_dragging = false;
    if (m_adapter) m_adapter->UnregisterDataSetObserver(m_observer);
    ClearPanels();
    m_adapter = nullptr;
    SPanel::OnDestroy();
}

void SMCListViewEx::OnItemRequestRelayout(SItemPanel* item) {
    if (m_locator && !m_locator->IsFixHeight()) {
        RefreshVisibleRows();
    } else if (item) {
        item->SetPanelRect(item->GetWindowRect());
    }
}

BOOL SMCListViewEx::OnItemGetRect(const SItemPanel* item, CRect& rect) const {
    for (const VisibleItem& visible : m_visible) {
        if (visible.panel.get() == item) {
            rect = item->GetWindowRect();
            return TRUE;
        }
    }
    return FALSE;
}

void SMCListViewEx::OnItemSetCapture(SItemPanel* item, BOOL capture) {
    if (capture) {
        m_capturePanel = item;
        SetCapture();
    } else if (m_capturePanel == item) {
        m_capturePanel = nullptr;
        ReleaseListCapture();
    }
}

void SMCListViewEx::ReleaseListCapture() {
    // A gesture holds the mouse until the button is released, even when
    // the row that took it scrolls away.
    if (!m_buttonDown) ReleaseCapture();
}

}  // namespace kit
