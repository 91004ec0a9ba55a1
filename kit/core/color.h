#pragma once

// The kit's colour format: 32 bits with red in the lowest byte and alpha in
// the highest (0xFF000000 is opaque black, 0x00FF0000 blue with alpha 0).
// 0x00FFFFFF, white with alpha 0, means "no colour set".

#include "kit/core/winshim.h"

namespace kit {

inline constexpr COLORREF CR_INVALID = 0x00FFFFFF;

constexpr COLORREF RGBA(BYTE r, BYTE g, BYTE b, BYTE a) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16) | (static_cast<COLORREF>(a) << 24);
}
// Opaque, unlike Win32's RGB (which leaves the high byte 0).
constexpr COLORREF RGBOPAQUE(BYTE r, BYTE g, BYTE b) {
    return RGBA(r, g, b, 0xFF);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}
constexpr BYTE GetAValue(COLORREF c) {
    return static_cast<BYTE>((c >> 24) & 0xFF);
}

}  // namespace kit
