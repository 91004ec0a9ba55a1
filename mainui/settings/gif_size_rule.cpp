/*
 * Pure functions for the GIF size edit. GifSizeValue reads the leading digits, and Held clamps to
 * 10..100. GifSizeRule picks one branch per notification and reports the text, the value and the
 * focus actions for the caller to carry out.
 */
#include "mainui/settings/gif_size_rule.h"

#include <algorithm>
#include <cwctype>

namespace {

// The length of "100", the longest valid entry.
constexpr size_t kFullLength = 3;

int32_t Held(int32_t value) {
    return std::clamp(value, kGifSizeMin, kGifSizeMax);
}

}  // namespace

int32_t GifSizeValue(const std::wstring& text) {
    int64_t value = 0;
    for (const wchar_t ch : text) {
        if (!std::iswdigit(ch)) break;
        // Capped at 1,000,000 so long digit runs still fit int32; "12a3" reads 12.
        value = std::min<int64_t>(value * 10 + (ch - L'0'), 1000000);
    }
    return static_cast<int32_t>(value);
}

int32_t GifSizeSpin(int32_t shown, int delta) {
    return Held(shown + delta);
}

GifSizeStep GifSizeRule(GifSizeEvent event, const std::wstring& text,
                        const std::wstring& previous) {
    GifSizeStep step;
    std::wstring now = text;
    auto holdNow = [&] {
        const int32_t value = GifSizeValue(now);
        const int32_t held = Held(value);
        // The text is rewritten when held or not in plain form: "150" becomes "100", and "050"
        // becomes "50".
        if (held != value || now != std::to_wstring(held)) {
            now = std::to_wstring(held);
            step.text = now;
        }
        step.pixscale = held;
    };

    if (event == GifSizeEvent::FocusLoss) {
        holdNow();
    } else if (now.find(L'.') != std::wstring::npos) {
        now = previous;
        step.text = now;
        step.caretToEnd = true;
        const int32_t value = GifSizeValue(now);
        if (value >= kGifSizeMin && value <= kGifSizeMax) step.pixscale = value;
    } else if (now.find(L'-') != std::wstring::npos) {
        now = std::to_wstring(kGifSizeMin);
        step.text = now;
        step.pixscale = kGifSizeMin;
        step.killFocus = true;
    } else if (now.size() < kFullLength) {
        const int32_t value = GifSizeValue(now);
        if (value >= kGifSizeMin && value <= kGifSizeMax) step.pixscale = value;
    } else {
        // Three or more characters end the entry: "150" is held to "100" and the focus leaves.
        holdNow();
        step.killFocus = true;
    }
    step.shown = GifSizeValue(now);
    step.remembered = now;
    return step;
}
