#pragma once

// A virtual list ("listview"): rows come from an adapter (adapter.h), their
// places from a row locator (item_locator.h), and only the visible rows own
// a row panel (SItemPanel) built from the list's <template>. Panels are
// recycled per view type: a row scrolled out returns its panel to the pool
// of its view type, a row scrolled in takes one from there (or a new one),
// and the adapter binds it to the row.
//
// Rows: the template's "itemHeight" (> 0) gives fixed rows; else the list's
// own "itemHeight" (> 0); else rows are flexible, starting at the
// template's "defHeight" (30 dp) and measured by the adapter after each
// bind. "dividerSize" leaves a gap between rows, painted with
// "dividerSkin" or "dividerColor".
//
// One row is current (GetSel/SetSel, -1 for none); a click on a row makes
// it current, with EventLVSelChanging (cancellable) and EventLVSelChanged.
// The row panel under the pointer has the hover state, the current one the
// checked state; without skins of their own the rows show a light hover and
// selection background ("colorHoverBkgnd", "colorSelBkgnd"; an empty value
// switches it off).
//
// Keys: Up/Down move the current row, Page Up/Down and Home/End scroll and
// take the first/last visible row; the chosen row is scrolled into full
// view. Other keys, characters and input-method messages go to the current
// row's panel. The wheel is offered to the row under the pointer first and
// otherwise scrolls the list (SPanel).
//
// The adapter's notifications: data set changed (and one row changed) rebinds
// the visible rows at once; data set invalidated repaints, recomputing the
// rows' states and binding them again at the next paint.

#include <string>

#include "kit/list/adapter.h"
#include "kit/list/item_locator.h"
#include "kit/list/item_rows.h"
#include "kit/list/list_events.h"
#include "kit/list/sitem_panel.h"
#include "kit/panel/spanel.h"
#include "kit/res/xml.h"

namespace kit {

class SListView : public SPanel, public SItemRowsView, private IItemRowsOwner {
    SOUI_CLASS_NAME(SPanel, L"listview")

public:
    SListView();
    ~SListView() override;

    // FALSE when the list has no locator (it makes one from its attributes
    // when it has none). Null clears the rows.
    BOOL SetAdapter(ILvAdapter* adapter);
    ILvAdapter* GetAdapter() const { return m_rows.GetAdapter(); }
    // Replaces the row locator; the rows are placed again.
    void SetItemLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetItemLocator() const { return m_rows.GetLocator(); }

    // The current row, the rows' panels and hit test: SItemRowsView.

    // Binds the visible rows again and repaints.
    void UpdateVisibleItems() { m_rows.Refresh(); }
    // Scroll range from the locator.
    void UpdateScrollBar();

    BOOL CreateChildren(SXmlNode xml) override;
    void Move(const CRect& rect) override;
    // Moving the vertical position from code shows the rows there.
    BOOL SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw) override;
    BOOL OnUpdateCursor(const CPoint& pt) override;
    BOOL UpdateToolTip(const CPoint& pt, SwndToolTipInfo& info) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_LAYOUTSIZE(L"itemHeight", m_itemHeight, FALSE)
        ATTR_LAYOUTSIZE(L"dividerSize", m_dividerSize, FALSE)
        ATTR_COLOR(L"dividerColor", m_dividerColor, TRUE)
        ATTR_STRINGW(L"dividerSkin", m_dividerSkin, TRUE)
        ATTR_CUSTOM(L"colorSelBkgnd", OnAttrSelBkgnd)
        ATTR_CUSTOM(L"colorHoverBkgnd", OnAttrHoverBkgnd)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        ITEM_ROWS_MSG_HANDLERS()
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnSize(UINT type, CSize size) override;
    void OnScaleChanged(int scale) override;
    void OnDestroy() override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
    void OnMouseLeave() override;

    LRESULT OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    LRESULT OnKeyToPanel(UINT msg, WPARAM wParam, LPARAM lParam);
    UINT OnGetDlgCode() const;
    // The pointer went onto a scroll bar: no row is under it.
    LRESULT OnNcMouseMoveMsg(UINT msg, WPARAM wParam, LPARAM lParam);

    // Called when the data set changed (rows rebound at once) or only
    // needs repainting.
    void OnDataSetChanged();
    void OnDataSetInvalidated() { m_rows.RefreshAtPaint(); }
    void OnItemDataChanged(int position);

private:
    class DataSetObserver;

    // --- IItemRowsOwner ---
    CRect GetRowsRect() const override { return GetClientRect(); }
    void GetRowSpan(int& /*left*/, int& /*width*/) const override {}
    bool IsRowSelected(int item) const override { return item == m_rows.GetSel(); }
    void OnRowsHeightChanged() override { UpdateScrollBar(); }
    void ScrollRows(UINT code, int pos) override { OnScroll(TRUE, code, pos); }
    void ReleaseRowCapture() override { ReleaseCapture(); }

    HRESULT OnAttrSelBkgnd(const std::wstring& value, BOOL loading);
    HRESULT OnAttrHoverBkgnd(const std::wstring& value, BOOL loading);
    void EnsureLocator();

    SAutoRefPtr<DataSetObserver> m_observer;

    SLayoutSize m_itemHeight{-1, LayoutUnit::px};
    SLayoutSize m_dividerSize;
    COLORREF m_dividerColor = CR_INVALID;
    std::wstring m_dividerSkin;
    COLORREF m_selBkgnd;
    COLORREF m_hoverBkgnd;
};

}  // namespace kit
