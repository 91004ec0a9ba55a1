#pragma once

// The look of controls that have no skin: flat fills, 1-px borders and one
// accent colour, sized in pixels at 100 % and scaled with the window.

#include <algorithm>

#include "kit/core/color.h"

namespace kit::plain {

inline constexpr COLORREF kAccent = RGBOPAQUE(0x2F, 0x7B, 0xF5);
inline constexpr COLORREF kAccentDark = RGBOPAQUE(0x1F, 0x5F, 0xC8);
inline constexpr COLORREF kBorder = RGBOPAQUE(0x8A, 0x8A, 0x8A);
inline constexpr COLORREF kBorderLight = RGBOPAQUE(0xC9, 0xCE, 0xD6);
inline constexpr COLORREF kDisabled = RGBOPAQUE(0xC8, 0xC8, 0xC8);
inline constexpr COLORREF kDisabledFill = RGBOPAQUE(0xF4, 0xF4, 0xF4);
inline constexpr COLORREF kDisabledText = RGBOPAQUE(0xA0, 0xA0, 0xA0);
inline constexpr COLORREF kWhite = RGBOPAQUE(0xFF, 0xFF, 0xFF);
inline constexpr COLORREF kHoverFill = RGBOPAQUE(0xEE, 0xF3, 0xFB);
inline constexpr COLORREF kPressedFill = RGBOPAQUE(0xDC, 0xE6, 0xF6);
inline constexpr COLORREF kRail = RGBOPAQUE(0xE1, 0xE4, 0xE9);

// `px` at 100 % in pixels at `scale`, rounded.
inline int Scaled(int px, int scale) {
    return (px * scale + 50) / 100;
}
// A pen width: never thinner than one pixel.
inline int Pen(int scale) {
    return std::max(1, Scaled(1, scale));
}

}  // namespace kit::plain
