#pragma once

// SListBoxEx ("listboxEx"): the kit's list box with an image column of one
// of four kinds ("imageType": "icon" draws "iconSkin" by the item's image
// index, "check" and "radio" draw "checkSkin" / "radioSkin" by the row's
// state, "autoIcon" draws the item's own icon at "iconSize"), a padding
// around each row ("itemPadding", left,top,right,bottom), a natural size
// that fits the widest row, and item tooltips: the row under the pointer
// lends its text to the list's tooltip, so long entries (folder paths) can
// be read in full.
//
// Enumerated values are exact ("autoIcon", not "AutoIcon"). A value that is
// not one of them fails (E_FAIL); an "itemPadding" that is not four sizes
// or an "iconSize" that is not two fails with E_INVALIDARG. Either way the
// old value stays.

#include <string>

#include "kit/combo/slist_box.h"
#include "kit/core/layout_size.h"
#include "kit/wnd/swnd_style.h"

namespace kit {

class SListBoxEx : public SListBox {
    SOUI_CLASS_NAME(SListBox, L"listboxEx")

public:
    enum LbImageType : unsigned char { kIcon = 0, kCheck = 1, kRadio = 2, kAutoIcon = 3 };

    SListBoxEx();
    ~SListBoxEx() override;

    LbImageType GetImageType() const { return m_imageType; }
    // 0 icon skin, 1 check skin, 2 radio skin, else none; at the list's scale.
    ISkinObj* GetSkinByType(int type) const;
    // The item's image index; 0 for an index outside the list. (The kit's
    // GetItemIcon, the item's own bitmap, stays reachable as
    // SListBox::GetItemIcon.)
    int GetItemIcon(int index) const;
    // Pixels at the list's scale.
    CRect GetItemPadding() const { return m_itemPadding.ToPixel(GetScale()); }
    CSize GetIconSize() const;
    int GetInterval() const { return m_interval.ToPixel(GetScale()); }

    void DrawItem(IRenderTarget* rt, CRect& rc, int index) override;
    // The whole list: rows may be padded and state-dependent.
    void RedrawItem(int index) override;
    // The widest row, measured row by row in the list's font.
    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"imageType", OnAttrImageType)
        ATTR_STRINGW(L"checkSkin", m_checkSkin, TRUE)
        ATTR_STRINGW(L"radioSkin", m_radioSkin, TRUE)
        ATTR_CUSTOM(L"itemPadding", OnAttrItemPadding)
        ATTR_LAYOUTSIZE(L"interval", m_interval, TRUE)
        ATTR_CUSTOM(L"iconSize", OnAttrIconSize)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_MOUSEMOVE(OnMouseMoveEx)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;
    // Kit hover tracking; a new real row under the pointer becomes the tip.
    void OnMouseMoveEx(UINT flags, CPoint pt);
    HRESULT OnAttrImageType(const std::wstring& value, BOOL loading);
    HRESULT OnAttrItemPadding(const std::wstring& value, BOOL loading);
    HRESULT OnAttrIconSize(const std::wstring& value, BOOL loading);

    LbImageType m_imageType = kIcon;
    std::wstring m_checkSkin;
    std::wstring m_radioSkin;
    SLayoutRect m_itemPadding;
    SLayoutSize m_interval;
    SLayoutSize m_iconWidth;
    SLayoutSize m_iconHeight;
};

}  // namespace kit
