/*
 * Decides, for each text change or focus loss of the GIF size field, what text to show, whether to
 * drop focus and which size to commit. The checks run in order: a dot, a minus, non-digits, three
 * or more digits, focus loss, then short typing. ParseGifScale and StepGifScale give the same
 * 10..100 range to validation and spin steps.
 */
#include "mainui/main/gif_scale_rule.h"

#include <algorithm>

namespace {

bool AllDigits(const std::wstring& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// The digits' value, held to 10..100; digits only (at most a few).
int ClampedValue(const std::wstring& digits) {
    int value = 0;
    for (const wchar_t c : digits) {
        // The cap at 1000 keeps a long run of digits from overflowing before the clamp: 99999
        // stops at 1000 and then becomes 100.
        value = std::min(value * 10 + (c - L'0'), 1000);
    }
    return std::clamp(value, kGifScaleMin, kGifScaleMax);
}

}  // namespace

GifScaleEdit ApplyGifScaleEdit(const std::wstring& text, const std::wstring& lastAccepted,
                               bool focusLost) {
    GifScaleEdit edit;
    if (text.find(L'.') != std::wstring::npos) {
        // No fractions: back to what was there.
        edit.newText = lastAccepted;
        edit.caretToEnd = true;
        edit.accepted = lastAccepted;
        return edit;
    }
    // Any minus sign sets the minimum outright and drops focus.
    if (text.find(L'-') != std::wstring::npos) {
        edit.newText = std::to_wstring(kGifScaleMin);
        edit.killFocus = true;
        edit.value = kGifScaleMin;
        edit.accepted = *edit.newText;
        return edit;
    }
    if (!AllDigits(text)) {
        // Nothing (or nothing usable) typed yet: only focus loss decides.
        if (focusLost) {
            edit.newText = std::to_wstring(kGifScaleMin);
            edit.value = kGifScaleMin;
            edit.accepted = *edit.newText;
        } else {
            edit.accepted = text;
        }
        return edit;
    }
    const int clamped = ClampedValue(text);
    const std::wstring clampedText = std::to_wstring(clamped);
    // Three digits need no more typing, so the text is settled at once: 250 becomes 100, 050
    // becomes 50, and focus drops unless it is already leaving.
    if (text.size() >= 3) {
        if (clampedText != text) edit.newText = clampedText;
        edit.killFocus = !focusLost;
        edit.value = clamped;
        edit.accepted = clampedText;
        return edit;
    }
    // On focus loss one or two digits are clamped up: 7 becomes 10.
    if (focusLost) {
        if (clampedText != text) edit.newText = clampedText;
        edit.value = clamped;
        edit.accepted = clampedText;
        return edit;
    }
    // One or two digits while typing: a size only when already valid.
    if (ParseGifScale(text)) edit.value = clamped;
    edit.accepted = text;
    return edit;
}

std::optional<int> ParseGifScale(const std::wstring& text) {
    // At most three digits keeps stoi well inside int range.
    if (!AllDigits(text) || text.size() > 3) return std::nullopt;
    const int value = std::stoi(text);
    if (value < kGifScaleMin || value > kGifScaleMax) return std::nullopt;
    return value;
}

int StepGifScale(int value, int delta) {
    return std::clamp(value + delta, kGifScaleMin, kGifScaleMax);
}
