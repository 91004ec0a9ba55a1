/*
 * Splits resource text at its one colon into type and name, and uses the default type when there
 * is no colon; empty text is rejected.
 */
#include "kit/res/res_name.h"

namespace kit {

std::optional<ResName> ParseResName(std::wstring_view text) {
    const size_t colon = text.find(L':');
    if (colon == std::wstring_view::npos) {
        if (text.empty()) return std::nullopt;
        return ResName{std::wstring(kDefaultResType), std::wstring(text)};
    }
    // A second colon rejects the text: "A:b:c" gives nothing, while "PNG:logo" gives type PNG and
    // name logo.
    if (text.find(L':', colon + 1) != std::wstring_view::npos) {
        return std::nullopt;
    }
    ResName name{std::wstring(text.substr(0, colon)), std::wstring(text.substr(colon + 1))};
    if (name.type.empty() || name.name.empty()) {
        return std::nullopt;
    }
    return name;
}

}  // namespace kit
