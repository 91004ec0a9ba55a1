/*
 * Plays a gif skin frame by frame on one window timer. Restart rewinds to frame 0 and arms the
 * timer only when the control is visible and the skin has several frames. ScheduleNext arms the
 * timer for the current frame's delay and records its success in m_playing, and Stop kills it.
 * Visibility changes, skin changes and painting after a stop all call Restart. Each tick advances
 * the frame, repaints and rearms, or stops when the control or its host is hidden.
 */
#include "kit/ctrl/sgif_player.h"

#include <algorithm>

#include "kit/host/shost_wnd.h"
#include "kit/skin/skin_gif.h"
#include "kit/skin/skin_pool.h"
#include "kit/wnd/event_args.h"

namespace kit {

namespace {

// Delays this short are taken as unset, like browsers do.
constexpr int kMinDelayMs = 20;
constexpr int kUnsetDelayMs = 100;

}  // namespace

SGifPlayer::SGifPlayer() {
    subscribeEvent(EventSwndVisibleChanged::EventID, [this](EventArgs*) {
        if (IsVisible(TRUE)) {
            Restart();
        } else {
            Stop();
        }
        return false;
    });
}

SGifPlayer::~SGifPlayer() = default;

SSkinGif* SGifPlayer::GetGifSkin() const {
    if (m_skinName.empty()) return nullptr;
    // A skin of any other kind is treated as no skin.
    return dynamic_cast<SSkinGif*>(GETSKIN(m_skinName, GetScale()));
}

int SGifPlayer::GetFrameCount() const {
    const SSkinGif* skin = GetGifSkin();
    return skin ? skin->GetStates() : 0;
}

BOOL SGifPlayer::SetGifSkin(const std::wstring& name) {
    m_skinName = name;
    Restart();
    RequestRelayout();
    return GetGifSkin() ? TRUE : FALSE;
}

int SGifPlayer::FrameDelay(int frame) const {
    const SSkinGif* skin = GetGifSkin();
    const int delay = skin ? skin->GetFrameDelay(frame) : 0;
    // Example: a delay of 10 ms, or a missing skin (0), gives 100 ms; a delay of 20 ms stays 20.
    return delay < kMinDelayMs ? kUnsetDelayMs : delay;
}

void SGifPlayer::ScheduleNext() {
    // m_playing records whether the timer was set, so Stop knows whether there is a timer to kill.
    m_playing = SetTimer(kFrameTimer, static_cast<UINT>(FrameDelay(m_frame))) != FALSE;
}

void SGifPlayer::Restart() {
    m_frame = 0;
    Invalidate();
    if (GetFrameCount() > 1 && IsVisible(TRUE)) {
        ScheduleNext();
    } else {
        Stop();
    }
}

void SGifPlayer::Stop() {
    if (m_playing) KillTimer(kFrameTimer);
    m_playing = false;
}

void SGifPlayer::OnTimer(UINT_PTR id) {
    // Other timers go on to the base handling.
    if (id != kFrameTimer) {
        SetMsgHandled(FALSE);
        return;
    }
    // Hidden with an ancestor or its host window: nothing to show until
    // painted again.
    ISwndContainer* container = GetContainer();
    const SHostWnd* host = container ? SHostWnd::FromHwnd(container->GetHostHwnd()) : nullptr;
    if (!IsVisible(TRUE) || (host && !host->IsWindowVisible())) {
        Stop();
        return;
    }
    const int count = GetFrameCount();
    if (count <= 1) {
        Stop();
        return;
    }
    // With 3 frames, frame 2 wraps to 0.
    m_frame = (m_frame + 1) % count;
    Invalidate();
    ScheduleNext();
}

void SGifPlayer::OnPaint(IRenderTarget* rt) {
    SSkinGif* skin = GetGifSkin();
    if (!skin || skin->GetStates() == 0) return;
    // Shown again after a stop: from the first frame.
    if (!m_playing && skin->GetStates() > 1) Restart();
    CRect box = GetClientRect();
    box.DeflateRect(GetStyle().GetPadding(GetScale()));
    const CSize size = skin->GetSkinSize();
    if (box.IsRectEmpty() || size.cx <= 0 || size.cy <= 0) return;
    // The skin's size, shrunk to fit with its proportions, centred.
    CSize draw = size;
    if (draw.cx > box.Width() || draw.cy > box.Height()) {
        // Example: a 200×100 skin in a 100×100 box scales by 0.5 to 100×50 and is drawn 25 px
        // below the box's top.
        const double fit = std::min(static_cast<double>(box.Width()) / size.cx,
                                    static_cast<double>(box.Height()) / size.cy);
        draw.cx = std::max(1, static_cast<int>(size.cx * fit));
        draw.cy = std::max(1, static_cast<int>(size.cy * fit));
    }
    const CPoint at(box.left + (box.Width() - draw.cx) / 2, box.top + (box.Height() - draw.cy) / 2);
    // The clamp keeps the index inside the skin's frames if the skin found now has fewer frames
    // than m_frame assumes.
    skin->DrawByState(rt, CRect(at, draw), std::clamp(m_frame, 0, skin->GetStates() - 1),
                      GetStyle().GetAlpha());
}

void SGifPlayer::OnScaleChanged(int scale) {
    SWindow::OnScaleChanged(scale);
    // The skin is looked up per scale, so a new scale can mean a different picture to draw.
    Invalidate();
}

CSize SGifPlayer::GetDesiredSize(int widthHint, int heightHint) {
    const SSkinGif* skin = GetGifSkin();
    if (!skin) return SWindow::GetDesiredSize(widthHint, heightHint);
    const CRect margin = GetStyle().GetMargin(GetScale());
    const CRect padding = GetStyle().GetPadding(GetScale());
    const CSize size = skin->GetSkinSize();
    return CSize(size.cx + margin.left + margin.right + padding.left + padding.right,
                 size.cy + margin.top + margin.bottom + padding.top + padding.bottom);
}

HRESULT SGifPlayer::OnAttrSkin(const std::wstring& value, BOOL loading) {
    // The name may be a string reference and is resolved before the lookup; the animation restarts
    // for the new skin.
    m_skinName = ResolveStringRef(value);
    Restart();
    if (!loading) RequestRelayout();
    return S_OK;
}

}  // namespace kit
