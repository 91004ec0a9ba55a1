#pragma once

// Registers the list box ("listbox") and the combo box ("combobox") with the
// application's class factory.

namespace kit {

class SApplication;

void RegisterComboControls(SApplication& app);

}  // namespace kit
