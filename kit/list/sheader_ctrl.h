#pragma once

// The column header of the multi-column lists ("header"). Items are kept in
// the order they were inserted (their index) and shown in their display
// order; hidden items take no room. Widths are pixels.
//
// Input: a press within a few pixels of an item's right border (and not
// "fixWidth") drags that border: EventHeaderItemChanging (18001) with the
// width on every move, EventHeaderItemChanged (18002) at the release. A
// press on an item shows it pushed ("sortHeader"); releasing it on the same
// item fires EventHeaderClick (18000). With "itemSwapEnable", dragging an
// item sideways moves it to another display position: a line shows where
// it would go, the release moves it and fires EventHeaderItemSwap (18003)
// with the old and new display positions. The item under the pointer is
// hot (hover state). The cursor over a border is "sizewe".
//
// Look: "itemSkin" draws each item's background by state (normal, hover,
// pushed) and "sortSkin" the sort mark (state 0 up, 1 down); without them a
// flat look: light background, a 1-pixel separator after each item and a
// line along the bottom, a small triangle for the sort mark.
//
// XML: <header><items><item width="100" sortFlag="0" userData="7">Name</item>
// </items></header>; "width" is a layout size (50 when missing); widths
// given in scaled units follow later scale changes.

#include <string>
#include <vector>

#include "kit/list/adapter.h"
#include "kit/wnd/event_args.h"
#include "kit/wnd/swindow.h"

namespace kit {

inline constexpr int EVT_HEADER_CLICK = 18000;
inline constexpr int EVT_HEADER_ITEMCHANGING = 18001;
inline constexpr int EVT_HEADER_ITEMCHANGED = 18002;
inline constexpr int EVT_HEADER_ITEMSWAP = 18003;

class EventHeaderClick : public TplEventArgs<EventHeaderClick> {
public:
    KIT_EVENT_ID_NAME(EVT_HEADER_CLICK, L"on_header_click")
    using TplEventArgs::TplEventArgs;
    int iItem = -1;  // index
};

class EventHeaderItemChanging : public TplEventArgs<EventHeaderItemChanging> {
public:
    KIT_EVENT_ID_NAME(EVT_HEADER_ITEMCHANGING, L"on_header_item_changing")
    using TplEventArgs::TplEventArgs;
    int iItem = -1;
    int nWidth = 0;
};

class EventHeaderItemChanged : public TplEventArgs<EventHeaderItemChanged> {
public:
    KIT_EVENT_ID_NAME(EVT_HEADER_ITEMCHANGED, L"on_header_item_changed")
    using TplEventArgs::TplEventArgs;
    int iItem = -1;
    int nWidth = 0;
};

class EventHeaderItemSwap : public TplEventArgs<EventHeaderItemSwap> {
public:
    KIT_EVENT_ID_NAME(EVT_HEADER_ITEMSWAP, L"on_header_item_swap")
    using TplEventArgs::TplEventArgs;
    int iOldIndex = -1;  // display positions
    int iNewIndex = -1;
};

struct SHDITEM {
    std::wstring strText;
    int cx = 0;  // pixels
    SHDSORTFLAG stFlag = ST_NULL;
    LPARAM lParam = 0;
    DWORD state = 0;  // 0 normal, 1 hover, 2 pushed
    int iOrder = 0;   // display position
    bool bVisible = true;
    bool bDpiAware = false;  // width follows scale changes
    std::wstring strSource;  // text as written in XML, translated again on language changes
};

class SHeaderCtrl : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"header")

public:
    SHeaderCtrl();

    // --- items ---
    // Inserts at index `iItem` (-1 or past the end: last); the new item
    // also takes that display position. Returns its index.
    int InsertItem(int iItem, const std::wstring& text, int width, SHDSORTFLAG sortFlag = ST_NULL,
                   LPARAM data = 0, bool dpiAware = false);
    BOOL DeleteItem(int iItem);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // A copy of the item; false for an index out of range.
    BOOL GetItem(int iItem, SHDITEM* item) const;
    std::wstring GetItemText(int iItem) const;
    BOOL SetItemText(int iItem, const std::wstring& text);
    LPARAM GetItemData(int iItem) const;
    BOOL SetItemData(int iItem, LPARAM data);
    SHDSORTFLAG GetItemSort(int iItem) const;
    BOOL SetItemSort(int iItem, SHDSORTFLAG flag);
    BOOL IsItemVisible(int iItem) const;
    BOOL SetItemVisible(int iItem, BOOL visible);
    int GetItemWidth(int iItem) const;
    // Sets the width (not below 0); with `notify` fires
    // EventHeaderItemChanged as a user's drag would.
    BOOL SetItemWidth(int iItem, int width, BOOL notify = FALSE);
    // Sum of the visible items' widths.
    int GetTotalWidth() const;
    // Host client coordinates; empty for hidden items and bad indexes.
    CRect GetItemRect(int iItem) const;
    // Display position <-> index; -1 when out of range.
    int GetOriItemIndex(int iOrder) const;
    int GetItemOrder(int iItem) const;
    // Moves an item to display position `iOrder`.
    BOOL SetItemOrder(int iItem, int iOrder);
    // The item under `pt` (index, -1 for none); `onBorder` tells whether
    // the point is on that item's right border (the resize grip).
    int HitTest(const CPoint& pt, bool* onBorder = nullptr) const;

    BOOL IsFixWidth() const { return m_fixWidth; }
    BOOL IsItemSwapEnable() const { return m_itemSwapEnable; }
    BOOL IsSortHeader() const { return m_sortHeader; }

    // Items from <items><item .../></items>; FALSE without "items".
    BOOL CreateChildren(SXmlNode xml) override;
    BOOL OnUpdateCursor(const CPoint& pt) override;
    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_STRINGW(L"itemSkin", m_itemSkin, TRUE)
        ATTR_STRINGW(L"sortSkin", m_sortSkin, TRUE)
        ATTR_BOOL(L"fixWidth", m_fixWidth, FALSE)
        ATTR_BOOL(L"itemSwapEnable", m_itemSwapEnable, FALSE)
        ATTR_BOOL(L"sortHeader", m_sortHeader, TRUE)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_MOUSEMOVE(OnMouseMove)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    // Draws one item (background, text, sort mark) into `rect`.
    virtual void DrawItem(IRenderTarget* rt, const CRect& rect, const SHDITEM& item);

    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnLButtonUp(UINT flags, CPoint pt) override;
    void OnLButtonDbClk(UINT flags, CPoint pt) override;
    void OnMouseLeave() override;
    void OnMouseMove(UINT flags, CPoint pt);
    void OnScaleChanged(int scale) override;
    void OnLanguageChanged() override;

    std::vector<SHDITEM> m_items;

private:
    enum class Drag { None, Border, Item };
    // Display position the dragged item would take for the pointer at x.
    int SwapTarget(int x) const;
    // The x of the insertion line for a display position.
    int SlotX(int order) const;
    void SetHotItem(int iItem);
    void RenumberOrders(std::vector<int> byOrder);
    std::vector<int> IndexesByOrder() const;
    int BorderGrip() const;

    std::wstring m_itemSkin;
    std::wstring m_sortSkin;
    BOOL m_fixWidth = FALSE;
    BOOL m_itemSwapEnable = TRUE;
    BOOL m_sortHeader = TRUE;

    int m_hotItem = -1;
    Drag m_drag = Drag::None;
    int m_dragItem = -1;
    CPoint m_dragStart;
    int m_dragStartWidth = 0;
    bool m_swapMoved = false;
    int m_swapTarget = -1;
    int m_dragX = 0;
};

}  // namespace kit
