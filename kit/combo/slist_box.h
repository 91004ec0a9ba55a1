#pragma once

// A list box ("listbox"): rows of one height on a scrollable panel, each
// with a text, an image index into "iconSkin", a data value and optionally
// an icon bitmap of its own. One row at most is selected.
//
// Rows are drawn by DrawItem: the background by row (even, odd, selected,
// hovered colours, or "itemSkin" by state: 0 normal, 1 hovered, 2
// selected), the image at "iconPos" and the text at "textPos" (each
// coordinate may be left unset: the image then sits at the left, centred
// across, and the text follows it, centred across).
//
// Input: a press selects the row under the pointer at once; with
// "hotTrack" the row under the pointer is highlighted while it moves and
// the release selects it. A plain release fires the command event (what
// closes a combo box's drop-down). Up/Down, Page Up/Down, Home and End move
// the selection; the wheel scrolls. Every change of the selection the user
// makes fires EventLBSelChanged (old, new); SetCurSel from code fires
// nothing.

#include <string>
#include <vector>

#include "kit/core/layout_size.h"
#include "kit/gfx/bitmap.h"
#include "kit/panel/spanel.h"
#include "kit/wnd/event_args.h"

namespace kit {

class ISkinObj;

inline constexpr int EVT_LB_SELCHANGED = 12001;

class EventLBSelChanged : public TplEventArgs<EventLBSelChanged> {
public:
    KIT_EVENT_ID_NAME(EVT_LB_SELCHANGED, L"on_listbox_sel_changed")
    using TplEventArgs::TplEventArgs;
    int nOldSel = -1;
    int nNewSel = -1;
};

struct LBITEM {
    std::wstring strText;
    int nImage = -1;
    LPARAM lParam = 0;
    SAutoRefPtr<IBitmap> icon;  // drawn instead of the image when set
};

class SListBox : public SPanel {
    SOUI_CLASS_NAME(SPanel, L"listbox")

public:
    SListBox();
    ~SListBox() override;

    // --- items ---
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Appends; returns the new index.
    int AddString(const std::wstring& text, int image = -1, LPARAM data = 0);
    // At `index` (-1 or past the end appends); returns the index it got.
    // The selection stays on its row.
    int InsertString(int index, const std::wstring& text, int image = -1, LPARAM data = 0);
    // With an icon of its own (the item keeps a reference).
    int InsertIconString(int index, const std::wstring& text, IBitmap* icon, LPARAM data = 0);
    // The selection stays on its row; deleting the selected row clears it.
    BOOL DeleteString(int index);
    void DeleteAll();
    void ResetContent() { DeleteAll(); }

    BOOL GetText(int index, std::wstring& text) const;
    std::wstring GetText(int index) const;
    int GetTextLen(int index) const;
    BOOL SetItemText(int index, const std::wstring& text);
    LPARAM GetItemData(int index) const;
    BOOL SetItemData(int index, LPARAM data);
    int GetItemImage(int index) const;
    BOOL SetItemImage(int index, int image);
    IBitmap* GetItemIcon(int index) const;
    const LBITEM* GetItem(int index) const;

    // --- selection and scrolling ---
    int GetCurSel() const { return m_iSelItem; }
    // -1 clears it; false for an index outside the list. Fires nothing.
    BOOL SetCurSel(int index);
    int GetHoverIndex() const { return m_iHoverItem; }
    int GetTopIndex() const;
    BOOL SetTopIndex(int index);
    // Scrolls the least needed to show the whole row.
    BOOL EnsureVisible(int index);
    // The row under a point (host client coordinates), or -1.
    int HitTest(CPoint pt) const;
    // Host client coordinates; empty for an index outside the list.
    CRect GetItemRect(int index) const;

    // --- look ---
    // Pixels at the window's scale.
    int GetItemHeight() const;
    void SetItemHeight(const SLayoutSize& height);
    BOOL IsHotTrack() const { return m_bHotTrack; }
    ISkinObj* GetItemSkin() const;
    ISkinObj* GetIconSkin() const;
    // Pixels at the window's scale; -1 when the coordinate is unset.
    int GetIconPosX() const { return UnsetOr(m_iconX); }
    int GetIconPosY() const { return UnsetOr(m_iconY); }
    int GetTextPosX() const { return UnsetOr(m_textX); }
    int GetTextPosY() const { return UnsetOr(m_textY); }
    // CR_INVALID when unset.
    COLORREF GetItemBkgndColor() const { return m_crItemBg; }
    COLORREF GetItemBkgndColor2() const { return m_crItemBg2; }
    COLORREF GetItemSelBkgndColor() const { return m_crItemSelBg; }
    COLORREF GetItemHotBkgndColor() const { return m_crItemHotBg; }
    COLORREF GetItemTextColor() const { return m_crText; }
    COLORREF GetItemSelTextColor() const { return m_crSelText; }

