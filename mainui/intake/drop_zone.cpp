/*
 * Paints the drop-zone button's own face: a rounded fill in the state's colour, solid corner arcs,
 * and dashed straight runs placed by DashesAlong. Each arc comes from clipping one full rounded
 * outline to that corner's box. All sizes are layout units put through the window scale.
 */
#include "mainui/intake/drop_zone.h"

#include <algorithm>

#include "kit/gfx/render_target.h"
#include "uiext/helpers/window_text.h"

namespace mainui {

using namespace kit;

namespace {

// By state: normal, hover, pushed, disabled (the program's art colours).
constexpr COLORREF kFill[] = {RGBOPAQUE(0xFA, 0xFB, 0xFD), RGBOPAQUE(0xEE, 0xF3, 0xFB),
                              RGBOPAQUE(0xDC, 0xE6, 0xF6), RGBOPAQUE(0xF4, 0xF5, 0xF7)};
constexpr COLORREF kEdge[] = {RGBOPAQUE(0xB8, 0xC6, 0xDD), RGBOPAQUE(0x2F, 0x7B, 0xF5),
                              RGBOPAQUE(0x1F, 0x5F, 0xC8), RGBOPAQUE(0xC8, 0xCC, 0xD2)};

// Keeps at least 1 px, so a dash, gap or border never vanishes at a small scale.
int Scaled(int value, int scale) {
    return std::max(1, ShareCode::ScalePercent(value, scale));
}

}  // namespace

std::vector<std::pair<int, int>> SDropZone::DashesAlong(int length, int scale) {
    std::vector<std::pair<int, int>> dashes;
    const int dash = Scaled(kDash, scale);
    const int gap = Scaled(kGap, scale);
    // Needs room for one dash and a gap on each side; a shorter run gets no dashes and stays blank
    // between the corners.
    if (length < dash + 2 * gap) return dashes;
    // As many dashes as fit with at least `gap` before, between and after.
    const int count = (length - gap) / (dash + gap);
    // Everything the dashes leave free, here 50 - 5 * 5 = 25 px for the 6 gaps.
    const int spare = length - count * dash;
    for (int i = 0; i < count; ++i) {
        // The spare room shared by the count + 1 gaps, rounded per gap.
        const int start =
            static_cast<int>((static_cast<long long>(spare) * (i + 1)) / (count + 1)) + i * dash;
        dashes.emplace_back(start, start + dash);
    }
    return dashes;
}

BOOL SDropZone::OnEraseBkgnd(IRenderTarget* rt) {
    const CRect face = GetClientRect();
    if (face.IsRectEmpty()) return TRUE;
    const int scale = GetScale();
    // kFill and kEdge have four entries each, so any other index is held to that range.
    const int state = std::clamp(GetStateIndex(), 0, 3);
    const int width = Scaled(kBorder, scale);
    // Capped at half the smaller side so that opposite corner boxes never overlap on a small face.
    const int radius = std::min({Scaled(kRadius, scale), face.Width() / 2, face.Height() / 2});
    const CSize corner(radius, radius);
    rt->FillRoundRect(face, corner, kFill[state]);
    const COLORREF edge = kEdge[state];
    // The corners as solid arcs, the straight runs between them in dashes.
    const CRect corners[] = {
        CRect(face.left, face.top, face.left + radius, face.top + radius),
        CRect(face.right - radius, face.top, face.right, face.top + radius),
        CRect(face.left, face.bottom - radius, face.left + radius, face.bottom),
        CRect(face.right - radius, face.bottom - radius, face.right, face.bottom)};
    for (const CRect& box : corners) {
        // Clipping to one corner box leaves only that corner's arc of the whole outline.
        SClipGuard clip(rt, box);
        rt->DrawRoundRect(face, corner, edge, width);
    }
    // The dashes cover only the straight part between the corner boxes; their offsets count from
    // face.left + radius, and top and bottom share them.
    const int across = face.Width() - 2 * radius;
    for (const auto& [from, to] : DashesAlong(across, scale)) {
        const int left = face.left + radius;
        rt->FillSolidRect(CRect(left + from, face.top, left + to, face.top + width), edge);
        rt->FillSolidRect(CRect(left + from, face.bottom - width, left + to, face.bottom), edge);
    }
    const int down = face.Height() - 2 * radius;
    for (const auto& [from, to] : DashesAlong(down, scale)) {
        const int top = face.top + radius;
        rt->FillSolidRect(CRect(face.left, top + from, face.left + width, top + to), edge);
        rt->FillSolidRect(CRect(face.right - width, top + from, face.right, top + to), edge);
    }
    return TRUE;
}

}  // namespace mainui
