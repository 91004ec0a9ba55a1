#pragma once

// The row core of the virtual lists (SListView, and lists built on the kit
// such as a multi-column one): the visible rows and their row panels
// (SItemPanel), recycled per view type; binding the rows at the scroll
// position through the adapter, with flexible rows measured on the way;
// hit testing; the hovered, capturing and current rows; painting the rows
// with their dividers. The list that owns the core keeps its look, its
// scroll bars and its own input gestures, and answers the few questions
// the core asks of it (IItemRowsOwner).
//
// Coordinates are the host's client coordinates, like every window's. UI
// thread only.

#include <vector>

#include "kit/core/color.h"
#include "kit/list/adapter.h"
#include "kit/list/item_container.h"
#include "kit/list/item_locator.h"
#include "kit/list/sitem_panel.h"
#include "kit/res/xml.h"

namespace kit {

class SPanel;
class IRenderTarget;
class ISkinObj;

// What the row core asks of its list.
class IItemRowsOwner {
public:
    virtual ~IItemRowsOwner() = default;
    // Where rows are shown.
    virtual CRect GetRowsRect() const = 0;
    // The horizontal extent of a row: its left edge and width.
    virtual void GetRowSpan(int& left, int& width) const = 0;
    // Whether `item` shows as selected (checked state).
    virtual bool IsRowSelected(int item) const = 0;
    // A row was bound and measured; the owner may place its content.
    virtual void OnRowBound(SItemPanel* /*panel*/) {}
    // The rows' total height changed while they were bound.
    virtual void OnRowsHeightChanged() = 0;
    // The current row was set (`item`, -1 for none), or set back after a
    // cancelled change.
    virtual void OnCurrentRowSet(int /*item*/) {}
    // Scrolls vertically as a scroll bar would (SB_* code and position).
    virtual void ScrollRows(UINT code, int pos) = 0;
    // A row panel gave the mouse back.
    virtual void ReleaseRowCapture() = 0;
};

// How the rows are painted.
struct ItemRowsLook {
    // Row backgrounds by state; CR_INVALID paints none.
    COLORREF selBkgnd = CR_INVALID;
    COLORREF hoverBkgnd = CR_INVALID;
    // The gap below each row: the skin, else the colour.
    ISkinObj* dividerSkin = nullptr;
    COLORREF dividerColor = CR_INVALID;
    BYTE alpha = 0xFF;
};

class SItemRows {
public:
    // `container`: what the row panels ask (the list, which hands it on to
    // the rows).
    SItemRows(SPanel* list, IItemContainer* container, IItemRowsOwner* owner);
    ~SItemRows();
    SItemRows(const SItemRows&) = delete;
    SItemRows& operator=(const SItemRows&) = delete;

    // --- template, locator, adapter ---
    // Keeps the list's <template>. A template with its own "itemHeight"
    // (> 0) gives fixed rows; otherwise, with `flexible`, rows measured
    // from its "defHeight" (30 dp). FALSE when no locator was made.
    bool TakeTemplate(SXmlNode tpl, const SLayoutSize& divider, bool flexible);
    SXmlNode TemplateNode() const;
    void SetLocator(IListViewItemLocator* locator);
    IListViewItemLocator* GetLocator() const { return m_locator; }
    ILvAdapter* GetAdapter() const { return m_adapter; }
    // Drops every panel, hands `adapter` the template and `observer` (taken
    // off the previous adapter) and starts with no current row.
    void SetAdapter(ILvAdapter* adapter, ILvDataSetObserver* observer);

    // The adapter's rows changed: the locator counts them again and a
    // current row past the end is forgotten. FALSE without adapter or
    // locator (nothing to show).
    bool OnDataSetChanged();

    // --- rows ---
    // Binds the visible rows at the list's vertical scroll position; asked
    // again while binding, the running refresh repeats.
    void Refresh();
    // Rows are bound again at the next paint.
    void RefreshAtPaint();
    // Drops every panel (visible and pooled).
    void ClearPanels();
    void SetScale(int scale);

