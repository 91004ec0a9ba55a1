#pragma once

// "gif": the frames of an animated image; a frame is a state. The backend
// decodes the image (IRenderFactory::DecodeFrames); the skin holds the
// frames and their delays, and whoever animates it (a GIF player) picks
// the frame to draw.
//   <gif name="gs_gif_loading_dotted" src="PNGGLOBAL:loading_dotted"/>
//
// A copy for a smaller scale than the frames were made for holds them
// shrunk once with a good filter (drawing-time filtering blurs and aliases
// when it shrinks a lot), so artwork made large stays clean at every scale;
// scalable frames are drawn afresh at any scale.

#include <vector>

#include "kit/gfx/bitmap.h"
#include "kit/skin/skin_obj.h"

namespace kit {

class SSkinGif : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinObjBase, L"gif")

public:
    void SetFrames(std::vector<SImageFrame> frames);
    const std::vector<SImageFrame>& GetFrames() const { return m_frames; }
    // Milliseconds; 0 for a frame that does not exist.
    int GetFrameDelay(int frame) const;

    CSize GetSkinSize() const override;
    int GetStates() const override { return static_cast<int>(m_frames.size()); }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"src", OnAttrSrc)
    SOUI_ATTRS_END()
    // clang-format on

protected:
    void OnDraw(IRenderTarget* rt, const CRect& rect, int state, BYTE alpha) const override;
    SAutoRefPtr<SSkinObjBase> Clone() const override;
    void OnScaleSet() override;

private:
    HRESULT OnAttrSrc(const std::wstring& value, BOOL loading);
    // The picture this copy draws for `frame` (which exists).
    IBitmap* FramePixels(size_t frame) const;

    std::vector<SImageFrame> m_frames;  // as decoded, at the source scale
    // m_frames at m_scale, one per frame, when made; else empty.
    std::vector<SAutoRefPtr<IBitmap>> m_scaled;
};

}  // namespace kit
