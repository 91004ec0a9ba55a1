/*
 * Adds the extended combo box and list box classes to the application's window class factory.
 */
#include "uiext/combo/register_combo_ex.h"

#include "kit/app/application.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/combo/slistbox_ex.h"

namespace kit {

void RegisterComboExControls(SApplication& app) {
    app.RegisterWindowClass<SComboBoxEx>();
    app.RegisterWindowClass<SListBoxEx>();
}

}  // namespace kit
