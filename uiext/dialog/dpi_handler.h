#pragma once

// Per-window DPI scaling of the program's windows, in the kit's scale steps
// (100 to 300 by 25). Mixed into a host window class T (an SHostWnd):
//   WM_INITDIALOG  the window takes the scale of its screen's DPI, resized
//                  around its centre;
//   WM_DPICHANGED  it takes the new DPI's scale at the suggested place.
// Neither message counts as handled, so the later handling still sees it.
// A scale change rebuilds the tree's layout at the new scale (message 2024)
// and sizes the window to its old size times new / old scale, never below
// the layout's "minsize". UI thread only.

#include <algorithm>

#include "kit/core/geometry.h"
#include "kit/layout/scale_steps.h"

namespace kit {

// The DPI of the window's screen as a percentage of 96; 100 when no screen
// service answers for it.
int GetWindowDpiPercent(HWND window);

template <class T>
class SDpiHandler {
public:
    virtual ~SDpiHandler() = default;

    virtual void OnScaleChanged(WORD scale, const CRect& rect) {
        T* host = static_cast<T*>(this);
        const int current = host->GetScale();
        if (scale == current || current <= 0) return;
        const CRect area = host->GetRoot()->GetWindowRect();
        const float factor = static_cast<float>(scale) / static_cast<float>(current);
        const int width = static_cast<int>(static_cast<float>(area.Width()) * factor);
        const int height = static_cast<int>(static_cast<float>(area.Height()) * factor);
        const CSize minSize = host->GetHostAttr().GetMinSize(scale);
        host->SetScale(scale);
        host->SetWindowPos(nullptr, rect.left, rect.top, std::max(width, minSize.cx),
                           std::max(height, minSize.cy), SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void OnDpiChanged(int dpi, const CRect& suggested) {
        OnScaleChanged(static_cast<WORD>(ScaleStep(dpi * 100 / 96)), suggested);
    }

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (msg == WM_INITDIALOG) {
            T* host = static_cast<T*>(this);
            const int scale = ScaleStep(GetWindowDpiPercent(hWnd));
            const CRect rect = host->GetWindowRect();
            const int width = rect.Width() * scale / 100;
            const int height = rect.Height() * scale / 100;
            const CPoint centre = rect.CenterPoint();
            const CPoint topLeft(centre.x - width / 2, centre.y - height / 2);
            OnScaleChanged(static_cast<WORD>(scale), CRect(topLeft, CSize(width, height)));
            result = 0;
        } else if (msg == WM_DPICHANGED && lParam) {
            OnDpiChanged(HIWORD(wParam), CRect(*reinterpret_cast<const RECT*>(lParam)));
            result = 0;
        }
        return FALSE;
    }
};

}  // namespace kit
