#pragma once

// The multi-column, multi-selection list view ("mclistviewex"). Rows come
// from an IMcAdapterEx (mc_adapter_ex.h) and are virtualised like the kit's
// list view: only visible rows own a row panel built from <template>, and
// panels are recycled per view type. A header child (any control whose
// class test answers "header", e.g. "header2") sits on top and gives the
// column widths: the row-panel child named by the adapter's GetColumnName
// is placed at each column.
//
// One row is current (SetSel, with the cancellable EventLVSelChanging and
// EventLVSelChanged); the selection of any number of rows is the adapter's.
// Mouse:
//   - a plain press on an unselected row or on empty space starts a box
//     selection from the press; moving selects the rows the box spans, and
//     the list scrolls by itself (every 10 ms) while the pointer is above or
//     below the rows; the release or a focus loss ends it;
//   - Ctrl+press toggles a row, Shift+press selects the range from the
//     last selected row;
//   - with "canSwapItem", moving more than 100 ms after a press on a
//     selected row (or a Ctrl/Shift press) drags the selection; a drop line
//     shows where it goes (above or below the row under the pointer) and
//     the release hands the target row to the adapter's DropSelectionAt;
//   - a press on a row also reaches its panel, whose click makes the row
//     current.
// Keys: Up/Down move the current row, Page Up/Down and Home/End scroll and
// take the first/last visible row. Other keys are offered to the owner as
// EventMcRowKey for the current row (Return too); what the owner leaves
// goes to the row's panel. With "wantTab" the list takes every key and
// offers it to the current row's panel first. Esc, and a Return nobody
// took, are left to the host window. While the list has the focus, the
// focus ring marks the current row; reached by the keyboard (Tab), the list
// brings its current row into view, or makes the first row current when
// none is.
//
// Attributes: "headerHeight" (30 dp), "dividerSkin", "dividerSize",
// "wantTab", "canSwapItem" (1), "colorSwapLine" (opaque black),
// "colorDropBk" (blue, alpha 0) with "dropBkAlpha" (88), "hscrollshow" and
// "vscrollshow" (on; "0"/"false" keep that bar off), "droplineheight" (1),
// "hotTrack" (kept only).
//
// Coordinates are the host's client coordinates, like every window's. UI
// thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/core/color.h"
#include "kit/list/item_locator.h"
#include "kit/list/item_rows.h"
#include "kit/list/list_events.h"
#include "kit/list/sheader_ctrl.h"
#include "kit/list/sitem_panel.h"
#include "kit/panel/spanel.h"
#include "kit/res/xml.h"
#include "kit/wnd/focus_ring.h"
#include "uiext/list/mc_adapter_ex.h"

namespace kit {

class SMCListViewEx;

inline constexpr int EVT_MCLV_ROWKEY = 10002010;

// A key pressed on the list's current row that the list does not use
// itself; a handler that acts on it sets bHandled.
class EventMcRowKey : public TplEventArgs<EventMcRowKey> {
public:
    KIT_EVENT_ID_NAME(EVT_MCLV_ROWKEY, L"on_mclistview_row_key")
    using TplEventArgs::TplEventArgs;
    int iItem = -1;
    UINT vk = 0;
    BOOL bHandled = FALSE;
};

// Forwards the adapter's notifications to the list while it lives.
class SMCListViewDataSetObserverEx : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit SMCListViewDataSetObserverEx(SMCListViewEx* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }
    void OnChanged() override;
    void OnInvalidated() override;
    void OnItemChanged(int position) override;

private:
    SMCListViewEx* m_owner;
};

