/*
 * Registers the program's window classes with the application in a fixed sequence. The optional
 * web-engine start is called between the combo extensions and the web controls, and the tray icon
 * and drop zone classes come last.
 */
#include "program/program_controls.h"

#include "kit/app/application.h"
#include "kit/registry/register_controls.h"
#include "mainui/intake/drop_zone.h"
#include "mainui/tray/shell_notify_icon.h"
#include "uiext/combo/register_combo_ex.h"
#include "uiext/edit/register_edit_ex.h"
#include "uiext/header/sheader_ctrl_ex.h"
#include "uiext/image/simage_wnd_ex.h"
#include "uiext/list/smc_list_view_ex.h"
#include "uiext/part/register_part.h"
#include "uiext/star/sstars_rating.h"
#include "uiext/web/swke_webkit.h"

void RegisterProgramControls(kit::SApplication& app, const std::function<void()>& startWebEngine) {
    kit::RegisterBasicControls(app);
    app.RegisterWindowClass<kit::SMCListViewEx>();
    app.RegisterWindowClass<kit::SHeaderCtrlEx>();
    kit::RegisterPartControls(app);
    kit::RegisterComboExControls(app);
    // An empty function is skipped, and the web controls are still registered afterwards.
    if (startWebEngine) startWebEngine();
    kit::RegisterWebControls(app);
    app.RegisterWindowClass<kit::SImageWndEx>();
    kit::RegisterIconExControl(app);
    app.RegisterWindowClass<kit::SStarsRating>();
    app.RegisterWindowClass<SShellNotifyIcon>();
    app.RegisterWindowClass<mainui::SDropZone>();
}
