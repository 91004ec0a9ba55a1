#pragma once

// "gif": the frames of an animated image; a frame is a state. The backend
// decodes the image (IRenderFactory::DecodeFrames); the skin holds the
// frames and their delays, and whoever animates it (a GIF player) picks
// the frame to draw.
//   <gif name="gs_gif_loading_dotted" src="PNGGLOBAL:loading_dotted"/>

#include <vector>

#include "kit/gfx/bitmap.h"
#include "kit/skin/skin_obj.h"

namespace kit {

class SSkinGif : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinObjBase, L"gif")

public:
    void SetFrames(std::vector<SImageFrame> frames) { m_frames = std::move(frames); }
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

private:
    HRESULT OnAttrSrc(const std::wstring& value, BOOL loading);

    std::vector<SImageFrame> m_frames;
};

}  // namespace kit
