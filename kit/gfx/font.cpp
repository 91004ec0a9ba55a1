/*
 * Parses the text of a "font" attribute into an SFontAttr and resolves such a spec into a pixel
 * SFontDesc. ParseFontSpec splits the text with attr::SplitList and reads each item as key:value.
 * Any bad item rejects the whole text. ResolveFontSpec fills the parts the spec leaves out from
 * the defaults, adds `adding` and scales the size.
 */
#include "kit/gfx/font.h"

#include <algorithm>
#include <cmath>

#include "kit/core/attr_parsers.h"

namespace kit {

std::optional<SFontAttr> ParseFontSpec(std::wstring_view text) {
    SFontAttr spec;
    for (const std::wstring& item : attr::SplitList(text)) {
        const size_t colon = item.find(L':');
        // An item with no colon makes the whole spec fail, not just that item.
        if (colon == std::wstring::npos) return std::nullopt;
        const std::wstring_view key = attr::Trim(std::wstring_view(item).substr(0, colon));
        // Only the first colon splits, so the value may itself contain colons; a repeated key
        // simply overwrites the earlier one.
        const std::wstring_view value = attr::Trim(std::wstring_view(item).substr(colon + 1));
        if (attr::NameEquals(key, L"face")) {
            if (value.empty()) return std::nullopt;
            spec.face = std::wstring(value);
        } else if (attr::NameEquals(key, L"size")) {
            const auto size = attr::ParseInt(value);
            if (!size || *size <= 0) return std::nullopt;
            spec.size = *size;
        } else if (attr::NameEquals(key, L"adding")) {
            const auto adding = attr::ParseInt(value);
            if (!adding) return std::nullopt;
            spec.adding = *adding;
        } else if (attr::NameEquals(key, L"bold")) {
            spec.bold = attr::ParseBool(value);
        } else if (attr::NameEquals(key, L"italic")) {
            spec.italic = attr::ParseBool(value);
        } else if (attr::NameEquals(key, L"underline")) {
            spec.underline = attr::ParseBool(value);
        } else if (attr::NameEquals(key, L"strike")) {
            spec.strikeout = attr::ParseBool(value);
        } else {
            // An unknown key rejects the entire text.
            return std::nullopt;
        }
    }
    return spec;
}

SFontDesc ResolveFontSpec(const SFontAttr& spec, const std::wstring& defaultFace, int defaultSize,
                          int scale) {
    SFontDesc desc;
    desc.face = spec.face.value_or(defaultFace);
    // Example: no size, default 14, adding 2 gives 16; adding -20 gives -6, clamped to 1.
    const int size = std::max(1, spec.size.value_or(defaultSize) + spec.adding);
    // Rounds half up: size 15 at scale 150 is 22.5 + 0.5, floored to 23; the result is never below
    // 1.
    desc.size = std::max(1, static_cast<int>(std::floor(scale * size / 100.0 + 0.5)));
    desc.bold = spec.bold.value_or(false);
    desc.italic = spec.italic.value_or(false);
    desc.underline = spec.underline.value_or(false);
    desc.strikeout = spec.strikeout.value_or(false);
    return desc;
}

}  // namespace kit
