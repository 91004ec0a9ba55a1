#pragma once

// The windows of a tracked menu: one pop-up host per open level, holding one
// SMenuExView that lays out, draws and hit-tests the level's items. Created
// and destroyed by SMenuEx::TrackPopupMenu; the functions at the end let
// tests and tools find them while a menu is open.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/shost_wnd.h"
#include "kit/menu/smenu_ex.h"
#include "kit/wnd/swindow.h"

namespace kit {

class SMenuExView;

// What a view reports to the tracking that owns it.
class IMenuExViewListener {
public:
    virtual ~IMenuExViewListener() = default;
    // The pointer rests on item `index` (-1: on nothing selectable).
    virtual void OnMenuHover(SMenuExView* view, int index) = 0;
    // A button was released over item `index`.
    virtual void OnMenuClick(SMenuExView* view, int index) = 0;
};

// One level's items ("menuview"). Its attributes are the menu's root
// attributes (see smenu_ex.h). Placed in a layout it previews a menu
// resource: "menu" names the resource (its root attributes apply then),
// "highlight" the lit row; the pointer lights rows as it moves.
class SMenuExView : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"menuview")

public:
    SMenuExView();
    ~SMenuExView() override;

    // The items shown; `menu` outlives the view.
    void SetMenu(SMenuEx* menu, IMenuExViewListener* listener);
    SMenuEx* GetMenu() const { return m_menu; }
    int GetHighlight() const { return m_highlight; }
    // Moves the highlight (-1 none) and repaints what changed.
    void SetHighlight(int index);
    // The item at a point (host client coordinates), -1 for none.
    int HitTest(CPoint pt) const;
    // Host client coordinates; empty for no such item.
    CRect GetItemRect(int index) const;
    // The item's text as shown (translated).
    std::wstring GetItemText(int index) const { return ItemText(index); }
    // The next selectable item from `from` in direction `step` (+1/-1),
    // wrapping around; -1 when there is none.
    int NextSelectable(int from, int step) const;

    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"menu", OnAttrMenu)
        ATTR_INT(L"highlight", m_highlight, TRUE)
        ATTR_LAYOUTSIZE(L"itemHeight", m_itemHeight, TRUE)
        ATTR_LAYOUTSIZE(L"sepHeight", m_sepHeight, TRUE)
        ATTR_LAYOUTSIZE(L"iconX", m_iconX, TRUE)
        ATTR_LAYOUTSIZE(L"iconPos", m_iconX, TRUE)
        ATTR_LAYOUTSIZE(L"textX", m_textX, TRUE)
        ATTR_LAYOUTSIZE(L"textOffset", m_textX, TRUE)
        ATTR_LAYOUTSIZE(L"textMargin", m_textX, TRUE)
        ATTR_LAYOUTSIZE(L"textRight", m_textRight, TRUE)
        ATTR_LAYOUTSIZE(L"minWidth", m_minWidth, TRUE)
        ATTR_LAYOUTSIZE(L"maxWidth", m_maxWidth, TRUE)
        ATTR_LAYOUTSIZE(L"radius", m_radius, TRUE)
        ATTR_STRINGW(L"itemSkin", m_itemSkin, TRUE)
        ATTR_STRINGW(L"iconSkin", m_iconSkin, TRUE)
        ATTR_STRINGW(L"checkSkin", m_checkSkin, TRUE)
        ATTR_STRINGW(L"radioSkin", m_radioSkin, TRUE)
        ATTR_STRINGW(L"sepSkin", m_sepSkin, TRUE)
        ATTR_STRINGW(L"arrowSkin", m_arrowSkin, TRUE)
        ATTR_COLOR(L"colorItemHover", m_colorItemHover, TRUE)
        ATTR_COLOR(L"colorItemSel", m_colorItemHover, TRUE)
        ATTR_COLOR(L"colorSep", m_colorSep, TRUE)
        ATTR_ENUM_BEGIN(L"align", int, TRUE)
            ATTR_ENUM_VALUE(L"left", DT_LEFT)
            ATTR_ENUM_VALUE(L"center", DT_CENTER)
            ATTR_ENUM_VALUE(L"right", DT_RIGHT)
        ATTR_ENUM_END(m_align)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_MOUSEMOVE(OnMouseMove)
        MSG_WM_RBUTTONUP(OnButtonUp)
        MSG_WM_LBUTTONUP(OnButtonUp)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;
    BOOL OnEraseBkgnd(IRenderTarget* rt) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnMouseLeave() override;
    void OnMouseMove(UINT flags, CPoint pt);
    void OnButtonUp(UINT flags, CPoint pt);

private:
    HRESULT OnAttrMenu(const std::wstring& value, BOOL loading);

    struct Metrics {
        CRect area;  // where the rows go
        int itemHeight = 0;
        int sepHeight = 0;
        int textX = 0;  // from area.left
        int textRight = 0;
        int arrowWidth = 0;
    };
    Metrics GetMetrics() const;
    bool HasMarksOrIcons() const;
    bool UsesDefaultPanel() const;
    std::wstring ItemText(int index) const;
    void DrawItem(IRenderTarget* rt, int index, const CRect& row, const Metrics& m);
    void DrawMark(IRenderTarget* rt, const SMenuEx::Item& item, const CRect& cell, COLORREF color);
    void DrawArrow(IRenderTarget* rt, const CRect& cell, int state, COLORREF color);

    SMenuEx* m_menu = nullptr;
    std::unique_ptr<SMenuEx> m_ownMenu;  // the previewed resource
    IMenuExViewListener* m_listener = nullptr;
    int m_highlight = -1;

    SLayoutSize m_itemHeight{30, LayoutUnit::dp};
    SLayoutSize m_sepHeight{9, LayoutUnit::dp};
    SLayoutSize m_iconX{10, LayoutUnit::dp};
    SLayoutSize m_textX{-1, LayoutUnit::px};  // -1: by content
    SLayoutSize m_textRight{16, LayoutUnit::dp};
    SLayoutSize m_minWidth{0, LayoutUnit::px};
    SLayoutSize m_maxWidth{-1, LayoutUnit::px};
    SLayoutSize m_radius{6, LayoutUnit::dp};
    std::wstring m_itemSkin;
    std::wstring m_iconSkin;
    std::wstring m_checkSkin;
    std::wstring m_radioSkin;
    std::wstring m_sepSkin;
    std::wstring m_arrowSkin;
    COLORREF m_colorItemHover = CR_INVALID;
    COLORREF m_colorSep = CR_INVALID;
    int m_align = DT_LEFT;
};

// --- the open menu, for tests and tools ---

// The pop-up windows of the menu being tracked, outermost level first;
// empty when no menu is open.
std::vector<HWND> GetOpenMenuWindows();
// The view of an open level, or null.
SMenuExView* GetMenuView(HWND menuWnd);

}  // namespace kit