    SItemPanel* GetItemPanel(int item) const;
    SItemPanel* PanelAt(const CPoint& pt) const;
    // The visible row at `pt`, or -1.
    int HitTest(const CPoint& pt) const;
    int GetFirstVisibleItem() const { return m_firstVisible; }
    // Rows of the first and last visible panels, or -1.
    int FirstVisibleRow() const;
    int LastVisibleRow() const;
    int GetVisiblePanelCount() const { return static_cast<int>(m_visible.size()); }
    std::vector<SItemPanel*> GetVisiblePanels() const;
    int GetCachedPanelCount() const;
    // A point relative to the panel's top-left corner, as panels take it.
    static LPARAM RelativePoint(const SItemPanel* panel, const CPoint& pt);

    // --- current row ---
    int GetSel() const { return m_sel; }
    // Makes `item` current (-1 for none; rows past the end are refused),
    // with EventLVSelChanging (cancellable) and EventLVSelChanged from the
    // list when `notify`.
    void SetSel(int item, bool notify);
    // Scrolls so that the row is fully visible (to the top edge when it is
    // above the rows' area, to the bottom edge when below).
    void EnsureVisible(int item);
    // Up/Down move the current row, Page Up/Down and Home/End scroll and
    // take the first/last visible row; the chosen row is scrolled into full
    // view. `upFromNone`: Up without a current row takes the first row.
    // FALSE for any other key.
    bool NavigateByKey(UINT key, bool upFromNone);

    // --- pointer ---
    // Where the pointer is now, inside the list.
    void NotePointer(const CPoint& pt);
    const CPoint& LastPointer() const { return m_lastPt; }
    // The hovered row's panel: the old one gets WM_MOUSELEAVE, the new one
    // WM_MOUSEHOVER, and both are repainted.
    void SetHoverPanel(SItemPanel* panel, WPARAM keys, const CPoint& pt);
    SItemPanel* GetHoverPanel() const { return m_hover; }
    SItemPanel* GetCapturePanel() const { return m_capture; }
    // The panel that takes the mouse: the capturing one, else the hovered.
    SItemPanel* PointerPanel() const { return m_capture ? m_capture : m_hover; }
    // The pointer left the list or went onto its scroll bars.
    void PointerLeft(bool leftList);
    // The rows moved under a resting pointer.
    void RehoverAfterScroll();
    // Ends the row capture a gesture held (the panel is told).
    void DropCapture();
    // Sends `msg` to `panel` with the point made relative to it.
    LRESULT SendMouse(SItemPanel* panel, UINT msg, WPARAM wParam, const CPoint& pt,
                      BOOL* handled = nullptr);
    // Key and input-method messages for the current row's panel; `handled`
    // FALSE when there is none or it left the message.
    LRESULT KeyToCurrent(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled);
    // Cursor and tooltip from the pointer's panel.
    BOOL UpdateCursor(const CPoint& pt);
    BOOL UpdateToolTip(const CPoint& pt, SwndToolTipInfo& info);

    // --- painting ---
    // Binds the rows first when asked to at the paint, then paints them
    // inside `rect`.
    void Paint(IRenderTarget* rt, const CRect& rect, const ItemRowsLook& look);

    // --- what a row panel asks of its list (IItemContainer) ---
    void OnItemSetCapture(SItemPanel* item, BOOL capture);
    BOOL OnItemGetRect(const SItemPanel* item, CRect& rect) const;
    bool IsPainting() const { return m_painting; }
    void OnItemRequestRelayout(SItemPanel* item);

private:
    struct VisibleItem {
        SAutoRefPtr<SItemPanel> panel;
        int viewType = 0;
    };

    SAutoRefPtr<SItemPanel> TakePanel(int viewType);
    void ReturnPanel(VisibleItem item);
    // Returns every visible panel to its pool.
    void ReturnAll();
    // One pass of Refresh; true when the rows' heights changed.
    bool BindPass();
    bool OnItemClick(EventArgs* evt);

    SPanel* m_list;
    IItemContainer* m_container;
    IItemRowsOwner* m_owner;
    SAutoRefPtr<ILvAdapter> m_adapter;
    SAutoRefPtr<IListViewItemLocator> m_locator;
    SXmlDoc m_template;
    bool m_hasTemplate = false;

