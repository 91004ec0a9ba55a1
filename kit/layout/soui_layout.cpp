/*
 * Implements the plain layout, where each child is placed by its own pos, size and offset
 * attributes, and the factory that picks a layout by name. ChildRects orders the work: a child
 * whose pos counts from a previous or next sibling waits until that sibling's rectangle is known.
 * Edge turns each pos item into one coordinate, and ChildRect builds the rectangle from two or
 * four items. LayoutChildren moves each child to its rectangle. MeasureChildren runs the same
 * computation against an empty area and keeps the furthest right and bottom edges of the visible
 * children.
 */
#include "kit/layout/soui_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kit/layout/linear_layout.h"
#include "kit/wnd/swindow.h"

namespace kit {

namespace {

bool RefersTo(const std::vector<PosItem>& pos, PosRef a, PosRef b) {
    return std::any_of(pos.begin(), pos.end(),
                       [&](const PosItem& i) { return i.ref == a || i.ref == b; });
}

// One coordinate of a pos item along an axis.
int Edge(const PosItem& item, bool horz, const CRect& area, const CRect* prev, const CRect* next,
         int scale) {
    const int v = item.value.ToPixelValue(scale);
    const int nearEdge = horz ? area.left : area.top;
    const int farEdge = horz ? area.right : area.bottom;
    switch (item.ref) {
        case PosRef::Near:
            return nearEdge + v;
        case PosRef::Far:
            return farEdge - v;
        case PosRef::Center:
            // Integer division rounds toward zero; for example, near 0 and far 201 give 100 plus
            // the value.
            return (nearEdge + farEdge) / 2 + v;
        case PosRef::PrevFar:
            // Sibling references without a placed sibling fall back to the parent: prev-references
            // count from the near edge, next-references count back from the far edge.
            return prev ? (horz ? prev->right : prev->bottom) + v : nearEdge + v;
        case PosRef::PrevNear:
            return prev ? (horz ? prev->left : prev->top) + v : nearEdge + v;
        case PosRef::NextNear:
            return next ? (horz ? next->left : next->top) - v : farEdge - v;
        case PosRef::NextFar:
            return next ? (horz ? next->right : next->bottom) - v : farEdge - v;
    }
    return nearEdge;
}

int Shift(float fraction, int size) {
    return static_cast<int>(std::floor(fraction * static_cast<float>(size) + 0.5f));
}

// The rectangle of one child. While measuring, edges and centres of the
// unknown parent count as its near edge and stretching takes the content.
CRect ChildRect(SWindow* child, const CRect& area, const CRect* prev, const CRect* next,
                bool measuring) {
    const SLayoutParam& param = child->GetLayoutParam();
    const int scale = child->GetScale();
    std::vector<PosItem> pos = param.GetPos();
    // While measuring there is no real parent area, so far and centre references become near
    // references with the value's magnitude; "-10" is measured as 10 from the near edge.
    if (measuring) {
        for (PosItem& item : pos) {
            if (item.ref == PosRef::Far || item.ref == PosRef::Center) {
                item.ref = PosRef::Near;
                item.value = SLayoutSize(std::fabs(item.value.GetSize()), item.value.GetUnit());
            }
        }
    }
    // Four items fix both corners, and size and offset are not used. An inverted rectangle
    // collapses to zero width or height at its left or top edge instead of flipping.
    if (pos.size() == 4) {
        CRect rect(Edge(pos[0], true, area, prev, next, scale),
                   Edge(pos[1], false, area, prev, next, scale),
                   Edge(pos[2], true, area, prev, next, scale),
                   Edge(pos[3], false, area, prev, next, scale));
        rect.right = std::max(rect.right, rect.left);
        rect.bottom = std::max(rect.bottom, rect.top);
        return rect;
    }
    // With no pos the child sits at the area's top-left and by default fills the area; with two
    // items it wraps its content by default.
    const int x = pos.empty() ? area.left : Edge(pos[0], true, area, prev, next, scale);
    const int y = pos.empty() ? area.top : Edge(pos[1], false, area, prev, next, scale);
    const SLayoutSize fill(SLayoutSize::kMatchParent, LayoutUnit::px);
    const SLayoutSize wrap(SLayoutSize::kWrapContent, LayoutUnit::px);
    const SLayoutSize widthSpec = param.GetWidth().value_or(pos.empty() ? fill : wrap);
    const SLayoutSize heightSpec = param.GetHeight().value_or(pos.empty() ? fill : wrap);

    // The room for match parent and for the content hint runs from the child's corner to the
    // area's far edges, never below 0.
    const int roomW = std::max(0, area.right - x);
    const int roomH = std::max(0, area.bottom - y);
    std::optional<CSize> desired;
    auto content = [&]() -> CSize {
        if (!desired) {
            // Asked at most once per child. A fixed width is passed as the width hint so the
            // content can wrap to it; the height hint is always the room, or -1 while measuring.
            desired = child->GetDesiredSize(
                widthSpec.IsSpecial() ? (measuring ? -1 : roomW) : widthSpec.ToPixel(scale),
                measuring ? -1 : roomH);
        }
        return *desired;
    };
    int w = 0;
    int h = 0;
    if (widthSpec.IsWrapContent() || (measuring && widthSpec.IsMatchParent())) {
        w = content().cx;
    } else if (widthSpec.IsMatchParent()) {
        w = roomW;
    } else {
        w = std::max(0, widthSpec.ToPixel(scale));
    }
    if (heightSpec.IsWrapContent() || (measuring && heightSpec.IsMatchParent())) {
        h = content().cy;
    } else if (heightSpec.IsMatchParent()) {
        h = roomH;
    } else {
        h = std::max(0, heightSpec.ToPixel(scale));
    }
    CRect rect(x, y, x + w, y + h);
    // The offset is a fraction of the child's own size, rounded half up: -0.5 on width 31 gives
    // floor(-15.5+0.5) = -15.
    rect.OffsetRect(Shift(param.GetOffsetX(), w), Shift(param.GetOffsetY(), h));
    return rect;
}

// Rectangles of all children, each after the siblings it counts from.
std::vector<CRect> ChildRects(const SWindow* parent, const CRect& area, bool measuring) {
    std::vector<SWindow*> kids;
    for (SWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) kids.push_back(c);
    const size_t n = kids.size();
    std::vector<std::optional<CRect>> rects(n);
    auto place = [&](size_t i) {
        const CRect* prev = (i > 0 && rects[i - 1]) ? &*rects[i - 1] : nullptr;
        const CRect* next = (i + 1 < n && rects[i + 1]) ? &*rects[i + 1] : nullptr;
        rects[i] = ChildRect(kids[i], area, prev, next, measuring);
    };
    // Each pass places every child whose needed neighbours are ready. A pass that places nothing
    // ends the loop, so there are at most n+1 passes.
    for (bool progress = true; progress;) {
        progress = false;
        for (size_t i = 0; i < n; ++i) {
            if (rects[i]) continue;
            const auto& pos = kids[i]->GetLayoutParam().GetPos();
            const bool waitsPrev =
                i > 0 && !rects[i - 1] && RefersTo(pos, PosRef::PrevFar, PosRef::PrevNear);
            const bool waitsNext =
                i + 1 < n && !rects[i + 1] && RefersTo(pos, PosRef::NextNear, PosRef::NextFar);
            if (waitsPrev || waitsNext) continue;
            place(i);
            progress = true;
        }
    }
    // Siblings that count from each other: the missing one counts as absent.
    for (size_t i = 0; i < n; ++i) {
        // Leftovers are placed in index order, so one that follows a neighbour placed just before
        // it can still count from that neighbour.
        if (!rects[i]) place(i);
    }
    std::vector<CRect> out;
    out.reserve(n);
    // Every entry has been set by the loop above.
    for (const auto& r : rects) out.push_back(*r);
    return out;
}

}  // namespace

HRESULT SouiLayout::SetAttribute(const std::wstring&, const std::wstring&) {
    return E_FAIL;
}

void SouiLayout::LayoutChildren(SWindow* parent, const CRect& area) {
    const std::vector<CRect> rects = ChildRects(parent, area, false);
    size_t i = 0;
    // The rectangles are in child order and include hidden children, which are moved as well and
    // still serve as sibling references.
    for (SWindow* c = parent->GetFirstChild(); c && i < rects.size(); c = c->GetNextSibling()) {
        c->Move(rects[i++]);
    }
}

CSize SouiLayout::MeasureChildren(const SWindow* parent, int, int) const {
    CSize size;
    size_t i = 0;
    const std::vector<CRect> rects = ChildRects(parent, CRect(), true);
    // The index also advances for hidden children, since rects holds one entry per child. The size
    // starts at 0, so negative coordinates add nothing.
    for (const SWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling(), ++i) {
        if (!c->IsVisible()) continue;
        size.cx = std::max<LONG>(size.cx, rects[i].right);
        size.cy = std::max<LONG>(size.cy, rects[i].bottom);
    }
    return size;
}

bool SouiLayout::IsContentSized(const SWindow* child) const {
    const SLayoutParam& param = child->GetLayoutParam();
    // Four items fix the size, so content never matters. Otherwise a missing width or height wraps
    // only when some pos is given, which matches ChildRect's defaults.
    if (param.GetPos().size() == 4) return false;
    const bool defaultWrap = !param.GetPos().empty();
    const auto wraps = [&](const std::optional<SLayoutSize>& spec) {
        return spec ? spec->IsWrapContent() : defaultWrap;
    };
    return wraps(param.GetWidth()) || wraps(param.GetHeight());
}

std::unique_ptr<ILayout> CreateLayout(std::wstring_view name) {
    // An empty name or "soui" gives the plain layout; names are matched exactly.
    if (name.empty() || name == L"soui") return std::make_unique<SouiLayout>();
    if (name == L"vbox") return std::make_unique<SLinearLayout>(true);
    if (name == L"hbox") return std::make_unique<SLinearLayout>(false);
    return nullptr;
}

}  // namespace kit
