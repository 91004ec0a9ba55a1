#pragma once

// "img": shows one sub-image of a skin ("skin", "iconIndex"). "tile":
// 0 stretches it over the client area (keeping its proportions, centred,
// with "keepAspect"), 1 draws it at its own size centred, 2 repeats it
// from the top-left corner. The window's own background is drawn as
// usual; the skin here is the picture, not the background.

#include <string>

#include "kit/skin/skin_obj.h"
#include "kit/wnd/swindow.h"

namespace kit {

class SImageWnd : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"img")

public:
    enum TileMode { kStretch = 0, kNatural = 1, kTile = 2 };

    // A skin made by code; null clears it. The sub-image index is kept
    // unless `index` is given (>= 0).
    void SetSkin(ISkinObj* skin, int index = -1);
    // The skin at the window's scale, or null.
    ISkinObj* GetSkin();
    void SetIcon(int index);
    int GetIcon() const { return m_index; }

    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"skin", OnAttrSkin)
        ATTR_INT(L"iconIndex", m_index, TRUE)
        ATTR_INT(L"tile", m_tile, TRUE)
        ATTR_BOOL(L"keepAspect", m_keepAspect, TRUE)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;
    // Where the picture goes inside `box` for a picture of `size`.
    CRect PictureRect(const CRect& box, CSize size) const;
    HRESULT OnAttrSkin(const std::wstring& value, BOOL loading);

    std::wstring m_skinName;
    SAutoRefPtr<ISkinObj> m_skin;        // set by code
    SAutoRefPtr<ISkinObj> m_scaledSkin;  // m_skin at the window's scale
    int m_index = 0;
    int m_tile = kStretch;
    bool m_keepAspect = false;
};

}  // namespace kit
