#pragma once

// A window's own layout attributes, read by its parent's layout:
//   pos       plain layout: "x1,y1" or "x1,y1,x2,y2" (see pos_grammar.h)
//   offset    plain layout: "fx,fy", a shift by fractions of the window's
//             own size ("-0.5,-0.5" centres it on its pos)
//   size      "w,h"; width, height: one of them. -1 wraps the content, -2
//             matches the parent
//   weight    linear layout: share of the space left over
//   extend    linear layout: room kept around the window ("l,t,r,b", or
//             extend_left, extend_top, extend_right, extend_bottom)

#include <optional>
#include <string>
#include <vector>

#include "kit/core/winshim.h"
#include "kit/layout/pos_grammar.h"
#include "kit/wnd/swnd_style.h"

namespace kit {

class SLayoutParam {
public:
    // S_OK when taken, E_INVALIDARG for a bad value, E_FAIL for a name that
    // is not a layout attribute.
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value);

    const std::vector<PosItem>& GetPos() const { return m_pos; }
    const std::optional<SLayoutSize>& GetWidth() const { return m_width; }
    const std::optional<SLayoutSize>& GetHeight() const { return m_height; }
    float GetOffsetX() const { return m_offsetX; }
    float GetOffsetY() const { return m_offsetY; }
    float GetWeight() const { return m_weight; }
    const SLayoutRect& GetExtend() const { return m_extend; }

    void SetWidth(SLayoutSize width) { m_width = width; }
    void SetHeight(SLayoutSize height) { m_height = height; }

private:
    std::vector<PosItem> m_pos;
    std::optional<SLayoutSize> m_width;
    std::optional<SLayoutSize> m_height;
    float m_offsetX = 0;
    float m_offsetY = 0;
    float m_weight = 0;
    SLayoutRect m_extend;
};

}  // namespace kit
