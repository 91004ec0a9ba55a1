#pragma once

// "scrollbar": the parts of a scroll bar in one image, as a grid. Columns:
// up arrow, down arrow, thumb and rail of a vertical bar, then left arrow,
// right arrow, thumb and rail of a horizontal one (8 columns of equal
// width); rows: the states (normal, hover, pushed, disabled).
//   <scrollbar name="gs_scrollbar" src="PNGGLOBAL:SCROLL_BAR" margin="3"/>
//   src, states (rows, default 4), margin (nine-grid margins of thumb and
//   rail in the image's pixels), filterLevel
// DrawByState draws the vertical rail.

#include "kit/skin/skin_imglist.h"

namespace kit {

enum class ScrollBarPart { LineUp = 0, LineDown = 1, Thumb = 2, Rail = 3 };

class SSkinScrollbar : public SSkinImgList {
    SOUI_CLASS_NAME(SSkinImgList, L"scrollbar")

public:
    static constexpr int kColumns = 8;

    SSkinScrollbar() { m_states = 4; }

    void DrawPart(IRenderTarget* rt, const CRect& rect, ScrollBarPart part, int state,
                  bool vertical, BYTE alpha = 0xFF) const;
    // The part's cell of the image.
    CRect GetPartRect(ScrollBarPart part, int state, bool vertical) const;
    // One cell at the skin's scale (the natural width of a vertical bar).
    CSize GetSkinSize() const override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_RECT(L"margin", m_margin, FALSE)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const override;
    SAutoRefPtr<SSkinObjBase> Clone() const override;
    CSize GridCells() const override { return CSize(kColumns, m_states); }

private:
    // With the skin's own alpha already applied.
    void DrawCell(IRenderTarget* rt, const CRect& rect, ScrollBarPart part, int state,
                  bool vertical, BYTE alpha) const;

    CRect m_margin;
};

}  // namespace kit
