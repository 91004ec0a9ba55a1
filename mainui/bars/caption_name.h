#pragma once

// The account name as the caption shows it. The name comes from the account
// service, so it is shown as plain text: direction controls (which would
// reorder the caption's other texts) and other control characters go, and
// nothing in it is read as markup. A long name is shortened with "..." to
// the room the caption has left beside its fixed parts.

#include <string>
#include <string_view>

namespace kit {
class SWindow;
}  // namespace kit

namespace mainui {

// `name` without embedding, override and isolate controls (U+202A-202E,
// U+2066-2069) and direction marks; other control characters become blanks.
std::wstring PlainCaptionName(std::wstring_view name);

// Sets `name` on `button` (a content-sized child of the hbox `bar`),
// shortened with "..." as far as needed for `lastButton` to end inside the
// bar's layout area. The button keeps at least the "...".
void FitCaptionName(kit::SWindow* bar, kit::SWindow* button, kit::SWindow* lastButton,
                    const std::wstring& name);

}  // namespace mainui
