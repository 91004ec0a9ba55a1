/*
 * Adds the list box and combo box window classes to the application's class factory.
 */
#include "kit/registry/register_combo.h"

#include "kit/app/application.h"
#include "kit/combo/scombo_box.h"
#include "kit/combo/slist_box.h"

namespace kit {

void RegisterComboControls(SApplication& app) {
    app.RegisterWindowClass<SListBox>();
    app.RegisterWindowClass<SComboBox>();
}

}  // namespace kit
