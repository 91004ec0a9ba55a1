#pragma once

// SStarsRating ("starsrating"): a row of "starnums" stars ("starfore", one
// star's skin) from the top-left corner of the client area, "stargap"
// pixels apart, the first "starchoosenums" of them drawn over with
// "starchoose". Moving the pointer over the row chooses the star under it
// (the gap after a star belongs to that star); the count stays when the
// pointer leaves. Skins are looked up by name at the control's scale.
// Numbers are decimal or "0x" hexadecimal; an unreadable one counts as 0.
// Clicks are the kit window's; the control fires no event of its own.

#include <string>

#include "kit/wnd/swindow.h"

namespace kit {

class ISkinObj;

class SStarsRating : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"starsrating")

public:
    SStarsRating();

    int GetChosenCount() const { return m_chosenCount; }
    int GetStarCount() const { return m_starCount; }
    int GetGap() const { return m_gap; }

    // Without a star skin, the kit's default.
    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"starfore", OnAttrForeSkin)
        ATTR_CUSTOM(L"starchoose", OnAttrChosenSkin)
        ATTR_CUSTOM(L"stargap", OnAttrGap)
        ATTR_CUSTOM(L"starnums", OnAttrStarCount)
        ATTR_CUSTOM(L"starchoosenums", OnAttrChosenCount)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_MOUSEMOVE(OnMouseMove)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnMouseMove(UINT flags, CPoint pt);
    HRESULT OnAttrForeSkin(const std::wstring& value, BOOL loading);
    HRESULT OnAttrChosenSkin(const std::wstring& value, BOOL loading);
    HRESULT OnAttrGap(const std::wstring& value, BOOL loading);
    HRESULT OnAttrStarCount(const std::wstring& value, BOOL loading);
    HRESULT OnAttrChosenCount(const std::wstring& value, BOOL loading);
    void DrawStars(IRenderTarget* rt, ISkinObj* skin, int count);
    ISkinObj* ForeSkin() const;
    ISkinObj* ChosenSkin() const;

    std::wstring m_foreSkin;
    std::wstring m_chosenSkin;
    int m_gap = 0;
    int m_starCount = 1;
    int m_chosenCount = 1;
};

}  // namespace kit
