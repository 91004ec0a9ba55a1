#pragma once

// The list view's column header ("header2"): the kit's header with three
// additions.
//
// "matchParent" (on only for the value 1): the columns share the control's
// width in the proportions of their "width" values, refitted on every size
// change; the first weighted column takes the rounding, so the columns fill
// the width exactly. A column of weight 0 keeps its width. Column borders
// cannot be dragged in this mode.
//
// "dividerSkin": a one-pixel strip drawn at the left edge of every column
// but the first, with the column's state; "dividerRight" adds one at the
// right edge of the last column.
//
// The pointer keeps the window's own cursor ("cursor" style) everywhere,
// column borders included.
//
// XML: <header2 matchParent="1" dividerSkin="..."><items>
//        <item width="50" userData="1" sortFlag="0">Text</item></items></header2>
// "width" is a decimal number of pixels (its weight in match-parent mode),
// 50 when missing; negative values count as 0.

#include <string>
#include <vector>

#include "kit/list/sheader_ctrl.h"

namespace kit {

class SHeaderCtrlEx : public SHeaderCtrl {
    SOUI_CLASS_NAME(SHeaderCtrl, L"header2")

public:
    SHeaderCtrlEx() = default;

    bool IsMatchParent() const { return m_matchParent == 1; }
    // Sets the weighted columns' widths so that the columns fill `width`.
    void FitColumnsToWidth(int width);
    const std::vector<int>& GetColumnWeights() const { return m_weights; }

    BOOL CreateChildren(SXmlNode xml) override;
    BOOL OnUpdateCursor(const CPoint& pt) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_INT(L"matchParent", m_matchParent, FALSE)
        ATTR_STRINGW(L"dividerSkin", m_dividerSkin, TRUE)
        ATTR_BOOL(L"dividerRight", m_dividerRight, TRUE)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void DrawItem(IRenderTarget* rt, const CRect& rect, const SHDITEM& item) override;
    void OnSize(UINT type, CSize size) override;

private:
    int m_matchParent = 0;
    std::wstring m_dividerSkin;
    BOOL m_dividerRight = FALSE;
    // One weight per column in creation order (match-parent mode only).
    std::vector<int> m_weights;
};

}  // namespace kit
