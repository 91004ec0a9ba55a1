#pragma once

// Fonts. A font is described by face, pixel size and style; the render
// factory turns a description into an IFont. Windows name their font in the
// style's "font" attribute:
//
//   font="face:微软雅黑,size:14,bold:1,italic:1,underline:1,strike:1"
//
// Every part is optional: a missing face or size comes from the UI
// definition's default font, "adding:N" adds N to the default size. Sizes
// are layout units (scaled with the window); descriptions hold pixels.
//
// A backend maps faces it does not have to an installed font (the kit's
// default face "微软雅黑" to a CJK font).

#include <optional>
#include <string>
#include <string_view>

#include "kit/core/obj_ref.h"
#include "kit/core/winshim.h"

namespace kit {

struct SFontDesc {
    std::wstring face;
    int size = 14;  // pixels (the em height)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;

    friend bool operator==(const SFontDesc&, const SFontDesc&) = default;
};

class IFont : public IObjRef {
public:
    virtual const SFontDesc& GetDesc() const = 0;
};

// A font spec as written in a "font" attribute, before it is resolved
// against the default font and scaled.
struct SFontAttr {
    std::optional<std::wstring> face;
    std::optional<int> size;
    int adding = 0;
    std::optional<bool> bold, italic, underline, strikeout;
};

// Nothing for text that is not a list of "key:value" items of the keys
// above (unknown keys are not accepted: a typo should show).
std::optional<SFontAttr> ParseFontSpec(std::wstring_view text);

// The spec filled from `defaultFace`/`defaultSize` (layout units) and
// scaled to `scale` per cent, as layout sizes are.
SFontDesc ResolveFontSpec(const SFontAttr& spec, const std::wstring& defaultFace, int defaultSize,
                          int scale);

}  // namespace kit
