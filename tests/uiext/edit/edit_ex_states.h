#pragma once

// Builds the icon and edit extensions in their typical states on a host: a
// logo from an icon resource at 24 units, one at 30 units, and an in-place
// editor with its end key. Needs "iconex" and "edit2" registered and an
// icon resource `icon` (a name of type ICON).

#include <string>

namespace kit {
class SWindow;
}

namespace uiexttest {

void BuildEditExStates(kit::SWindow* root, const std::wstring& icon);

}  // namespace uiexttest
