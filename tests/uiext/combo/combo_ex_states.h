#pragma once

// Builds the extended combo box and list box in their typical states on a
// host: closed with an icon before the selected text, a list with check
// marks, one with its own icons, and a combo whose drop-down is open.
// Needs "comboboxEx" and "listboxEx" registered and the skins named below
// ("sk_icons": an image list of states, "sk_check": two states) in a pool.

namespace kit {
class SWindow;
}

namespace uiexttest {

// Appends the controls to `root` (laid out in a column from its top-left
// corner); returns the combo that the caller may open with DropDown().
kit::SWindow* BuildComboExStates(kit::SWindow* root);

}  // namespace uiexttest
