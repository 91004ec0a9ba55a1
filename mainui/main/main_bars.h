#pragma once

// The main window's caption and bottom bars as the program attaches them:
// handler makers for MainWindowSeams over the bars' handlers, fed with the
// product service's values where the service runs, else with the
// installed addresses. The update check (caption menu, bottom bar's update
// button) exists only with the service; without it the check does nothing
// and the update button stays hidden.
//
//   MainServices services;
//   services.config = LoadInstalledServiceConfig();
//   services.product = ...; services.local = ...;   // while the service runs
//   CMainDlg main(configPath, MakeMainWindowSeams(services));
//
// The service objects must outlive the main window. UI thread only.

#include <functional>

#include "mainui/bars/part_bottom.h"
#include "mainui/bars/part_caption.h"
#include "mainui/main/main_seams.h"
#include "online/service_config.h"
#include "online/update_check.h"

namespace orvan {
class IUserLocalInfo;
class IUserProductInfo;
}  // namespace orvan

struct MainServices {
    ServiceConfig config;                        // the installed addresses
    orvan::IUserProductInfo* product = nullptr;  // null while the service is off
    orvan::IUserLocalInfo* local = nullptr;
    UpdaterLauncher updaterLauncher;  // empty: the updater is spawned
    // To call after every login or log-out: crash reports carry the user.
    std::function<void()> userChanged;
};

// What the bars show and open: the service's value, the installed one as
// the fallback.
mainui::CaptionValues MakeCaptionValues(const MainServices& services);
mainui::BottomValues MakeBottomValues(const MainServices& services);

PartHandlerMaker MakeCaptionHandler(const MainServices& services);
PartHandlerMaker MakeBottomHandler(const MainServices& services);

// Both bars and the settings dialogs.
MainWindowSeams MakeMainWindowSeams(const MainServices& services);
