/*
 * Parses pos strings into PosItem lists. The first character of each trimmed item may be a
 * reference mark, which is removed, and the rest is parsed as a layout size.
 */
#include "kit/layout/pos_grammar.h"

#include "kit/core/attr_parsers.h"

namespace kit {

std::optional<PosItem> ParsePosItem(std::wstring_view text) {
    text = attr::Trim(text);
    // An empty or blank item fails.
    if (text.empty()) return std::nullopt;
    PosItem item;
    switch (text.front()) {
        case L'-':
            item.ref = PosRef::Far;
            break;
        case L'|':
            item.ref = PosRef::Center;
            break;
        case L'[':
            item.ref = PosRef::PrevFar;
            break;
        case L'{':
            item.ref = PosRef::PrevNear;
            break;
        case L']':
            item.ref = PosRef::NextNear;
            break;
        case L'}':
            item.ref = PosRef::NextFar;
            break;
        default:
            item.ref = PosRef::Near;
            break;
    }
    // Near has no mark, so its whole text is the value.
    if (item.ref != PosRef::Near) text.remove_prefix(1);
    // After the far-edge mark the length itself carries no sign.
    if (item.ref == PosRef::Far && !text.empty() &&
        (text.front() == L'-' || text.front() == L'+')) {
        return std::nullopt;
    }
    // A plain value is never negative: a leading "-" is the far-edge mark.
    const auto value = SLayoutSize::Parse(text);
    if (!value) return std::nullopt;
    item.value = *value;
    return item;
}

std::optional<std::vector<PosItem>> ParsePos(std::wstring_view text) {
    const auto parts = attr::SplitList(text);
    // Example: "10,-5" gives Near 10 and Far 5. Three items fail, and one bad item rejects the
    // whole list.
    if (parts.size() != 2 && parts.size() != 4) return std::nullopt;
    std::vector<PosItem> items;
    for (const auto& part : parts) {
        const auto item = ParsePosItem(part);
        if (!item) return std::nullopt;
        items.push_back(*item);
    }
    return items;
}

}  // namespace kit
