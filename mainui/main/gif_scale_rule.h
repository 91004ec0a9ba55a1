#pragma once

// The rule of the GIF size field ("edit_gif" with its "btn_gif_add" and
// "btn_gif_cut" spin buttons), shared by the main window and the GIF
// settings dialog. The size is a percentage of the source, 10..100. While
// the user types, a text that is not yet a size (one or two digits below
// 10, or nothing) stays in the field only; the setting takes a value only
// once it is a valid size, and focus loss makes the text valid.

#include <optional>
#include <string>

inline constexpr int kGifScaleMin = 10;
inline constexpr int kGifScaleMax = 100;

// What the field does after a change (or the loss of focus).
struct GifScaleEdit {
    std::optional<std::wstring> newText;  // write this into the field, notifications muted
    bool caretToEnd = false;
    bool killFocus = false;
    std::optional<int> value;  // the size for the setting; always 10..100
    std::wstring accepted;     // the text to remember as the last accepted one
};

// `text` is the field's text now, `lastAccepted` the text remembered by the
// previous call; `focusLost` for EN_KILLFOCUS, else EN_CHANGE.
GifScaleEdit ApplyGifScaleEdit(const std::wstring& text, const std::wstring& lastAccepted,
                               bool focusLost);

// The size the text holds when it is a whole number in 10..100.
std::optional<int> ParseGifScale(const std::wstring& text);

// One spin step (+1 or -1) held to 10..100.
int StepGifScale(int value, int delta);
// Whether the spin buttons can still move the size.
inline bool CanGrowGifScale(int value) { return value < kGifScaleMax; }
inline bool CanShrinkGifScale(int value) { return value > kGifScaleMin; }
