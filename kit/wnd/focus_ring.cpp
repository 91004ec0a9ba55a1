#include "kit/wnd/focus_ring.h"

#include <algorithm>

#include "kit/app/application.h"
#include "kit/gfx/render_target.h"
#include "kit/wnd/swindow.h"

namespace kit {

namespace {

// Sizes at 100 %: the gap between window and ring, the pen and the corner.
constexpr int kGap = 2;
constexpr int kPen = 1;
constexpr int kRadius = 4;
// The plain look's accent.
constexpr COLORREF kDefaultAccent = RGBOPAQUE(0x2F, 0x7B, 0xF5);
// The line inside the accent one: it keeps the ring visible on a face in
// the accent colour (blue buttons), where the accent line alone vanishes.
constexpr COLORREF kInnerLine = RGBOPAQUE(0xFF, 0xFF, 0xFF);

int Scaled(int px, int scale) {
    return std::max(1, (px * scale + 50) / 100);
}

// A plain window that draws nothing of its own: a row or column of the
// layout, whose edges nobody sees.
bool IsInvisibleBox(const SWindow& w) {
    const SwndStyle& style = w.GetStyle();
    return attr::NameEquals(w.GetObjectClass(), SWindow::GetClassName()) &&
           style.GetSkinName().empty() && style.GetNcSkinName().empty() &&
           style.GetBkgndColor() == CR_INVALID && style.GetBorderColor() == CR_INVALID;
}

CRect FocusRect(const SWindow& window) {
    const auto* source = dynamic_cast<const IFocusRectSource*>(&window);
    return source ? source->GetFocusRect() : window.GetWindowRect();
}

// Where the ring may go: inside every ancestor whose edges show, and
// inside the window itself when it rings only a part of it.
CRect VisibleArea(const SWindow& window) {
    CRect area(-(1 << 28), -(1 << 28), 1 << 28, 1 << 28);
    if (FocusRect(window) != window.GetWindowRect()) area = window.GetClientRect();
    for (const SWindow* w = window.GetParent(); w; w = w->GetParent()) {
        if (w->GetParent() && IsInvisibleBox(*w)) continue;
        area = area & w->GetClientRect();
    }
    return area;
}

}  // namespace

COLORREF FocusRingColor() {
    if (const SApplication* app = SApplication::getSingletonPtr()) {
        if (const auto color = app->GetUiDef().GetColor(L"accent")) return *color;
    }
    return kDefaultAccent;
}

int FocusRingGap(int scale) {
    return Scaled(kGap, scale);
}

CRect FocusRingRect(const SWindow& window) {
    const CRect rect = FocusRect(window);
    const int gap = FocusRingGap(window.GetScale());
    CRect outside = rect;
    outside.InflateRect(gap, gap);
    if ((outside & VisibleArea(window)) == outside) return outside;
    // Cut off by a parent the ring would read as a stray line: it goes
    // inside, clear of the window's own border.
    CRect inside = rect;
    inside.DeflateRect(gap, gap);
    return inside.IsRectEmpty() ? rect : inside;
}

void DrawFocusRing(IRenderTarget* rt, const SWindow& window) {
    const CRect ring = FocusRingRect(window);
    const CRect area = VisibleArea(window) & ring;
    if (!rt || ring.IsRectEmpty() || area.IsRectEmpty()) return;
    const int scale = window.GetScale();
    const int radius = Scaled(kRadius, scale);
    const int pen = Scaled(kPen, scale);
    SClipGuard clip(rt, area);
    rt->DrawRoundRect(ring, CSize(radius, radius), FocusRingColor(), pen);
    CRect inner = ring;
    inner.DeflateRect(pen, pen);
    if (inner.IsRectEmpty()) return;
    const int innerRadius = std::max(1, radius - pen);
    rt->DrawRoundRect(inner, CSize(innerRadius, innerRadius), kInnerLine, pen);
}

}  // namespace kit
