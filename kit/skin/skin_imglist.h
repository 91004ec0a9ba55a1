#pragma once

// Image skins.
//
// "imglist": one image holding the states side by side, or stacked with
// "vertical"; each state is drawn stretched into the target ("tile" repeats
// it instead).
//   <imglist name="gs_btn_close" src="PNGGLOBAL:BTN_MAIN_CLOSE" states="4"/>
//   src          image resource ("TYPE:name")
//   states       number of states in the image, at least 1 (default 1)
//   vertical     states stacked from the top
//   tile         repeat instead of stretching
//   filterLevel  "none", "low" (default), "medium", "high"
//
// "imgframe": an image list drawn as a nine-grid: corners keep their size,
// edges and the centre stretch (or tile).
//   margin       "a", "x,y" or "l,t,r,b" in the image's pixels; also "left",
//                "top", "right", "bottom" one by one
//
// A scalable image (IBitmap::IsScalable, an SVG) is drawn afresh for every
// scale copy: each cell of the image (a state; a part of a scroll bar)
// becomes exactly its size at that scale, and margins scale with it.

#include "kit/gfx/bitmap.h"
#include "kit/skin/skin_obj.h"

namespace kit {

class SSkinImgList : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinObjBase, L"imglist")

public:
    // A picture set from code, at the skin's source scale; null clears it.
    void SetImage(IBitmap* image);
    IBitmap* GetImage() const { return m_image.get(); }
    void SetStates(int states) { m_states = states < 1 ? 1 : states; }
    void SetVertical(bool vertical) { m_vertical = vertical; }

    CSize GetSkinSize() const override;
    int GetStates() const override { return m_states; }
    // The part of the drawn image (Pixels) that holds `state`.
    CRect GetStateRect(int state) const;
    // What this copy draws: the image drawn afresh at the copy's scale when
    // it is scalable, else the image itself.
    IBitmap* Pixels() const { return m_scaled ? m_scaled.get() : m_image.get(); }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src", OnAttrSrc)
        ATTR_CUSTOM(L"states", OnAttrStates)
        ATTR_BOOL(L"vertical", m_vertical, FALSE)
        ATTR_BOOL(L"tile", m_tile, FALSE)
        ATTR_ENUM_BEGIN(L"filterLevel", FilterLevel, FALSE)
            ATTR_ENUM_VALUE(L"none", FilterLevel::None)
            ATTR_ENUM_VALUE(L"low", FilterLevel::Low)
            ATTR_ENUM_VALUE(L"medium", FilterLevel::Medium)
            ATTR_ENUM_VALUE(L"high", FilterLevel::High)
        ATTR_ENUM_END(m_filter)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const override;
    SAutoRefPtr<SSkinObjBase> Clone() const override;
    void OnScaleSet() override;
    void CopyImgListFrom(const SSkinImgList& other);
    // Equal cells of the image: columns and rows.
    virtual CSize GridCells() const;
    // A length in the drawn image's pixels, at the copy's scale.
    int PixelsToScale(int pixels) const { return m_scaled ? pixels : ToScale(pixels); }
    CSize PixelsToScale(CSize size) const {
        return CSize(PixelsToScale(size.cx), PixelsToScale(size.cy));
    }
    // A margin authored in the image's pixels, in the drawn image's pixels.
    CRect MarginInPixels(const CRect& margin) const { return m_scaled ? ToScale(margin) : margin; }

    SAutoRefPtr<IBitmap> m_image;   // as authored, at the source scale
    SAutoRefPtr<IBitmap> m_scaled;  // m_image drawn afresh at m_scale, or null
    int m_states = 1;
    bool m_vertical = false;
    bool m_tile = false;
    FilterLevel m_filter = FilterLevel::Low;

private:
    HRESULT OnAttrSrc(const std::wstring& value, BOOL loading);
    HRESULT OnAttrStates(const std::wstring& value, BOOL loading);
};

class SSkinImgFrame : public SSkinImgList {
    SOUI_CLASS_NAME(SSkinImgList, L"imgframe")

public:
    void SetMargin(const CRect& margin) { m_margin = margin; }
    // In the image's pixels.
    const CRect& GetMargin() const { return m_margin; }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"margin", OnAttrMargin)
        ATTR_INT(L"left", m_margin.left, FALSE)
        ATTR_INT(L"top", m_margin.top, FALSE)
        ATTR_INT(L"right", m_margin.right, FALSE)
        ATTR_INT(L"bottom", m_margin.bottom, FALSE)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const override;
    SAutoRefPtr<SSkinObjBase> Clone() const override;

private:
    HRESULT OnAttrMargin(const std::wstring& value, BOOL loading);

    CRect m_margin;
};

}  // namespace kit