    // Draws one row into `rc` (host client coordinates).
    virtual void DrawItem(IRenderTarget* rt, CRect& rc, int index);
    // Repaints one row.
    virtual void RedrawItem(int index);
    // Margin, padding, every row; the width of the widest row.
    CSize GetDesiredSize(int widthHint, int heightHint) override;
    int GetScrollLineSize(BOOL bVertical) override;
    // Reads the rows of an "items" element.
    BOOL CreateChildren(SXmlNode xml) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"itemHeight", OnAttrItemHeight)
        ATTR_BOOL(L"hotTrack", m_bHotTrack, FALSE)
        ATTR_STRINGW(L"itemSkin", m_itemSkin, TRUE)
        ATTR_STRINGW(L"iconSkin", m_iconSkin, TRUE)
        ATTR_CUSTOM(L"iconPos", OnAttrIconPos)
        ATTR_CUSTOM(L"textPos", OnAttrTextPos)
        ATTR_LAYOUTSIZE(L"icon-x", m_iconX, TRUE)
        ATTR_LAYOUTSIZE(L"icon-y", m_iconY, TRUE)
        ATTR_LAYOUTSIZE(L"text-x", m_textX, TRUE)
        ATTR_LAYOUTSIZE(L"text-y", m_textY, TRUE)
        ATTR_COLOR(L"colorItemBkgnd", m_crItemBg, TRUE)
        ATTR_COLOR(L"colorItemBkgnd2", m_crItemBg2, TRUE)
        ATTR_COLOR(L"colorItemSelBkgnd", m_crItemSelBg, TRUE)
        ATTR_COLOR(L"colorItemHotBkgnd", m_crItemHotBg, TRUE)
        ATTR_COLOR(L"colorText", m_crText, TRUE)
        ATTR_COLOR(L"colorSelText", m_crSelText, TRUE)
        ATTR_CUSTOM(L"curSel", OnAttrCurSel)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_MOUSEMOVE(OnMouseMove)
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_GETDLGCODE(OnGetDlgCode)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    // Selects `newSel` and fires EventLBSelChanged (old, new).
    void NotifySelChange(int oldSel, int newSel);
    // Range and page of the vertical bar from the rows; shows or hides it.
    void UpdateScrollBar();
    // Items area: the client rect less the padding.
    CRect GetListRect() const;

    void OnPaint(IRenderTarget* rt) override;
    void OnSize(UINT type, CSize size) override;
    void OnScaleChanged(int scale) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnLButtonUp(UINT flags, CPoint pt) override;
    void OnLButtonDbClk(UINT flags, CPoint pt) override;
    void OnMouseLeave() override;
    void OnMouseMove(UINT flags, CPoint pt);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    UINT OnGetDlgCode() const;
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;

    void OnInitFinished(SXmlNode node) override;
    HRESULT OnAttrCurSel(const std::wstring& value, BOOL loading);
    HRESULT OnAttrItemHeight(const std::wstring& value, BOOL loading);
    HRESULT OnAttrIconPos(const std::wstring& value, BOOL loading);
    HRESULT OnAttrTextPos(const std::wstring& value, BOOL loading);

    std::vector<LBITEM> m_items;
    int m_iSelItem = -1;
    int m_iHoverItem = -1;
    int m_initSel = -1;
    // Asked to show before it had a size.
    int m_pendingVisible = -1;
    bool m_bHotTrack = false;
    SLayoutSize m_itemHeight;
    std::wstring m_itemSkin;
    std::wstring m_iconSkin;
    SLayoutSize m_iconX{-1, LayoutUnit::px};
    SLayoutSize m_iconY{-1, LayoutUnit::px};
    SLayoutSize m_textX{-1, LayoutUnit::px};
    SLayoutSize m_textY{-1, LayoutUnit::px};
    COLORREF m_crItemBg;
    COLORREF m_crItemBg2;
    COLORREF m_crItemSelBg;
    COLORREF m_crItemHotBg;
    COLORREF m_crText;
    COLORREF m_crSelText;

private:
    int UnsetOr(const SLayoutSize& size) const;
    void SetHover(int index);
    HRESULT ParsePosPair(const std::wstring& value, SLayoutSize& x, SLayoutSize& y);
};

}  // namespace kit
