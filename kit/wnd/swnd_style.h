/*
 * Declares the style object whose attribute map writes each named XML attribute straight into a
 * field. Padding, inset and margin go through custom handlers, and alpha gets a post-step. Getters
 * hand out the stored values, except padding and margin, which are kept as layout sizes and
 * converted to pixels at the scale passed on each call. Unset colours hold CR_INVALID, and text
 * colours are stored per skin state index.
 */
#pragma once

// How a window draws its text and background: colours per state, font,
// alignment, padding and margin, cursor, alpha and skin names. Lengths are
// layout sizes, turned into pixels at the window's scale.

#include <array>
#include <string>

#include "kit/core/color.h"
#include "kit/core/layout_size.h"
#include "kit/wnd/attr_map.h"
#include "kit/wnd/sobject.h"

namespace kit {

// Skin state indexes: 0 normal, 1 hover, 2 pushed or checked, 3 disabled.
inline constexpr int kStateCount = 4;

// Each side is a layout size of its own and is converted separately, so sides may use different
// units.
struct SLayoutRect {
    SLayoutSize left, top, right, bottom;
    CRect ToPixel(int scale) const {
        return CRect(left.ToPixel(scale), top.ToPixel(scale), right.ToPixel(scale),
                     bottom.ToPixel(scale));
    }
    // "a", "h,v" or "l,t,r,b", each a layout size.
    static std::optional<SLayoutRect> Parse(std::wstring_view text);
};

// Attribute names map to fields through SOUI_ATTRS; padding, inset and margin run custom parsers,
// and alpha is finished in AfterAttribute.
class SwndStyle : public SObject {
    SOUI_CLASS_NAME(SObject, L"style")

public:
    // These enums are stored in m_align and m_valign and turned into DT_* flags by GetTextAlign.
    enum class Align { left = 0, center = 1, right = 2 };
    enum class VAlign { top = 0, middle = 1, bottom = 2 };

    COLORREF GetTextColor(int stateIndex) const;
    COLORREF GetBkgndColor() const { return m_colorBkgnd; }
    COLORREF GetBorderColor() const { return m_colorBorder; }
    const std::wstring& GetFontSpec() const { return m_font; }
    // DT_* flags of text drawing.
    UINT GetTextAlign() const;
    // Sets the DT_ alignment, single-line, word-break and ellipsis bits.
    void SetTextAlign(UINT format);
    // The conversion runs on every call, so a change of scale needs no stored pixel copy.
    CRect GetPadding(int scale) const { return m_padding.ToPixel(scale); }
    CRect GetMargin(int scale) const { return m_margin.ToPixel(scale); }
    const std::wstring& GetCursor() const { return m_cursor; }
    // The byte kept in step with m_alphaValue by AfterAttribute, clamped to 0..255.
    BYTE GetAlpha() const { return m_alpha; }
    const std::wstring& GetSkinName() const { return m_skin; }
    const std::wstring& GetNcSkinName() const { return m_ncSkin; }
    const SLayoutSize& GetMaxWidth() const { return m_maxWidth; }

    // clang-format off
    SOUI_ATTRS_BEGIN()
        ATTR_COLOR(L"colorText", m_colorText[0], TRUE)
        ATTR_COLOR(L"colorTextHover", m_colorText[1], TRUE)
        ATTR_COLOR(L"colorTextPush", m_colorText[2], TRUE)
        ATTR_COLOR(L"colorTextDisable", m_colorText[3], TRUE)
        ATTR_COLOR(L"colorBkgnd", m_colorBkgnd, TRUE)
        ATTR_COLOR(L"colorBorder", m_colorBorder, TRUE)
        ATTR_STRINGW(L"font", m_font, TRUE)
        ATTR_ENUM_BEGIN(L"align", Align, TRUE)
            ATTR_ENUM_VALUE(L"left", Align::left)
            ATTR_ENUM_VALUE(L"center", Align::center)
            ATTR_ENUM_VALUE(L"right", Align::right)
        ATTR_ENUM_END(m_align)
        ATTR_ENUM_BEGIN(L"valign", VAlign, TRUE)
            ATTR_ENUM_VALUE(L"top", VAlign::top)
            ATTR_ENUM_VALUE(L"middle", VAlign::middle)
            ATTR_ENUM_VALUE(L"bottom", VAlign::bottom)
        ATTR_ENUM_END(m_valign)
        ATTR_BOOL(L"dotted", m_dotted, TRUE)
        ATTR_BOOL(L"pathEllipsis", m_pathEllipsis, TRUE)
        ATTR_BOOL(L"multiLines", m_multiLines, TRUE)
        ATTR_BOOL(L"wordBreak", m_wordBreak, TRUE)
        ATTR_CUSTOM(L"padding", OnAttrPadding)
        ATTR_CUSTOM(L"inset", OnAttrPadding)
        ATTR_CUSTOM(L"margin", OnAttrMargin)
        ATTR_STRINGW(L"cursor", m_cursor, FALSE)
        ATTR_INT(L"alpha", m_alphaValue, TRUE)
        ATTR_STRINGW(L"skin", m_skin, TRUE)
        ATTR_STRINGW(L"ncskin", m_ncSkin, TRUE)
        ATTR_LAYOUTSIZE(L"maxWidth", m_maxWidth, TRUE)
    SOUI_ATTRS_BREAK()
    // clang-format on

    HRESULT AfterAttribute(const std::wstring& name, const std::wstring& value, BOOL loading,
                           HRESULT hr) override;

private:
    // Serves both the "padding" and the "inset" attribute, so either name writes m_padding.
    HRESULT OnAttrPadding(const std::wstring& value, BOOL loading);
    HRESULT OnAttrMargin(const std::wstring& value, BOOL loading);

    // Indexed by skin state; CR_INVALID marks a state without its own colour, which GetTextColor
    // replaces by index 0.
    std::array<COLORREF, kStateCount> m_colorText{CR_INVALID, CR_INVALID, CR_INVALID, CR_INVALID};
    COLORREF m_colorBkgnd = CR_INVALID;
    COLORREF m_colorBorder = CR_INVALID;
    std::wstring m_font;
    Align m_align = Align::center;
    VAlign m_valign = VAlign::middle;
    bool m_dotted = false;
    bool m_pathEllipsis = false;  // "..." in the middle (DT_PATH_ELLIPSIS)
    // False means single-line text, the only case where m_valign affects the flags.
    bool m_multiLines = false;
    bool m_wordBreak = false;
    SLayoutRect m_padding;
    SLayoutRect m_margin;
    std::wstring m_cursor;
    // The raw attribute value, which may be outside 0..255; m_alpha holds the clamped copy.
    int m_alphaValue = 255;
    BYTE m_alpha = 255;
    std::wstring m_skin;
    std::wstring m_ncSkin;
    SLayoutSize m_maxWidth{-1, LayoutUnit::px};
};

}  // namespace kit
