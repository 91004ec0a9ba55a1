#pragma once

// The account name as the caption shows it. The name comes from the account
// service, so it is shown as plain text: direction controls (which would
// reorder the caption's other texts) and other control characters go, and
// nothing in it is read as markup. A long name is shortened with "..." to
// the room the caption has left beside its fixed parts.

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {
class SWindow;
}  // namespace kit

namespace mainui {

// A name from the service is cut to this many characters before anything
// measures or draws it: no caption has room for more, and laying out a huge
// name in full stalls the window.
inline constexpr size_t kMaxShownNameLength = 128;

// `name` without embedding, override and isolate controls (U+202A-202E,
// U+2066-2069) and direction marks; other control characters become blanks.
// Cut after kMaxShownNameLength characters, with "..." in place of the rest.
std::wstring PlainCaptionName(std::wstring_view name);

// Sets `name` on `button` (a content-sized child of the hbox `bar`),
// shortened with "..." as far as needed for `lastButton` to end inside the
// bar's layout area. The button keeps at least the "...".
void FitCaptionName(kit::SWindow* bar, kit::SWindow* button, kit::SWindow* lastButton,
                    const std::wstring& name);

}  // namespace mainui
