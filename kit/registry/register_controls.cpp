/*
 * Registers the basic controls one class at a time, then hands off to the group registrars for
 * panels, edits, combos, lists, menus and services. Every registration goes to the one application
 * passed in.
 */
#include "kit/registry/register_controls.h"

#include "kit/app/application.h"
#include "kit/ctrl/sbutton.h"
#include "kit/ctrl/scheck_box.h"
#include "kit/ctrl/sicon_wnd.h"
#include "kit/ctrl/simage_wnd.h"
#include "kit/ctrl/slink.h"
#include "kit/ctrl/sprogress.h"
#include "kit/ctrl/sradio_box.h"
#include "kit/ctrl/sslider_bar.h"
#include "kit/ctrl/sstatic.h"
#include "kit/ctrl/stab_ctrl.h"
#include "kit/registry/register_combo.h"
#include "kit/registry/register_edit.h"
#include "kit/registry/register_list.h"
#include "kit/registry/register_menu.h"
#include "kit/registry/register_panel.h"
#include "kit/registry/register_svc.h"

namespace kit {

void RegisterBasicControls(SApplication& app) {
    app.RegisterWindowClass<SStatic>();
    app.RegisterWindowClass<SImageWnd>();
    app.RegisterWindowClass<SIconWnd>();
    app.RegisterWindowClass<SButton>();
    app.RegisterWindowClass<SImageButton>();
    app.RegisterWindowClass<SCheckBox>();
    app.RegisterWindowClass<SRadioBox>();
    app.RegisterWindowClass<SLink>();
    app.RegisterWindowClass<SProgress>();
    app.RegisterWindowClass<SSliderBar>();
    // Tab controls and their pages are registered as two separate classes.
    app.RegisterWindowClass<STabCtrl>();
    app.RegisterWindowClass<STabPage>();
    // The group registrars follow the single controls; the combo group adds the list box and the
    // combo box.
    RegisterPanelControls(app);
    RegisterEditControls(app);
    RegisterComboControls(app);
    RegisterListControls(app);
    RegisterMenuControls(app);
    RegisterSvcControls(app);
}

}  // namespace kit
