#pragma once

// The rule of the GIF size edit ("edit_gif", 10..100 %) and its spin
// buttons, shared by the GIF settings dialog and the main window's GIF
// page. The caller feeds every change and focus loss of the edit through
// GifSizeRule and carries out the step it gets back; only whole values of
// 10..100 are ever handed out for storing, so a half-typed "5" stays text.
//
//   const GifSizeStep step = GifSizeRule(GifSizeEvent::Change, text, previous);
//   if (step.text) ... set the edit's text (notifications muted)
//   if (step.caretToEnd) ... ; if (step.killFocus) ...
//   if (step.pixscale) ... store it
//   add->EnableWindow(GifSpinCanGrow(step.shown)); ...
//   previous = step.remembered;

#include <cstdint>
#include <optional>
#include <string>

inline constexpr int32_t kGifSizeMin = 10;
inline constexpr int32_t kGifSizeMax = 100;

enum class GifSizeEvent { Change, FocusLoss };

struct GifSizeStep {
    std::optional<std::wstring> text;  // the edit's new text
    bool caretToEnd = false;
    bool killFocus = false;           // the focus-loss rule follows
    std::optional<int32_t> pixscale;  // a value of 10..100 to store
    int32_t shown = 0;                // the value the spin buttons go by
    std::wstring remembered;          // the "previous" text of the next call
};

// `text` is the edit's text now, `previous` the text remembered from the
// last call (first the value the edit opened with).
//   change with "."      -> the previous text back, caret at the end
//   change with "-"      -> "10", focus lost
//   change, 1..2 chars   -> the value, stored only when 10..100
//   change, 3 chars      -> held to 10..100, focus lost
//   focus loss           -> held to 10..100 (text rewritten when held)
GifSizeStep GifSizeRule(GifSizeEvent event, const std::wstring& text, const std::wstring& previous);

// One step of the spin buttons from the value shown, held to 10..100.
int32_t GifSizeSpin(int32_t shown, int delta);

// Whether the up and the down button can act at the value shown.
inline bool GifSpinCanGrow(int32_t shown) {
    return shown < kGifSizeMax;
}
inline bool GifSpinCanShrink(int32_t shown) {
    return shown > kGifSizeMin;
}

// The leading decimal number of the text ("" and non-digits give 0).
int32_t GifSizeValue(const std::wstring& text);
