#pragma once

// The "pos" attribute of windows in a plain (absolute) layout: two values
// (top-left) or four (top-left, bottom-right), each a layout size with an
// optional leading reference mark:
//
//   N    from the parent's near edge (left or top)
//   -N   from the parent's far edge (right or bottom); "-0" is that edge
//   |N   from the parent's centre (N may be negative: "|-10")
//   [N   from the previous sibling's far edge (right or bottom)
//   {N   from the previous sibling's near edge (left or top)
//   ]N   back from the next sibling's near edge
//   }N   back from the next sibling's far edge
//
// A sibling reference without such a sibling counts from the parent's
// matching edge.

#include <optional>
#include <string_view>
#include <vector>

#include "kit/core/layout_size.h"

namespace kit {

enum class PosRef { Near, Far, Center, PrevFar, PrevNear, NextNear, NextFar };

struct PosItem {
    PosRef ref = PosRef::Near;
    SLayoutSize value;
    friend bool operator==(const PosItem&, const PosItem&) = default;
};

std::optional<PosItem> ParsePosItem(std::wstring_view text);
// Two or four items; nothing for any other count or a bad item.
std::optional<std::vector<PosItem>> ParsePos(std::wstring_view text);

}  // namespace kit
