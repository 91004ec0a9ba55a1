/*
 * Registers with a kit::SApplication the control classes the program's layouts use: first the
 * kit's grouped registrars, then the program's own window classes, one RegisterWindowClass call
 * per template type.
 */
#include "app/startup/ui/program_controls.h"

#include "kit/app/application.h"
#include "kit/ctrl/register_controls.h"
#include "mainui/tray/shell_notify_icon.h"
#include "uiext/combo/register_combo_ex.h"
#include "uiext/edit/register_edit_ex.h"
#include "uiext/header/sheader_ctrl_ex.h"
#include "uiext/image/simage_wnd_ex.h"
#include "uiext/list/smc_list_view_ex.h"
#include "uiext/part/register_part.h"
#include "uiext/star/sstars_rating.h"

void RegisterProgramControls(kit::SApplication& app) {
    // The grouped registrars run before the single classes, in the fixed order start-up uses.
    kit::RegisterBasicControls(app);
    kit::RegisterComboExControls(app);
    kit::RegisterPartControls(app);
    kit::RegisterIconExControl(app);
    app.RegisterWindowClass<SShellNotifyIcon>();
    app.RegisterWindowClass<kit::SImageWndEx>();
    app.RegisterWindowClass<kit::SStarsRating>();
    app.RegisterWindowClass<kit::SMCListViewEx>();
    app.RegisterWindowClass<kit::SHeaderCtrlEx>();
}
