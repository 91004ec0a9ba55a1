#pragma once

// A slider ("sliderbar"): a progress bar with a thumb the user moves. The
// rail ("bkgndSkin", its height from the skin, centred across) runs between
// the centres of the thumb at its two ends; the reached part ("posSkin")
// runs from the rail's start to the thumb's centre; the thumb
// ("thumbSkin") draws by state: hover over it, pushed while dragged.
// Horizontal sliders grow to the right, vertical ones downwards.
//
// Input: a press on the thumb drags it; a press elsewhere on the slider
// jumps the thumb there and drags on from there. The slider is a tab stop:
// arrows step by one (left and up down, right and down up), Page Up/Down
// by a tenth of the range, Home/End to the ends; the wheel moves the thumb
// up or to the right per notch. Every change the user makes fires
// EventSliderPos once with the new value; SetValue from code fires nothing.

#include <cstdint>
#include <string>

#include "kit/ctrl/sprogress.h"
#include "kit/wnd/event_args.h"

namespace kit {

inline constexpr int EVT_SLIDER_POS = 12000;

class EventSliderPos : public TplEventArgs<EventSliderPos> {
public:
    KIT_EVENT_ID_NAME(EVT_SLIDER_POS, L"on_slider_pos")
    using TplEventArgs::TplEventArgs;
    int nPos = 0;
};

class SSliderBar : public SProgress {
    SOUI_CLASS_NAME(SProgress, L"sliderbar")

public:
    SSliderBar();

    BOOL IsTabStop() const override { return TRUE; }

    // In host client coordinates.
    CRect GetThumbRect() const;
    CRect GetRailRect() const;
    // From the rail's start to the thumb's centre.
    CRect GetPosRect() const override;
    // The value whose thumb centre is nearest to `pt`.
    int ValueFromPoint(CPoint pt) const;
    BOOL IsDragging() const { return m_dragging; }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_STRINGW(L"thumbSkin", m_thumbSkin, TRUE)
    SOUI_ATTRS_END()
    // clang-format on

    SOUI_MSG_MAP_BEGIN()
    MSG_WM_MOUSEMOVE(OnMouseMove)
    MSG_WM_KEYDOWN(OnKeyDown)
    MSG_WM_GETDLGCODE(OnGetDlgCode)
    SOUI_MSG_MAP_END()

protected:
    void OnPaint(IRenderTarget* rt) override;
    void OnLButtonDown(UINT flags, CPoint pt) override;
    void OnLButtonUp(UINT flags, CPoint pt) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint pt) override;
    void OnMouseLeave() override;
    void OnMouseMove(UINT flags, CPoint pt);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    UINT OnGetDlgCode() const;

    // Clamps and sets the value and, when it changed, fires EventSliderPos.
    void ChangeByUser(std::int64_t value);

private:
    CSize ThumbSize() const;
    // Length of the thumb centre's travel, in pixels.
    int TravelLength() const;
    void SetThumbHover(bool hover);

    std::wstring m_thumbSkin;
    bool m_dragging = false;
    bool m_thumbHover = false;
    // From the thumb centre to the pointer along the slider, while dragging.
    int m_dragOffset = 0;
    // Wheel deltas below one notch, kept for fine-grained wheels.
    int m_wheelRest = 0;
};

}  // namespace kit
