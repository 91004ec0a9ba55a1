#pragma once

// Resource names "TYPE:name". A name without ":" has the type "LAYOUT"; a
// name with more than one ":" or an empty part names nothing.

#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct ResName {
    std::wstring type;
    std::wstring name;
};

inline constexpr std::wstring_view kDefaultResType = L"LAYOUT";

std::optional<ResName> ParseResName(std::wstring_view text);

}  // namespace kit
