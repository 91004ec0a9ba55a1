#pragma once

// SScrollView ("scrollview"): a panel whose children live in a view larger
// than its client area, scrolled by the panel's bars.
//
// The view's size ("viewSize", two layout sizes): -2 is the client's size
// in that direction (as wide as the scroll view), -1 the children's content
// size (as tall as the content, measured at the view's width), anything
// else a fixed size in layout units. The children are laid out in the view
// rectangle, whose top-left corner is the client's top-left moved back by
// the view origin (the bars' positions); scrolling moves the children with
// it. A bar shows only when the view is larger than the client in its
// direction (a shown bar takes room, so the other may follow).
//
//   <scrollview size="-2,200" viewSize="-2,-1" layout="vbox">...</scrollview>
//
// "viewOrigin" ("x,y" pixels) scrolls from the layout. A focusable scroll
// view scrolls with the arrow keys (a line), Page Up/Down (a page) and
// Home/End (to the top or the bottom).

#include "kit/panel/spanel.h"

namespace kit {

class SScrollView : public SPanel {
    SOUI_CLASS_NAME(SPanel, L"scrollview")

public:
    SScrollView();

    // The view's size in pixels, as last laid out.
    CSize GetViewSize() const { return m_viewPx; }
    // Fixed sizes in pixels.
    void SetViewSize(CSize size);
    // The view's point shown at the client's top-left corner.
    CPoint GetViewOrigin() const;
    void SetViewOrigin(CPoint origin);

    // Measures the view, shows or hides the bars, clamps the origin and
    // lays the children out in the view rectangle.
    void UpdateChildrenPosition() override;
    // With a fixed view size in a direction, that size (plus margin and
    // padding); else the content's.
    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"viewSize", OnAttrViewSize)
        ATTR_CUSTOM(L"viewOrigin", OnAttrViewOrigin)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_KEYDOWN(OnKeyDown)
        MSG_WM_GETDLGCODE(OnGetDlgCode)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;
    void OnKeyDown(UINT vk, UINT repeat, UINT flags);
    UINT OnGetDlgCode() const;

    HRESULT OnAttrViewSize(const std::wstring& value, BOOL loading);
    HRESULT OnAttrViewOrigin(const std::wstring& value, BOOL loading);

private:
    // The view's size for a client of `client` pixels.
    CSize MeasureView(CSize client) const;
    void LayoutView();

    SLayoutSize m_viewW;
    SLayoutSize m_viewH;
    CSize m_viewPx;
    bool m_inLayout = false;
};

}  // namespace kit