    std::vector<VisibleItem> m_visible;
    std::vector<std::vector<SAutoRefPtr<SItemPanel>>> m_caches;
    int m_firstVisible = -1;
    int m_sel = -1;
    SItemPanel* m_hover = nullptr;
    // The hovered row; its panel changes when its view type does.
    int m_hoverItem = -1;
    SItemPanel* m_capture = nullptr;
    CPoint m_lastPt;
    bool m_pointerInside = false;
    bool m_painting = false;
    bool m_refreshPending = false;
    int m_refreshDepth = 0;
};

// The messages every list over SItemRows routes alike, for its message map:
// the mouse to OnMouseEvent, key presses to OnKeyDown, other keys and
// input-method messages to the current row's panel (OnKeyToPanel), the
// dialog code from OnGetDlgCode, and the pointer onto the scroll bars to
// OnNcMouseMoveMsg.
// clang-format off
#define ITEM_ROWS_MSG_HANDLERS()                                                     \
    MESSAGE_RANGE_HANDLER_EX(WM_MOUSEMOVE, WM_MBUTTONDBLCLK, OnMouseEvent)           \
    MSG_WM_KEYDOWN(OnKeyDown)                                                        \
    MESSAGE_HANDLER_EX(WM_KEYUP, OnKeyToPanel)                                       \
    MESSAGE_HANDLER_EX(WM_CHAR, OnKeyToPanel)                                        \
    MESSAGE_RANGE_HANDLER_EX(WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, OnKeyToPanel) \
    MESSAGE_HANDLER_EX(WM_IME_CHAR, OnKeyToPanel)                                    \
    MESSAGE_HANDLER_EX(WM_IME_REQUEST, OnKeyToPanel)                                 \
    MSG_WM_GETDLGCODE(OnGetDlgCode)                                                  \
    MESSAGE_HANDLER_EX(WM_NCMOUSEMOVE, OnNcMouseMoveMsg)
// clang-format on

// What every list over SItemRows answers about its rows, the same way, and
// the container its row panels ask (the rows answer).
class SItemRowsView : public IItemContainer {
public:
    int GetSel() const { return m_rows.GetSel(); }
    // Makes `iItem` current (-1 for none; rows past the end are refused).
    void SetSel(int iItem, BOOL notify = FALSE) { m_rows.SetSel(iItem, notify != FALSE); }
    // Scrolls so that the row is fully visible (to the top edge when it is
    // above the rows' area, to the bottom edge when below).
    void EnsureVisible(int iItem) { m_rows.EnsureVisible(iItem); }
    // The panel showing `iItem`, or null when the row is not visible.
    SItemPanel* GetItemPanel(int iItem) const { return m_rows.GetItemPanel(iItem); }
    // The visible row at `pt` (host client coordinates), or -1.
    int HitTest(const CPoint& pt) const { return m_rows.HitTest(pt); }
    int GetFirstVisibleItem() const { return m_rows.GetFirstVisibleItem(); }
    // Panels showing rows now, and panels kept for reuse.
    int GetVisiblePanelCount() const { return m_rows.GetVisiblePanelCount(); }
    int GetCachedPanelCount() const { return m_rows.GetCachedPanelCount(); }

    // --- IItemContainer ---
    void OnItemSetCapture(SItemPanel* item, BOOL capture) override {
        m_rows.OnItemSetCapture(item, capture);
    }
    BOOL OnItemGetRect(const SItemPanel* item, CRect& rect) const override {
        return m_rows.OnItemGetRect(item, rect);
    }
    BOOL IsItemRedrawDelay() const override { return !m_rows.IsPainting(); }
    void OnItemRequestRelayout(SItemPanel* item) override { m_rows.OnItemRequestRelayout(item); }

protected:
    SItemRowsView(SPanel* list, IItemRowsOwner* owner) : m_rows(list, this, owner) {}
    ~SItemRowsView() override = default;

    SItemRows m_rows;
};

}  // namespace kit
