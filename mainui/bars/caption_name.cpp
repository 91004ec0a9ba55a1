/*
 * Cleans and fits the account name that the caption shows. PlainCaptionName drops direction
 * controls, turns other control characters into blanks and caps the length. FitCaptionName sets
 * the result on the sign button. While the bar's last button still overhangs the layout area, it
 * re-ellipsizes the name to a width shrunk by that overhang.
 */
#include "mainui/bars/caption_name.h"

#include <algorithm>

#include "kit/gfx/text_layout.h"
#include "kit/wnd/swindow.h"
#include "uiext/helpers/window_text.h"

namespace mainui {

namespace {

bool IsDirectionControl(wchar_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

bool IsControl(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// How far the last button reaches past the bar's layout area, in pixels.
int Overflow(kit::SWindow* bar, kit::SWindow* lastButton) {
    return lastButton->GetWindowRect().right - bar->GetChildrenLayoutRect().right;
}

}  // namespace

std::wstring PlainCaptionName(std::wstring_view name) {
    std::wstring plain;
    // Reserves room for the capped name plus the three dots; a short name reserves only its own
    // size.
    plain.reserve(std::min(name.size(), kMaxShownNameLength + 3));
    for (const wchar_t c : name) {
        if (IsDirectionControl(c)) continue;
        // The cap is checked before the next kept character is added, so a name of exactly 128
        // kept characters stays whole, and one of 129 gets "..." after 128.
        if (plain.size() == kMaxShownNameLength) {
            plain += L"...";
            break;
        }
        plain.push_back(IsControl(c) ? L' ' : c);
    }
    return plain;
}

void FitCaptionName(kit::SWindow* bar, kit::SWindow* button, kit::SWindow* lastButton,
                    const std::wstring& name) {
    if (!bar || !button) return;
    button->SetWindowText(name);
    button->RequestRelayout();
    if (!lastButton || name.empty()) return;
    int overflow = Overflow(bar, lastButton);
    if (overflow <= 0) return;
    const auto measure = [button](std::wstring_view text) {
        return ShareCode::MeasureWindowText(button, std::wstring(text)).cx;
    };
    int width = measure(name);
    // Glyph widths may round differently once shortened: try again, tighter.
    for (int attempt = 0; attempt < 4 && overflow > 0; ++attempt) {
        // Each round shrinks the target by the remaining overhang, for example from 300 px with a
        // 40 px overhang to 260 px, for at most four rounds.
        width = std::max(0, width - overflow);
        std::wstring shortened = kit::EllipsizeEnd(name, width, measure);
        if (shortened.empty()) shortened = L"...";
        button->SetWindowText(shortened);
        button->RequestRelayout();
        overflow = Overflow(bar, lastButton);
        if (shortened == L"...") break;
    }
}

}  // namespace mainui