class SMCListViewEx : public SPanel,
                      public SItemRowsView,
                      public IFocusRectSource,
                      private IItemRowsOwner {
    SOUI_CLASS_NAME(SPanel, L"mclistviewex")

public:
    static constexpr UINT TIMER_AUTOSCROLL = 110;
    // A drag starts on the first move this long after its press.
    static constexpr std::uint64_t kDragDelayMs = 100;

    SMCListViewEx();
    ~SMCListViewEx() override;

    // FALSE before the template was read. Null clears the rows. The list
    // keeps its own reference.
    BOOL SetAdapter(IMcAdapterEx* adapter);
    // The rows only ever hold the adapter given here.
    IMcAdapterEx* GetAdapter() const { return static_cast<IMcAdapterEx*>(m_rows.GetAdapter()); }
    IListViewItemLocator* GetItemLocator() const { return m_rows.GetLocator(); }
    SHeaderCtrl* GetHeaderCtrl() const { return m_header; }

    // The current row (SetSel also makes it the only selected row), the
    // rows' panels and hit test: SItemRowsView.
    // The client rectangle below the header: where the rows are shown.
    CRect GetListRect() const;
    int GetHeaderHeight() const;
    // Binds the visible rows again.
    void RefreshVisibleRows() { m_rows.Refresh(); }
    void UpdateScrollBars();
    // Header columns from code.
    int InsertColumn(int iCol, const std::wstring& text, int width, LPARAM data = 0);
    BOOL DeleteColumn(int iCol);
    BOOL SetColumnWidth(int iCol, int width);

    // Gesture state, for owners and tests.
    bool IsBoxSelecting() const { return m_boxSelecting; }
    bool IsDragging() const { return m_dragging; }
    bool IsAutoScrolling() const { return m_autoScrolling; }
    CRect GetBoxRect() const;
    // Milliseconds of a monotonic clock; tests install a manual one.
    void SetTickSource(std::function<std::uint64_t()> ticks);

    // FALSE for a layout without a header child.
    BOOL InitFromXml(SXmlNode node) override;
    BOOL CreateChildren(SXmlNode xml) override;
    BOOL SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw) override;
    void UpdateChildrenPosition() override;
    BOOL OnUpdateCursor(const CPoint& pt) override;
    BOOL UpdateToolTip(const CPoint& pt, SwndToolTipInfo& info) override;
    // The current row while it shows, else the whole list.
    CRect GetFocusRect() const override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_LAYOUTSIZE(L"headerHeight", m_headerHeight, FALSE)
        ATTR_INT(L"hotTrack", m_hotTrack, FALSE)
        ATTR_STRINGW(L"dividerSkin", m_dividerSkin, TRUE)
        ATTR_LAYOUTSIZE(L"dividerSize", m_dividerSize, FALSE)
        ATTR_INT(L"wantTab", m_wantTab, FALSE)
        ATTR_INT(L"canSwapItem", m_canSwapItem, FALSE)
        ATTR_COLOR(L"colorSwapLine", m_colorSwapLine, TRUE)
        ATTR_COLOR(L"colorDropBk", m_colorDropBk, TRUE)
        ATTR_CUSTOM(L"dropBkAlpha", OnAttrDropBkAlpha)
        ATTR_BOOL(L"hscrollshow", m_hscrollShow, FALSE)
        ATTR_BOOL(L"vscrollshow", m_vscrollShow, FALSE)
        ATTR_INT(L"droplineheight", m_dropLineHeight, TRUE)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        ITEM_ROWS_MSG_HANDLERS()
        MSG_WM_TIMER(OnTimer)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    friend class SMCListViewDataSetObserverEx;

    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnSize(UINT type, CSize size) override;
    void OnScaleChanged(int scale) override;
    void OnDestroy() override;
    void OnSetFocus(SWND oldFocus) override;
    void OnKillFocus(SWND newFocus) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
    void OnMouseLeave() override;

    LRESULT OnMouseEvent(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    LRESULT OnKeyToPanel(UINT msg, WPARAM wParam, LPARAM lParam);
    // Offers `key` for the current row; true when a handler took it.
    bool FireRowKey(UINT key);
    UINT OnGetDlgCode() const;
    void OnTimer(UINT_PTR id);
    LRESULT OnNcMouseMoveMsg(UINT msg, WPARAM wParam, LPARAM lParam);

    // The adapter's notifications.
    void OnDataSetChanged();
    void OnDataSetInvalidated() { m_rows.RefreshAtPaint(); }

private:
    // --- IItemRowsOwner ---
    CRect GetRowsRect() const override { return GetListRect(); }
    void GetRowSpan(int& left, int& width) const override;
    bool IsRowSelected(int item) const override { return GetAdapter()->IsSelected(item); }
    void OnRowBound(SItemPanel* panel) override { PlaceColumns(panel); }
    void OnRowsHeightChanged() override { UpdateScrollBars(); }
    void OnCurrentRowSet(int item) override;
    void ScrollRows(UINT code, int pos) override { OnScroll(TRUE, code, pos); }
    void ReleaseRowCapture() override { ReleaseListCapture(); }

    HRESULT OnAttrDropBkAlpha(const std::wstring& value, BOOL loading);
    bool OnHeaderSizeChanging(EventArgs* evt);
    bool OnHeaderSwap(EventArgs* evt);
    bool OnHeaderClick(EventArgs* evt);

    // Places the header above the rows, shifted by the horizontal scroll.
    void UpdateHeaderCtrl();
    // Sizes every visible row to the header and places its columns.
    void UpdateRowsToHeader();
    void PlaceColumns(SItemPanel* panel);
    int HeaderWidth() const;
    CRect RowRect(int iItem) const;
    std::uint64_t Now() const;
    // Gives the mouse back unless the left button is still down.
    void ReleaseListCapture();

    // --- gestures (smc_list_view_ex_input.cpp) ---
    // A left press with Shift or Ctrl alone (besides the button); true when
    // it was one.
    bool OnModifiedPress(WPARAM keys, const CPoint& pt);
    void OnPlainPress(const CPoint& pt);
    void OnLeftMove(const CPoint& pt);
    void OnLeftUp(WPARAM keys, const CPoint& pt);
    void EndBoxSelection();
    void InvalidateBox();
    // While a box selection runs after the view scrolled or the clock
    // ticked: extends it to the row under the pointer, or to the first or
    // last visible row beside the rows.
    void ExtendBoxToPointer(bool scrolled);
    void PaintBox(IRenderTarget* rt);
    void PaintDropLine(IRenderTarget* rt);

    SAutoRefPtr<SMCListViewDataSetObserverEx> m_observer;
    SHeaderCtrl* m_header = nullptr;

    // Gestures.
    CPoint m_boxStart;
    CPoint m_boxCur;
    bool m_boxSelecting = false;
    bool m_dragging = false;
    bool m_dragMoved = false;
    bool m_dropAbove = false;
    bool m_scrollLeft = false;
    bool m_scrollRight = false;
    bool m_scrollUp = false;
    bool m_scrollDown = false;
    std::uint64_t m_pressTime = 0;
    bool m_autoScrolling = false;
    // The left button went down on the list and is not up yet.
    bool m_buttonDown = false;
    std::function<std::uint64_t()> m_ticks;

    // Attributes.
    SLayoutSize m_headerHeight{30, LayoutUnit::dp};
    int m_hotTrack = 0;
    std::wstring m_dividerSkin;
    SLayoutSize m_dividerSize;
    int m_wantTab = 0;
    int m_canSwapItem = 1;
    COLORREF m_colorSwapLine = 0xFF000000;
    COLORREF m_colorDropBk = 0x00FF0000;
    int m_dropBkAlpha = 88;
    BOOL m_hscrollShow = TRUE;
    BOOL m_vscrollShow = TRUE;
    int m_dropLineHeight = 1;
};

}  // namespace kit
