#pragma once

// "colorrect": plain colours by state, optionally with rounded corners and a
// one-pixel border.
//   <colorrect name="gs_color_gray" normal="#EEEEEE"/>
//   normal, hover, pushdown, disable   colours ("colorNormal" and so on work
//                 too); a state without a colour uses "normal"
//   round         corner radii "r" or "rx,ry" in pixels at the skin's scale
//   colorBorder   a frame along the inside of the rectangle

#include <array>

#include "kit/core/color.h"
#include "kit/skin/skin_obj.h"

namespace kit {

class SSkinColorRect : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinObjBase, L"colorrect")

public:
    void SetColor(int state, COLORREF color);
    COLORREF GetColor(int state) const;

    CSize GetSkinSize() const override { return CSize(); }
    int GetStates() const override { return 4; }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_COLOR(L"normal", m_colors[0], FALSE)
        ATTR_COLOR(L"hover", m_colors[1], FALSE)
        ATTR_COLOR(L"pushdown", m_colors[2], FALSE)
        ATTR_COLOR(L"disable", m_colors[3], FALSE)
        ATTR_COLOR(L"colorNormal", m_colors[0], FALSE)
        ATTR_COLOR(L"colorHover", m_colors[1], FALSE)
        ATTR_COLOR(L"colorPushdown", m_colors[2], FALSE)
        ATTR_COLOR(L"colorDisable", m_colors[3], FALSE)
        ATTR_COLOR(L"colorBorder", m_border, FALSE)
        ATTR_CUSTOM(L"round", OnAttrRound)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const override;
    SAutoRefPtr<SSkinObjBase> Clone() const override;

private:
    HRESULT OnAttrRound(const std::wstring& value, BOOL loading);

    std::array<COLORREF, 4> m_colors{CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
    COLORREF m_border = CR_INVALID;
    CSize m_round;
};

}  // namespace kit
