#pragma once

// Builds the star rating in its typical states on a host: five stars all
// chosen (as the invitation dialog opens), three of five, and one without a
// star skin. `fore` and `chosen` name the two star skins.

#include <string>

namespace kit {
class SWindow;
}

namespace uiexttest {

void BuildStarStates(kit::SWindow* root, const std::wstring& fore, const std::wstring& chosen);

}  // namespace uiexttest
