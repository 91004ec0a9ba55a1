#pragma once

// The main window's caption and bottom bars as the program attaches them:
// handler makers for MainWindowSeams over the bars' handlers, fed with the
// product service's values where the service runs, else with the
// installed addresses. With the account service the caption starts it,
// shows the main window once the start is done, and keeps the user's state;
// jobs then send their usage events through it. The update check (caption
// menu, bottom bar's update button) exists only with the service; without
// it the check does nothing and the update button stays hidden.
//
//   MainServices services = online.MakeMainServices(configPath);  // the program's
//   CMainDlg main(configPath, MakeMainWindowSeams(services));
//   main.CreateMain();   // the caption shows it when the start is done
//
// The service objects must outlive the main window. UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mainui/bars/account_front.h"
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
    // The account service the caption starts; null: the bars are offline.
    std::shared_ptr<mainui::IAccountFront> account;
    // Called after every login or log-out: crash reports carry the user.
    std::function<void()> userChanged;
    // What the updater did before this start, told once the main window is
    // up; none: nothing to tell.
    std::optional<UpdateResult> updateResult;
};

// What the bars show and open: the service's value, the installed one as
// the fallback.
mainui::CaptionValues MakeCaptionValues(const MainServices& services);
mainui::BottomValues MakeBottomValues(const MainServices& services);

PartHandlerMaker MakeCaptionHandler(const MainServices& services);
PartHandlerMaker MakeBottomHandler(const MainServices& services);

// Both bars and the settings dialogs.
MainWindowSeams MakeMainWindowSeams(const MainServices& services);
