/*
 * Parses layout rectangles and maps a window style's fields to and from DT_* text-drawing flags.
 * Padding and margin attributes go through SLayoutRect::Parse and keep their old value when it
 * fails. Text colours fall back to the normal state's colour. After a successful alpha attribute,
 * the stored byte alpha is recomputed before the base class handles the attribute.
 */
#include "kit/wnd/swnd_style.h"

#include <algorithm>

namespace kit {

// Any item that fails to parse fails the whole text. Only 1, 2 or 4 items are accepted, so zero or
// three items give nullopt. For example, "4,8" gives left 4, top 8, right 4, bottom 8.
std::optional<SLayoutRect> SLayoutRect::Parse(std::wstring_view text) {
    std::vector<SLayoutSize> sizes;
    for (const auto& item : attr::SplitList(text)) {
        const auto size = SLayoutSize::Parse(item);
        if (!size) return std::nullopt;
        sizes.push_back(*size);
    }
    switch (sizes.size()) {
        case 1:
            return SLayoutRect{sizes[0], sizes[0], sizes[0], sizes[0]};
        case 2:
            return SLayoutRect{sizes[0], sizes[1], sizes[0], sizes[1]};
        case 4:
            return SLayoutRect{sizes[0], sizes[1], sizes[2], sizes[3]};
        default:
            return std::nullopt;
    }
}

// An out-of-range index or an unset state colour both give the normal colour, which may itself be
// CR_INVALID. For example, index 1 with no colorTextHover gives colorText.
COLORREF SwndStyle::GetTextColor(int stateIndex) const {
    // A state without its own colour uses the normal one.
    if (stateIndex < 0 || stateIndex >= kStateCount || m_colorText[stateIndex] == CR_INVALID) {
        return m_colorText[0];
    }
    return m_colorText[stateIndex];
}

// Exactly one horizontal flag is always set, but vertical flags are added only for single-line
// text, because multi-line text gets DT_WORDBREAK instead. With the defaults (center, middle,
// single line) the result is DT_CENTER | DT_SINGLELINE | DT_VCENTER.
UINT SwndStyle::GetTextAlign() const {
    UINT format = 0;
    switch (m_align) {
        case Align::left:
            format |= DT_LEFT;
            break;
        case Align::center:
            format |= DT_CENTER;
            break;
        case Align::right:
            format |= DT_RIGHT;
            break;
    }
    if (m_multiLines) {
        format |= DT_WORDBREAK;
    } else {
        format |= DT_SINGLELINE;
        switch (m_valign) {
            case VAlign::top:
                format |= DT_TOP;
                break;
            case VAlign::middle:
                format |= DT_VCENTER;
                break;
            case VAlign::bottom:
                format |= DT_BOTTOM;
                break;
        }
    }
    if (m_wordBreak) format |= DT_WORDBREAK;
    if (m_dotted) format |= DT_END_ELLIPSIS;
    if (m_pathEllipsis) format |= DT_PATH_ELLIPSIS;
    return format;
}

// DT_RIGHT is tested before DT_CENTER, so a format with both bits gives right. A format without
// DT_SINGLELINE counts as multi-line. A value read back from GetTextAlign for multi-line text also
// sets m_wordBreak, since that method adds DT_WORDBREAK.
void SwndStyle::SetTextAlign(UINT format) {
    m_align = (format & DT_RIGHT)    ? Align::right
              : (format & DT_CENTER) ? Align::center
                                     : Align::left;
    m_valign = (format & DT_BOTTOM)    ? VAlign::bottom
               : (format & DT_VCENTER) ? VAlign::middle
                                       : VAlign::top;
    m_multiLines = (format & DT_SINGLELINE) == 0;
    m_wordBreak = (format & DT_WORDBREAK) != 0;
    m_dotted = (format & DT_END_ELLIPSIS) != 0;
    m_pathEllipsis = (format & DT_PATH_ELLIPSIS) != 0;
}

// On E_INVALIDARG the previous padding stays.
HRESULT SwndStyle::OnAttrPadding(const std::wstring& value, BOOL) {
    const auto rect = SLayoutRect::Parse(value);
    if (!rect) return E_INVALIDARG;
    m_padding = *rect;
    return S_OK;
}

HRESULT SwndStyle::OnAttrMargin(const std::wstring& value, BOOL) {
    const auto rect = SLayoutRect::Parse(value);
    if (!rect) return E_INVALIDARG;
    m_margin = *rect;
    return S_OK;
}

HRESULT SwndStyle::AfterAttribute(const std::wstring& name, const std::wstring& value, BOOL loading,
                                  HRESULT hr) {
    // Only a successful alpha attribute updates m_alpha; the int is clamped into a byte, so 300
    // gives 255 and -5 gives 0.
    if (attr::NameEquals(name, L"alpha") && SUCCEEDED(hr)) {
        m_alpha = static_cast<BYTE>(std::clamp(m_alphaValue, 0, 255));
    }
    return SObject::AfterAttribute(name, value, loading, hr);
}

}  // namespace kit
