#pragma once

// Builds the image window in its typical states on a host: a square
// avatar cut to a disc with its placeholder skin, and a plain picture from
// a local file. `avatarUrl` and `fileUrl` are what they load ("file:///..."
// or a loopback address); `skin` names the placeholder skin.

#include <string>

namespace kit {
class SWindow;
}

namespace uiexttest {

void BuildImageExStates(kit::SWindow* root, const std::wstring& avatarUrl,
                        const std::wstring& fileUrl, const std::wstring& skin);

}  // namespace uiexttest
