#pragma once

// Builds a part in its typical state on a host: filled from a layout
// resource whose "include" root holds a title bar (a caption with a logo
// text and a close button). Needs "part" registered; `src` names the
// resource ("TYPE:name").

#include <string>

namespace kit {
class SWindow;
}

namespace uiexttest {

kit::SWindow* BuildPartStates(kit::SWindow* root, const std::wstring& src);

}  // namespace uiexttest
