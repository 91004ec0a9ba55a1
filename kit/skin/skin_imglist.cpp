/*
 * Draws one state of a picture cut into equal cells, either stretched or tiled whole (imglist) or
 * as a nine-grid (imgframe). The picture comes from the "src" attribute or SetImage. When Scale
 * makes a copy at another scale and the picture is scalable, OnScaleSet renders a new bitmap for
 * that scale, and Pixels then returns it instead of the source. GetStateRect cuts cells from
 * whatever Pixels returns, so its sizes are in drawn pixels. PixelsToScale and MarginInPixels
 * convert authored lengths only as far as the drawn bitmap has not already done so.
 */
#include "kit/skin/skin_imglist.h"

#include <algorithm>
#include <cstdio>

#include "kit/gfx/gfx_res.h"
#include "platform/utf.h"

namespace kit {

// --- SSkinImgList ---

void SSkinImgList::SetImage(IBitmap* image) {
    m_image = image;
    // Renders the new picture again for a copy that already draws at another scale. On null, it
    // only clears the scaled bitmap.
    OnScaleSet();
}

CSize SSkinImgList::GetSkinSize() const {
    const IBitmap* pixels = Pixels();
    if (!pixels || pixels->IsEmpty()) return CSize();
    // Example: a 400x30 image with 4 states, drawn by a copy at 150 over a source scale of 100
    // with no rendered bitmap, gives a 100x30 cell and then 150x45. With a rendered bitmap, the
    // cell is already 150x45 and is returned unchanged.
    return PixelsToScale(GetStateRect(0).Size());
}

CSize SSkinImgList::GridCells() const {
    // The scrollbar skin overrides this with its 8-column grid.
    return m_vertical ? CSize(1, m_states) : CSize(m_states, 1);
}

void SSkinImgList::OnScaleSet() {
    // Cleared first so that a copy back at the source scale, or with a picture that cannot be
    // scaled, falls back to m_image.
    m_scaled.Reset();
    if (!m_image || m_image->IsEmpty() || !m_image->IsScalable() || m_scale == m_srcScale) return;
    const CSize cells = GridCells();
    const CSize cell(m_image->Width() / cells.cx, m_image->Height() / cells.cy);
    // Integer division drops leftover pixels; an image smaller than the grid gets no rendering.
    if (cell.cx < 1 || cell.cy < 1) return;
    // Whole cells at the scale, so that state boundaries stay on pixels.
    const int w = std::max(1, ToScale(cell.cx)) * cells.cx;
    // Example: 3 cells 33 pixels wide, going from scale 100 to 150, give ToScale(33)=50 and a
    // width of 150. Scaling the whole 99 gives 149, which does not split into 3 equal cells.
    const int h = std::max(1, ToScale(cell.cy)) * cells.cy;
    SAutoRefPtr<IBitmap> scaled = m_image->Scale(w, h, FilterLevel::High);
    // When rendering fails, m_scaled stays null, and drawing uses m_image with ToScale
    // conversions.
    if (scaled && !scaled->IsEmpty()) m_scaled = scaled;
}

CRect SSkinImgList::GetStateRect(int state) const {
    const IBitmap* pixels = Pixels();
    // State is not range-checked here; DrawByState replaces an out-of-range state with 0 before
    // OnDraw.
    if (!pixels) return CRect();
    const CSize size = pixels->Size();
    if (m_vertical) {
        const int h = size.cy / m_states;
        // Example: a 30x400 vertical image with 4 states gives h=100, and state 2 is
        // (0,200,30,300).
        return CRect(0, state * h, size.cx, (state + 1) * h);
    }
    const int w = size.cx / m_states;
    return CRect(state * w, 0, (state + 1) * w, size.cy);
}

void SSkinImgList::OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const {
    IBitmap* pixels = Pixels();
    if (!pixels || pixels->IsEmpty()) return;
    // The state's cell is the source rectangle. The destination is the whole target rect.
    rt->DrawBitmapEx(rect, pixels, GetStateRect(state),
                     m_tile ? ExpandMode::Tile : ExpandMode::Stretch, alpha, m_filter);
}

SAutoRefPtr<SSkinObjBase> SSkinImgList::Clone() const {
    auto copy = SAutoRefPtr<SSkinImgList>::Adopt(new SSkinImgList());
    // CopyImgListFrom carries the scale fields through CopyBaseFrom, so Scale can change m_scale
    // on the copy afterwards.
    copy->CopyImgListFrom(*this);
    return SAutoRefPtr<SSkinObjBase>(copy.get());
}

void SSkinImgList::CopyImgListFrom(const SSkinImgList& other) {
    CopyBaseFrom(other);
    m_image = other.m_image;
    // Sharing the rendered bitmap lets a clone at the same scale draw identically. Scale's
    // OnScaleSet then replaces it on the copy.
    m_scaled = other.m_scaled;
    m_states = other.m_states;
    m_vertical = other.m_vertical;
    m_tile = other.m_tile;
    m_filter = other.m_filter;
}

HRESULT SSkinImgList::OnAttrSrc(const std::wstring& value, BOOL) {
    // Drops any rendering of the previous picture before the new one is loaded.
    m_scaled.Reset();
    m_image = LoadImageResource(value);
    if (!m_image || m_image->IsEmpty()) {
        std::fprintf(stderr, "kit: skin \"%s\": image \"%s\" %s\n",
                     platform::WideToUtf8(m_name).c_str(), platform::WideToUtf8(value).c_str(),
                     m_image ? "does not decode" : "not found");
        m_image.Reset();
        return E_INVALIDARG;
    }
    return S_FALSE;
}

HRESULT SSkinImgList::OnAttrStates(const std::wstring& value, BOOL) {
    const auto states = attr::ParseInt(value);
    // Rejects non-numbers and counts below 1, keeping the cell divisions by m_states off zero.
    if (!states || *states < 1) return E_INVALIDARG;
    m_states = *states;
    return S_FALSE;
}

// --- SSkinImgFrame ---

void SSkinImgFrame::OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const {
    IBitmap* pixels = Pixels();
    if (!pixels || pixels->IsEmpty()) return;
    // Example: margin 4 at source scale 100, drawn at 200. With a rendered bitmap, the source
    // margin is 8 and the destination margin is 8. Without one, the source margin is 4 and the
    // destination margin is 8.
    rt->DrawBitmap9Patch(rect, pixels, GetStateRect(state), MarginInPixels(m_margin),
                         ToScale(m_margin), m_tile ? ExpandMode::Tile : ExpandMode::Stretch, alpha,
                         m_filter);
}

SAutoRefPtr<SSkinObjBase> SSkinImgFrame::Clone() const {
    auto copy = SAutoRefPtr<SSkinImgFrame>::Adopt(new SSkinImgFrame());
    copy->CopyImgListFrom(*this);
    // CopyImgListFrom copies only the list's fields, so the margin is copied here.
    copy->m_margin = m_margin;
    return SAutoRefPtr<SSkinObjBase>(copy.get());
}

HRESULT SSkinImgFrame::OnAttrMargin(const std::wstring& value, BOOL) {
    const auto margin = attr::ParseRect(value);
    // A value that does not parse leaves the previous margin in place.
    if (!margin) return E_INVALIDARG;
    m_margin = *margin;
    return S_FALSE;
}

}  // namespace kit
