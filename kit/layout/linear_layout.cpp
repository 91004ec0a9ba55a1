/*
 * Lays the children of a vbox or hbox out along one axis. ItemsOf collects the visible children
 * and reads each one's specs as main (along the flow) and cross (across it). SizeItems turns those
 * specs into pixel sizes and asks each child's desired size at most once. LayoutChildren then
 * shares the room left over by weight, places the children one after another from the area's near
 * edge, and aligns each one across the flow by gravity. MeasureChildren runs the same sizing with
 * no known room, sums the main sizes and takes the largest cross size.
 */
#include "kit/layout/linear_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "kit/core/attr_parsers.h"
#include "kit/wnd/swindow.h"

namespace kit {

namespace {

// One child seen along the flow ("main") and across it ("cross").
struct Item {
    SWindow* window = nullptr;
    // Extend in pixels at the child's own scale; it is kept out of main and cross and added around
    // them.
    CRect extend;
    SLayoutSize mainSpec;
    SLayoutSize crossSpec;
    float weight = 0;
    // Pixel sizes set by SizeItems, without the extend; main may still grow by a weighted share in
    // LayoutChildren.
    int main = 0;
    int cross = 0;
};

SLayoutSize Wrap() {
    return SLayoutSize(SLayoutSize::kWrapContent, LayoutUnit::px);
}

std::vector<Item> ItemsOf(const SWindow* parent, bool vertical) {
    std::vector<Item> items;
    for (SWindow* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) {
        // Hidden children get no Item, so they take no room and are never moved.
        if (!c->IsVisible()) continue;
        const SLayoutParam& param = c->GetLayoutParam();
        Item item;
        item.window = c;
        item.extend = param.GetExtend().ToPixel(c->GetScale());
        // A missing width or height counts as wrap content, so a child with no size attribute
        // takes its content size on both axes.
        const SLayoutSize width = param.GetWidth().value_or(Wrap());
        const SLayoutSize height = param.GetHeight().value_or(Wrap());
        item.mainSpec = vertical ? height : width;
        item.crossSpec = vertical ? width : height;
        item.weight = param.GetWeight();
        items.push_back(item);
    }
    return items;
}

int MainExtend(const Item& item, bool vertical) {
    return vertical ? item.extend.top + item.extend.bottom : item.extend.left + item.extend.right;
}

int CrossExtend(const Item& item, bool vertical) {
    return vertical ? item.extend.left + item.extend.right : item.extend.top + item.extend.bottom;
}

// Sizes from specs; content sizes are asked once. `crossRoom` < 0 while
// measuring (stretching then takes the content).
void SizeItems(std::vector<Item>& items, bool vertical, int crossRoom) {
    for (Item& item : items) {
        const int scale = item.window->GetScale();
        // A fixed size across the flow is the room the content is measured in:
        // a wrapping text of fixed width needs that width to know its height.
        const bool fixedCross = !item.crossSpec.IsWrapContent() && !item.crossSpec.IsMatchParent();
        std::optional<CSize> desired;
        auto desiredSize = [&]() -> const CSize& {
            if (!desired) {
                // A fixed cross size is the hint. A wrapping or match-parent child gets the cross
                // room less its extend while laying out, and -1 (unknown) while measuring.
                const int crossHint = fixedCross ? std::max(0, item.crossSpec.ToPixel(scale))
                                      : crossRoom < 0
                                          ? -1
                                          : std::max(0, crossRoom - CrossExtend(item, vertical));
                desired = vertical ? item.window->GetDesiredSize(crossHint, -1)
                                   : item.window->GetDesiredSize(-1, crossHint);
            }
            return *desired;
        };
        auto main = [&] { return vertical ? desiredSize().cy : desiredSize().cx; };
        auto cross = [&] { return vertical ? desiredSize().cx : desiredSize().cy; };
        if (item.mainSpec.IsWrapContent()) {
            item.main = main();
        } else if (item.mainSpec.IsMatchParent()) {
            // Along the flow, match parent starts at 0 while laying out and takes its content
            // while measuring. If it has no weight of its own it then counts as weight 1. Example:
            // two such children in a vbox of height 100, with 30px used by others, end at 35 each.
            item.main = crossRoom < 0 ? main() : 0;
            if (crossRoom >= 0 && item.weight <= 0) item.weight = 1;
        } else {
            item.main = std::max(0, item.mainSpec.ToPixel(scale));
        }
        if (item.crossSpec.IsWrapContent()) {
            item.cross = cross();
        } else if (item.crossSpec.IsMatchParent()) {
            // Across the flow, match parent fills the cross room less the child's own extend,
            // never below 0.
            item.cross =
                crossRoom < 0 ? cross() : std::max(0, crossRoom - CrossExtend(item, vertical));
        } else {
            item.cross = std::max(0, item.crossSpec.ToPixel(scale));
        }
    }
}

}  // namespace

HRESULT SLinearLayout::SetAttribute(const std::wstring& name, const std::wstring& value) {
    if (!attr::NameEquals(name, L"gravity")) return E_FAIL;
    // The accepted words depend on the direction and map in order to Start, Center and End.
    static constexpr attr::EnumEntry kVertical[] = {{L"left", 0}, {L"center", 1}, {L"right", 2}};
    static constexpr attr::EnumEntry kHorizontal[] = {{L"top", 0}, {L"center", 1}, {L"bottom", 2}};
    const auto parsed =
        attr::ParseEnum(value, m_vertical ? std::span(kVertical) : std::span(kHorizontal));
    if (!parsed) return E_INVALIDARG;
    m_gravity = static_cast<Gravity>(*parsed);
    return S_OK;
}

void SLinearLayout::LayoutChildren(SWindow* parent, const CRect& area) {
    const bool v = m_vertical;
    std::vector<Item> items = ItemsOf(parent, v);
    // A negative area size counts as no room.
    const int mainRoom = std::max(0, v ? area.Height() : area.Width());
    const int crossRoom = std::max(0, v ? area.Width() : area.Height());
    SizeItems(items, v, crossRoom);

    int used = 0;
    float weights = 0;
    for (const Item& item : items) {
        // The extends count as used room along the flow, so they reduce what is left for weighted
        // children.
        used += item.main + MainExtend(item, v);
        if (item.weight > 0) weights += item.weight;
    }
    // The room left over, shared by weight; the last weighted child takes
    // what rounding leaves.
    const int spare = std::max(0, mainRoom - used);
    // Example: spare 10 with weights 1 and 2 gives floor(10/3)=3 and floor(20/3)=6; the last
    // weighted child takes the 1 left over and ends with 7.
    if (weights > 0 && spare > 0) {
        int given = 0;
        Item* last = nullptr;
        for (Item& item : items) {
            if (item.weight <= 0) continue;
            const int share = static_cast<int>(std::floor(spare * item.weight / weights));
            item.main += share;
            given += share;
            last = &item;
        }
        // weights > 0 means at least one item passed the weight test, so last points at an item
        // here.
        last->main += spare - given;
    }

    int cursor = v ? area.top : area.left;
    const int crossStart = v ? area.left : area.top;
    for (const Item& item : items) {
        const int before = v ? item.extend.top : item.extend.left;
        const int after = v ? item.extend.bottom : item.extend.right;
        const int crossBefore = v ? item.extend.left : item.extend.top;
        const int crossAfter = v ? item.extend.right : item.extend.bottom;
        int crossPos = crossStart + crossBefore;
        switch (m_gravity) {
            case Gravity::Start:
                break;
            case Gravity::Center:
                // Centers within the room left after both extends. Example: crossRoom 100, no
                // extend and cross 30 give crossStart+35. A child wider than the room starts
                // before crossStart.
                crossPos = crossStart + crossBefore +
                           (crossRoom - crossBefore - crossAfter - item.cross) / 2;
                break;
            case Gravity::End:
                // The child's far edge lands at the room's far edge less the after extend.
                crossPos = crossStart + crossRoom - crossAfter - item.cross;
                break;
        }
        const int start = cursor + before;
        const CRect rect = v ? CRect(crossPos, start, crossPos + item.cross, start + item.main)
                             : CRect(start, crossPos, start + item.main, crossPos + item.cross);
        item.window->Move(rect);
        // The cursor moves past the child and its after extend, so extends add space between
        // neighbours. Children that overflow mainRoom run past the area's far edge.
        cursor = start + item.main + after;
    }
}

// The hints are ignored: with crossRoom -1, match-parent sizes fall back to content and no weights
// are applied.
CSize SLinearLayout::MeasureChildren(const SWindow* parent, int, int) const {
    std::vector<Item> items = ItemsOf(parent, m_vertical);
    SizeItems(items, m_vertical, -1);
    int main = 0;
    int cross = 0;
    for (const Item& item : items) {
        main += item.main + MainExtend(item, m_vertical);
        cross = std::max(cross, item.cross + CrossExtend(item, m_vertical));
    }
    return m_vertical ? CSize(cross, main) : CSize(main, cross);
}

// A wrap-content size on either axis makes the child content sized, and so does a missing size,
// which defaults to wrap.
bool SLinearLayout::IsContentSized(const SWindow* child) const {
    const SLayoutParam& param = child->GetLayoutParam();
    return param.GetWidth().value_or(Wrap()).IsWrapContent() ||
           param.GetHeight().value_or(Wrap()).IsWrapContent();
}

}  // namespace kit
