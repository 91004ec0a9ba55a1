/*
 * Manages the row panels of a list view. It binds adapter rows to pooled SItemPanel objects,
 * places them through the row locator, tracks the current, hovered and captured rows, and paints
 * them. Refresh repeats BindPass until row heights and re-entrant refresh requests settle, with a
 * limit on the number of passes. BindPass keeps the panels of rows that stay visible with the same
 * view type, sends other panels back to pools kept per view type, and takes new ones from those
 * pools. The owner provides the rows rectangle, the selection test, scrolling and capture release,
 * and the class answers the container requests of its own panels. Paint first runs a refresh that
 * RefreshAtPaint deferred.
 */
#include "kit/list/item_rows.h"

#include <algorithm>

#include "kit/list/list_events.h"
#include "kit/panel/spanel.h"
#include "kit/skin/skin_obj.h"

namespace kit {

namespace {

// These states are cleared when a panel returns to a pool and are set again on every bind.
constexpr DWORD kRowStates = WndState_Hover | WndState_Check | WndState_PushDown;
// Passes of one refresh: bindings may change row heights or ask for a
// refresh themselves (an adapter reacting to a state change).
constexpr int kMaxRefreshPasses = 4;

}  // namespace

SItemRows::SItemRows(SPanel* list, IItemContainer* container, IItemRowsOwner* owner)
    : m_list(list), m_container(container), m_owner(owner) {}

SItemRows::~SItemRows() = default;

// --- template, locator, adapter ---

bool SItemRows::TakeTemplate(SXmlNode tpl, const SLayoutSize& divider, bool flexible) {
    // The template is copied into a document owned here, so the caller's node need not outlive it;
    // TemplateNode hands this copy to each BindItemView.
    m_template.Reset();
    m_template.Root().AppendCopy(tpl);
    m_hasTemplate = true;
    const auto itemHeight = SLayoutSize::Parse(tpl.AttributeValue(L"itemHeight"));
    // A positive, non-special itemHeight picks fixed rows even for a flexible list. A list that is
    // not flexible and has no such height returns false, with the template already replaced and
    // the previous locator kept.
    if (itemHeight && !itemHeight->IsSpecial() && itemHeight->GetSize() > 0) {
        m_locator = SAutoRefPtr<IListViewItemLocator>::Adopt(
            new SListViewItemLocatorFix(*itemHeight, divider));
    } else if (flexible) {
        const auto defHeight = SLayoutSize::Parse(tpl.AttributeValue(L"defHeight", L"30dp"));
        m_locator = SAutoRefPtr<IListViewItemLocator>::Adopt(new SListViewItemLocatorFlex(
            defHeight ? *defHeight : SLayoutSize(30, LayoutUnit::dp), divider));
    } else {
        return false;
    }
    // The locator converts dp sizes at the list's scale.
    m_locator->SetScale(m_list->GetScale());
    return true;
}

SXmlNode SItemRows::TemplateNode() const {
    return m_hasTemplate ? m_template.RootElement() : SXmlNode();
}

void SItemRows::SetLocator(IListViewItemLocator* locator) {
    // A null locator is accepted; Refresh then just returns every panel.
    m_locator = locator;
    if (!m_locator) return;
    m_locator->SetScale(m_list->GetScale());
    m_locator->SetAdapter(m_adapter);
}

void SItemRows::SetAdapter(ILvAdapter* adapter, ILvDataSetObserver* observer) {
    // Holds a reference to the new adapter while the old one is dropped and the panels are
    // destroyed.
    SAutoRefPtr<ILvAdapter> keep(adapter);
    if (m_adapter) m_adapter->UnregisterDataSetObserver(observer);
    // Panels are destroyed before the switch, so no panel stays bound to the old adapter's rows.
    ClearPanels();
    m_adapter = adapter;
    if (m_locator) m_locator->SetAdapter(m_adapter);
    m_sel = -1;
    m_firstVisible = -1;
    if (!m_adapter) return;
    m_adapter->InitByTemplate(TemplateNode());
    m_adapter->RegisterDataSetObserver(observer);
    // One pool per view type, at least one; the pools were emptied by ClearPanels above.
    m_caches.resize(static_cast<size_t>(std::max(1, m_adapter->GetViewTypeCount())));
}

bool SItemRows::OnDataSetChanged() {
    if (!m_adapter || !m_locator) return false;
    m_locator->OnDataSetChanged();
    // A selection beyond the new row count is dropped; the locator has already forgotten its
    // measured heights.
    if (m_sel >= m_adapter->GetItemCount()) m_sel = -1;
    return true;
}

// --- panels ---

void SItemRows::ClearPanels() {
    if (m_capture) {
        m_capture = nullptr;
        m_owner->ReleaseRowCapture();
    }
    m_hover = nullptr;
    m_hoverItem = -1;
    // The panels are gathered locally and destroyed only after both member lists are empty, so
    // destroy handlers find no panels left here; the local vector keeps them alive until then.
    std::vector<SAutoRefPtr<SItemPanel>> all;
    for (VisibleItem& item : m_visible) all.push_back(std::move(item.panel));
    for (auto& cache : m_caches) {
        for (auto& panel : cache) all.push_back(std::move(panel));
    }
    m_visible.clear();
    m_caches.clear();
    for (const auto& panel : all) panel->SendSwndMessage(WM_DESTROY);
}

int SItemRows::GetCachedPanelCount() const {
    size_t count = 0;
    for (const auto& cache : m_caches) count += cache.size();
    return static_cast<int>(count);
}

SAutoRefPtr<SItemPanel> SItemRows::TakePanel(int viewType) {
    // A view type beyond the known pools grows them instead of failing.
    if (static_cast<size_t>(viewType) >= m_caches.size()) {
        m_caches.resize(static_cast<size_t>(viewType) + 1);
    }
    auto& cache = m_caches[static_cast<size_t>(viewType)];
    if (!cache.empty()) {
        SAutoRefPtr<SItemPanel> panel = std::move(cache.back());
        cache.pop_back();
        return panel;
    }
    // New panels start without children; BindItemView builds them from the template. The click
    // subscription stays with the panel through its later reuse.
    SAutoRefPtr<SItemPanel> panel = SItemPanel::Create(m_list, SXmlNode(), m_container);
    panel->subscribeEvent(EventItemPanelClick::EventID, Subscriber(&SItemRows::OnItemClick, this));
    return panel;
}

void SItemRows::ReturnPanel(VisibleItem item) {
    // Releasing a panel undoes hover, inner capture, host capture, inner hover, focus and row
    // states, so that a reused panel starts clean.
    SItemPanel* panel = item.panel;
    if (panel == m_hover) {
        m_hover = nullptr;
        panel->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
    }
    panel->OnReleaseSwndCapture();
    if (panel == m_capture) {
        m_capture = nullptr;
        m_owner->ReleaseRowCapture();
    }
    panel->ClearInnerHover();
    panel->OnSetSwndFocus(0);
    panel->ModifyState(0, kRowStates);
    panel->SetVisible(FALSE);
    // Index -1 keeps GetItemPanel and hit tests from finding a pooled panel.
    panel->SetItemIndex(-1);
    const size_t type = static_cast<size_t>(item.viewType);
    if (type >= m_caches.size()) m_caches.resize(type + 1);
    m_caches[type].push_back(std::move(item.panel));
}

void SItemRows::ReturnAll() {
    // m_visible is emptied first, so OnItemGetRect already answers FALSE while panels are
    // released.
    std::vector<VisibleItem> old = std::move(m_visible);
    m_visible.clear();
    for (VisibleItem& item : old) ReturnPanel(std::move(item));
}

SItemPanel* SItemRows::GetItemPanel(int item) const {
    if (item < 0) return nullptr;
    for (const VisibleItem& visible : m_visible) {
        if (visible.panel->GetItemIndex() == item) return visible.panel;
    }
    return nullptr;
}

SItemPanel* SItemRows::PanelAt(const CPoint& pt) const {
    // Points outside the rows rectangle never hit a panel, even where a panel rectangle reaches
    // beyond it.
    if (!m_owner->GetRowsRect().PtInRect(pt)) return nullptr;
    for (const VisibleItem& item : m_visible) {
        if (item.panel->GetWindowRect().PtInRect(pt)) return item.panel;
    }
    return nullptr;
}

int SItemRows::HitTest(const CPoint& pt) const {
    const SItemPanel* panel = PanelAt(pt);
    return panel ? static_cast<int>(panel->GetItemIndex()) : -1;
}

std::vector<SItemPanel*> SItemRows::GetVisiblePanels() const {
    std::vector<SItemPanel*> panels;
    for (const VisibleItem& item : m_visible) panels.push_back(item.panel);
    return panels;
}

int SItemRows::FirstVisibleRow() const {
    return m_visible.empty() ? -1 : static_cast<int>(m_visible.front().panel->GetItemIndex());
}

int SItemRows::LastVisibleRow() const {
    return m_visible.empty() ? -1 : static_cast<int>(m_visible.back().panel->GetItemIndex());
}

LPARAM SItemRows::RelativePoint(const SItemPanel* panel, const CPoint& pt) {
    const CRect rc = panel->GetWindowRect();
    // pt is in host client coordinates; panels expect coordinates relative to their own top-left.
    return MAKELPARAM(pt.x - rc.left, pt.y - rc.top);
}

void SItemRows::SetScale(int scale) {
    if (m_locator) m_locator->SetScale(scale);
    for (const VisibleItem& item : m_visible) {
        item.panel->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    }
    // Pooled panels are rescaled too, so a reused panel does not keep an old scale.
    for (const auto& cache : m_caches) {
        for (const auto& panel : cache) {
            panel->SendSwndMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
        }
    }
}

// --- refresh ---

void SItemRows::Refresh() {
    // Whatever asked for a refresh at the paint is served by this one.
    m_refreshPending = false;
    // A nested call, made from a binding or an owner callback, only raises the depth; the running
    // loop sees it and makes another pass.
    if (m_refreshDepth > 0) {
        ++m_refreshDepth;
        return;
    }
    // Keeps the list alive while adapter and owner callbacks run.
    SAutoRefPtr<SWindow> keep(m_list);
    for (int pass = 0; pass < kMaxRefreshPasses; ++pass) {
        m_refreshDepth = 1;
        if (!m_adapter || !m_locator) {
            ReturnAll();
            m_firstVisible = -1;
            break;
        }
        const bool heightsChanged = BindPass();
        // The total height changed, so the owner can update things that depend on it, such as the
        // scroll range.
        if (heightsChanged) m_owner->OnRowsHeightChanged();
        const bool askedAgain = m_refreshDepth > 1;
        m_refreshDepth = 0;
        // Stops once a pass changes no height and no one asked again, or after kMaxRefreshPasses
        // passes.
        if (!heightsChanged && !askedAgain) break;
    }
    m_refreshDepth = 0;
    // During Paint the result is drawn at once, so no further invalidation is needed.
    if (!m_painting) m_list->Invalidate();
}

bool SItemRows::BindPass() {
    const CRect rows = m_owner->GetRowsRect();
    const int count = m_adapter->GetItemCount();
    const int totalBefore = m_locator->GetTotalHeight();
    const int scroll = m_list->GetScrollPos(TRUE);
    int first = count > 0 ? m_locator->Position2Item(scroll) : -1;
    // A scroll position past the content shows the last row; one at or before the top shows row 0.
    if (first < 0 && count > 0) first = scroll <= 0 ? 0 : count - 1;

    std::vector<VisibleItem> old = std::move(m_visible);
    m_visible.clear();
    // Rows above the new first row cannot be shown: their panels go back
    // to the pools before new rows look there.
    for (auto it = old.begin(); it != old.end();) {
        const long index = it->panel->GetItemIndex();
        // Rows beyond a shrunken row count are also returned.
        if (index < first || index >= count) {
            ReturnPanel(std::move(*it));
            it = old.erase(it);
        } else {
            ++it;
        }
    }

    const int divider = m_locator->GetDividerSize();
    int left = rows.left;
    int width = rows.Width();
    // The owner may narrow the horizontal span of the rows.
    m_owner->GetRowSpan(left, width);
    const SXmlNode tpl = TemplateNode();
    // The first row may start above the rectangle. Example: rows.top 0, row 2 at 64 and scroll 70
    // give top -6, so 6 px of the row are hidden.
    int top = rows.top + m_locator->Item2Position(first) - scroll;
    // Binding stops when the next row would start at or below the bottom edge, or when the rows
    // run out.
    for (int i = first; i >= 0 && i < count && top < rows.bottom; ++i) {
        DWORD state = 0;
        if (i == m_hoverItem) state |= WndState_Hover;
        if (m_owner->IsRowSelected(i)) state |= WndState_Check;
        // Negative view types are treated as type 0.
        const int viewType = std::max(0, m_adapter->GetViewType(i, state));
        SAutoRefPtr<SItemPanel> panel;
        for (auto it = old.begin(); it != old.end(); ++it) {
            // A panel is reused only for the same row and view type; otherwise the old one goes
            // back to its pool after the loop.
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
        panel->SetPanelRect(CRect(left, top, left + width, top + height));
        m_adapter->BindItemView(i, panel, tpl);
        if (!m_locator->IsFixHeight()) {
            // Flexible rows are measured for the row width. A changed height alters the total,
            // BindPass then returns true, and Refresh makes another pass.
            const CSize wanted =
                m_adapter->GetViewSize(i, panel, CRect(0, 0, width, rows.Height()));
            m_locator->SetItemHeight(i, wanted.cy);
            height = m_locator->GetItemHeight(i);
        }
        m_owner->OnRowBound(panel);
        // The rectangle is set again with the measured height.
        panel->SetPanelRect(CRect(left, top, left + width, top + height));
        // The hovered row may have changed its view type, and so its panel.
        if (i == m_hoverItem) m_hover = panel;
        m_visible.push_back(VisibleItem{std::move(panel), viewType});
        top += height + divider;
    }
    // Leftover panels are returned only after the loop, so every row first had the chance to reuse
    // its panel.
    for (VisibleItem& item : old) ReturnPanel(std::move(item));
    m_firstVisible = m_visible.empty() ? -1 : first;
    // A hovered row that is no longer bound lost its panel in ReturnPanel, so the hover index is
    // cleared too.
    if (!m_hover) m_hoverItem = -1;
    return m_locator->GetTotalHeight() != totalBefore;
}

void SItemRows::RefreshAtPaint() {
    // Any Refresh before the paint clears this flag, so a deferred refresh runs at most once.
    m_refreshPending = true;
    m_list->Invalidate();
}

// --- current row ---

void SItemRows::SetSel(int item, bool notify) {
    // Indexes at or past the row count are ignored; any negative index means no selection.
    if (!m_adapter || item >= m_adapter->GetItemCount()) return;
    if (item < 0) item = -1;
    SAutoRefPtr<SWindow> keep(m_list);
    const int old = m_sel;
    m_sel = item;
    // The owner hears of the new row before the changing event and hears the old row again if a
    // handler cancels.
    m_owner->OnCurrentRowSet(item);
    if (notify) {
        EventLVSelChanging evt(m_list);
        evt.iOldSel = old;
        evt.iNewSel = item;
        m_list->FireEvent(evt);
        if (evt.bCancel) {
            m_sel = old;
            m_owner->OnCurrentRowSet(old);
            return;
        }
    }
    // When notify is set, an unchanged selection still fires the changing event but not the
    // changed event.
    if (old == item) return;
    // Only visible panels get their check state here; other rows take it at their next bind
    // through IsRowSelected.
    if (SItemPanel* panel = GetItemPanel(old)) {
        panel->OnSetSwndFocus(0);
        panel->ModifyState(0, WndState_Check, TRUE);
    }
    if (SItemPanel* panel = GetItemPanel(m_sel)) panel->ModifyState(WndState_Check, 0, TRUE);
    if (notify) {
        EventLVSelChanged evt(m_list);
        evt.iOldSel = old;
        evt.iNewSel = m_sel;
        m_list->FireEvent(evt);
    }
}

void SItemRows::EnsureVisible(int item) {
    if (!m_adapter || !m_locator || item < 0 || item >= m_adapter->GetItemCount()) return;
    // Flexible rows are measured when they are bound: a second round puts
    // a row that turned out taller or shorter at the edge.
    for (int round = 0; round < 2; ++round) {
        const int pos = m_locator->Item2Position(item);
        const int height = m_locator->GetItemHeight(item);
        const int view = m_owner->GetRowsRect().Height();
        const int scroll = m_list->GetScrollPos(TRUE);
        int target = scroll;
        // Example: a 100 px view at scroll 0 and a 30 px row at 150 give target 150 + 30 - 100 =
        // 80.
        if (pos < scroll) {
            target = pos;
        } else if (pos + height > scroll + view) {
            target = pos + height - view;
        } else {
            return;
        }
        m_owner->ScrollRows(SB_THUMBPOSITION, target);
        // Fixed rows need one round; flexible rows bound by the scroll may have new heights, so
        // their place is checked again.
        if (!m_locator || m_locator->IsFixHeight()) return;
    }
}

bool SItemRows::NavigateByKey(UINT key, bool upFromNone) {
    if (!m_adapter) return false;
    const int count = m_adapter->GetItemCount();
    int next = -1;
    switch (key) {
        case VK_DOWN:
            // With no selection (-1), down selects row 0.
            if (m_sel + 1 < count) next = m_sel + 1;
            break;
        case VK_UP:
            if (m_sel > 0) next = m_sel - 1;
            // Up from no selection selects row 0 only when upFromNone is set.
            if (upFromNone && m_sel < 0 && count > 0) next = 0;
            break;
        case VK_PRIOR:
        case VK_HOME:
            m_owner->ScrollRows(key == VK_HOME ? SB_TOP : SB_PAGEUP, 0);
            // Page and Home/End scroll first and then select the first or last visible row.
            next = FirstVisibleRow();
            break;
        case VK_NEXT:
        case VK_END:
            m_owner->ScrollRows(key == VK_END ? SB_BOTTOM : SB_PAGEDOWN, 0);
            next = LastVisibleRow();
            break;
        default:
            return false;
    }
    if (next >= 0) {
        EnsureVisible(next);
        SetSel(next, true);
    }
    // Handled keys return true even when no row changes.
    return true;
}

bool SItemRows::OnItemClick(EventArgs* evt) {
    SObject* sender = evt->Sender();
    if (!sender || !sender->IsClass(SItemPanel::GetClassName())) return false;
    const int item = static_cast<int>(static_cast<SItemPanel*>(sender)->GetItemIndex());
    // Clicking the current row fires no new selection events.
    if (item >= 0 && item != m_sel) SetSel(item, true);
    return true;
}

// --- pointer ---

void SItemRows::NotePointer(const CPoint& pt) {
    m_lastPt = pt;
    m_pointerInside = true;
}

void SItemRows::SetHoverPanel(SItemPanel* panel, WPARAM keys, const CPoint& pt) {
    if (panel == m_hover) return;
    // The old panel is held so its leave handlers cannot free it while it is used here.
    SAutoRefPtr<SItemPanel> old(m_hover);
    m_hover = panel;
    m_hoverItem = panel ? static_cast<int>(panel->GetItemIndex()) : -1;
    if (old) {
        old->DoFrameEvent(WM_MOUSELEAVE, 0, 0);
        old->Invalidate();
    }
    // The old panel's handlers may have moved the hover on.
    if (panel && panel == m_hover) {
        panel->DoFrameEvent(WM_MOUSEHOVER, keys, RelativePoint(panel, pt));
        panel->Invalidate();
    }
}

void SItemRows::PointerLeft(bool leftList) {
    if (leftList) m_pointerInside = false;
    // While a row holds the capture, the hover is kept.
    if (!m_capture) SetHoverPanel(nullptr, 0, CPoint());
}

void SItemRows::RehoverAfterScroll() {
    // After a scroll another panel may lie under the last known pointer position.
    if (m_pointerInside && !m_capture) SetHoverPanel(PanelAt(m_lastPt), 0, m_lastPt);
}

void SItemRows::DropCapture() {
    // Releases only the panel's inner capture; the owner is not asked to release the host capture.
    if (!m_capture) return;
    m_capture->OnReleaseSwndCapture();
    m_capture = nullptr;
}

LRESULT SItemRows::SendMouse(SItemPanel* panel, UINT msg, WPARAM wParam, const CPoint& pt,
                             BOOL* handled) {
    SAutoRefPtr<SItemPanel> keep(panel);
    return panel->DoFrameEvent(msg, wParam, RelativePoint(panel, pt), handled);
}

LRESULT SItemRows::KeyToCurrent(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
    // Keys reach only the current row's panel; handled stays FALSE when that row has no visible
    // panel.
    handled = FALSE;
    SItemPanel* panel = GetItemPanel(m_sel);
    if (!panel) return 0;
    SAutoRefPtr<SItemPanel> keep(panel);
    return panel->DoFrameEvent(msg, wParam, lParam, &handled);
}

BOOL SItemRows::UpdateCursor(const CPoint& pt) {
    SItemPanel* panel = PointerPanel();
    return panel && panel->DoUpdateCursor(pt);
}

BOOL SItemRows::UpdateToolTip(const CPoint& pt, SwndToolTipInfo& info) {
    SItemPanel* panel = PointerPanel();
    return panel && panel->DoUpdateToolTip(pt, info);
}

// --- painting ---

void SItemRows::Paint(IRenderTarget* rt, const CRect& rect, const ItemRowsLook& look) {
    // m_painting stops Refresh from invalidating the list during the paint.
    m_painting = true;
    if (m_refreshPending) Refresh();
    SClipGuard guard(rt, rect);
    const CRect clip = rt->GetClipBox();
    const int divider = m_locator ? m_locator->GetDividerSize() : 0;
    for (const VisibleItem& item : m_visible) {
        const CRect rc = item.panel->GetWindowRect();
        if (!(rc & clip).IsRectEmpty()) {
            const DWORD state = item.panel->GetState();
            // The selection background wins over the hover background; CR_INVALID means no fill.
            if ((state & WndState_Check) && look.selBkgnd != CR_INVALID) {
                rt->FillSolidRect(rc, look.selBkgnd);
            } else if ((state & WndState_Hover) && look.hoverBkgnd != CR_INVALID) {
                rt->FillSolidRect(rc, look.hoverBkgnd);
            }
            item.panel->Draw(rt, clip);
        }
        // The divider gap below each visible row is painted with the skin or, failing that, with
        // the color.
        const CRect gap(rc.left, rc.bottom, rc.right, rc.bottom + divider);
        if (divider > 0 && !(gap & clip).IsRectEmpty()) {
            if (look.dividerSkin) {
                look.dividerSkin->DrawByState(rt, gap, 0, look.alpha);
            } else if (look.dividerColor != CR_INVALID) {
                rt->FillSolidRect(gap, look.dividerColor);
            }
        }
    }
    m_painting = false;
}

// --- what a row panel asks ---

void SItemRows::OnItemSetCapture(SItemPanel* item, BOOL capture) {
    if (capture) {
        m_capture = item;
        // The host takes the capture, so mouse input outside the panel still reaches the list.
        m_list->SetCapture();
    } else if (m_capture == item) {
        m_capture = nullptr;
        m_owner->ReleaseRowCapture();
    }
}

BOOL SItemRows::OnItemGetRect(const SItemPanel* item, CRect& rect) const {
    // Pooled panels are not in m_visible and get FALSE.
    for (const VisibleItem& visible : m_visible) {
        if (visible.panel.get() == item) {
            rect = item->GetWindowRect();
            return TRUE;
        }
    }
    return FALSE;
}

void SItemRows::OnItemRequestRelayout(SItemPanel* item) {
    // Flexible rows are measured again by a full refresh; fixed rows only lay out again in their
    // current rectangle.
    if (m_locator && !m_locator->IsFixHeight()) {
        Refresh();
    } else if (item) {
        item->SetPanelRect(item->GetWindowRect());
    }
}

}  // namespace kit
