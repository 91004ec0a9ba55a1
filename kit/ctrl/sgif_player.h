#pragma once

// SGifPlayer ("gifplayer"): shows a "gif" skin (kit/skin/skin_gif.h) and
// animates it with the frames' own delays on a window timer (delays under
// 20 ms count as 100 ms, as browsers do; a still image does not animate).
// The frame is drawn at the skin's size centred in the client area, shrunk
// to fit. It loops for ever while visible; when the player, an ancestor or
// the host window is hidden the timer stops, and once it shows (or is
// painted) again it starts over from the first frame.
//
//   <gifplayer skin="gs_gif_loading_dotted" size="-1,-1"/>

#include <string>

#include "kit/wnd/swindow.h"

namespace kit {

class SSkinGif;

class SGifPlayer : public SWindow {
    SOUI_CLASS_NAME(SWindow, L"gifplayer")

public:
    static constexpr UINT kFrameTimer = 0x61F00001;

    SGifPlayer();
    ~SGifPlayer() override;

    // A "gif" skin by name; false (and nothing shown) for anything else.
    BOOL SetGifSkin(const std::wstring& name);
    // The skin at the window's scale, or null.
    SSkinGif* GetGifSkin() const;
    int GetCurFrame() const { return m_frame; }
    int GetFrameCount() const;
    bool IsPlaying() const { return m_playing; }

    // The skin's size (plus margin and padding).
    CSize GetDesiredSize(int widthHint, int heightHint) override;

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_CUSTOM(L"skin", OnAttrSkin)
    SOUI_ATTRS_END()

    SOUI_MSG_MAP_BEGIN()
        MSG_WM_TIMER(OnTimer)
    SOUI_MSG_MAP_END()
    // clang-format on

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnScaleChanged(int scale) override;
    void OnTimer(UINT_PTR id);
    HRESULT OnAttrSkin(const std::wstring& value, BOOL loading);

private:
    // From the first frame, when visible and there is more than one frame.
    void Restart();
    void Stop();
    // Arms the timer for the current frame's delay.
    void ScheduleNext();
    int FrameDelay(int frame) const;

    std::wstring m_skinName;
    int m_frame = 0;
    bool m_playing = false;
};

}  // namespace kit
