#pragma once

// Parsers for XML attribute values. Attribute names compare without regard
// to case; enumerated values compare with case; a boolean is false only for
// "0" and "false". Parsers that can fail return nothing for a value they do
// not accept, so the caller can answer E_INVALIDARG.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/geometry.h"

namespace kit::attr {

// Attribute and class names: ASCII letters compare without regard to case.
bool NameEquals(std::wstring_view a, std::wstring_view b);
// Strict weak order that agrees with NameEquals, for maps keyed by name.
struct NameLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const;
};

std::wstring_view Trim(std::wstring_view text);

bool ParseBool(std::wstring_view value);

// Decimal with an optional sign, or hexadecimal after "0x"; surrounding
// blanks are allowed, anything else is not. Out of int range fails.
std::optional<int> ParseInt(std::wstring_view value);
std::optional<double> ParseFloat(std::wstring_view value);

// "#RRGGBB" (opaque), "#RRGGBBAA", "rgb(r,g,b)" and "rgba(r,g,b,a)" with
// components 0-255.
std::optional<COLORREF> ParseColor(std::wstring_view value);

// Items separated by `separator`, each trimmed; an empty value gives none.
std::vector<std::wstring> SplitList(std::wstring_view value, wchar_t separator = L',');
// Exactly `count` integers (any count when 0).
std::optional<std::vector<int>> ParseIntList(std::wstring_view value, size_t count = 0);
// "x,y".
std::optional<CPoint> ParsePoint(std::wstring_view value);
// "cx,cy".
std::optional<CSize> ParseSize(std::wstring_view value);
// "a" (all four), "h,v" (left/right, top/bottom) or "l,t,r,b".
std::optional<CRect> ParseRect(std::wstring_view value);

struct EnumEntry {
    std::wstring_view name;
    int value;
};
// The value of the entry whose name equals `value` exactly.
std::optional<int> ParseEnum(std::wstring_view value, std::span<const EnumEntry> table);

}  // namespace kit::attr
