#pragma once

// The program's main window with its bars wired as the program wires them
// (MakeMainWindowSeams) over the real account service library (the test
// target defines FH_ORVAN_LIBRARY), talking to a loopback server. Which web
// engine runs the service pages is the test's choice.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/host/shost_wnd.h"
#include "mainui/main/main_bars.h"
#include "mainui/web/sdlg_wke.h"
#include "online/service_test_server.h"
#include "online/user_mgr.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace barsonline {

// The service's configuration reply; logins are switched on.
inline std::string Config(const std::string& latest, const std::string& logSwitch = "0") {
    return R"({"latest_version":")" + latest + R"(","account_enabled":true,"ad_enabled":true,)" +
           R"("log_switch":")" + logSwitch + R"(","values":{}})";
}

class OnlineMainFixture : public mainuitest::MainWindowFixture {
protected:
    ~OnlineMainFixture() override { CBLLUserMgr::ReleaseInstance(); }

    // A data folder for the service library: it keeps its last
    // configuration and the user there. Lives as long as the test.
    std::string NewDataFolder() {
        m_data.push_back(std::make_unique<fhtest::TempFolder>());
        return m_data.back()->Path();
    }

    // The service library over `base`, as the program would have it, with
    // short bounds for the test; in `dataFolder`, or a new one when empty.
    MainServices ServiceAt(const std::string& base, std::string dataFolder = {}) {
        CBLLUserMgr::SetLibraryPath(FH_ORVAN_LIBRARY);
        CBLLUserMgr::SetLoadFailureHandler(
            [](const std::string& error) { ADD_FAILURE() << "no service library: " << error; });
        CBLLUserMgr* mgr = CBLLUserMgr::Instance();
        orvan::ServiceOptions options;
        options.dataFolder = dataFolder.empty() ? NewDataFolder() : std::move(dataFolder);
        options.confirmStartMs = 2000;
        options.pollIntervalMs = 50;
        mgr->SetServiceOptions(options);
        MainServices services;
        services.config.apiBase = base;
        services.config.secondBase = base;
        services.product = mgr->GetProductInfo();
        services.local = mgr->GetLocalInfo();
        services.updaterLauncher = [this](const std::string& path,
                                          const std::vector<std::string>&) {
            updaterStarts.push_back(path);
            return 0;
        };
        services.account = mainui::CreateProgramAccountFront(
            MakeProductStrings(services.config, ConfigPath()), std::wstring());
        return services;
    }

    bool Visible(CMainDlg& main, const wchar_t* name) const {
        const kit::SWindow* window = main.FindChildByName(name);
        return window && window->IsVisible(kit::TRUE);
    }

    // The web dialog on top of the modal stack; null when none is.
    static kit::SDlgWke* WebDialogInFront() {
        return dynamic_cast<kit::SDlgWke*>(
            kit::SHostWnd::FromHwnd(kit::CMgrDlgRecall::Instance().GetOwnerWindow()));
    }

    std::vector<std::string> updaterStarts;

private:
    std::vector<std::unique_ptr<fhtest::TempFolder>> m_data;
};

}  // namespace barsonline
