#pragma once

// SPartBottom: the handler of the main window's bottom part: links to the
// product's web site and to customer service, the version label "Version:
// v2.6.7", the update button and the advertisement area.
//   - The update button shows only when the service's latest version code
//     is a larger number than this version's; it posts WM_COMMAND
//     kBarCmdCheckUpdate to the main window, which the caption's update
//     check answers.
//   - Customer service is the account service's page ("pc_button").
//   - The advertisement area "ui_ad" (a web view) is set up only in this
//     base variant and only when the service switches advertisements on:
//     it loads the service's advertisement page and shows once it has
//     loaded. Its page talks to the advertising library through the
//     bridge (mainui/web/advertise_ui.h); the library's statuses come back
//     as copy-data records kCopyDataAdScript that run in the page.
// SPartBottomOvs is the variant the main window creates: its customer
// service link opens the service's page ("kfurl"), else the configured one;
// its advertisement area stays hidden and requests nothing. Both load the
// advertising bridge (a library that is missing leaves a manager that
// ignores every call).
//
//   AddPart(part);
//   auto bottom = std::make_unique<SPartBottomOvs>(this, part);
//   bottom->SetValues(values);
//   bottom->SetAccount(account);
//   part->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_bottom_ovs, FALSE);
//   part->SetPartHandler(bottom.get());
//   ... the failure list's customer-service link: bottom->ContactCustomerService();
//
// The host owns the handler and keeps it while the part lives. UI thread only.

#include <memory>
#include <string>

#include "mainui/bars/account_front.h"
#include "mainui/bars/bar_clicks.h"
#include "mainui/bars/bar_commands.h"
#include "mainui/web/advertise_ui.h"
#include "uiext/part/sctrl_part.h"

namespace kit {
class SWkeWebkit;
}

namespace mainui {

// The plain values the bottom bar shows and opens.
struct BottomValues {
    std::wstring latestVersionCode;   // the service's; empty: none known
    std::wstring webPageUrl;          // the service's product page
    std::wstring defaultWebPageUrl;   // configured; used when webPageUrl is empty
    std::wstring customerServiceUrl;  // the service's ("kfurl")
    std::wstring defaultCustomerServiceUrl;
};

// Whether the latest version code names a newer version than `localCode`:
// both whole decimal numbers, compared as numbers ("1000" is newer than
// "267", "3" is not); anything else is not newer.
bool IsNewerVersion(const std::wstring& latestCode, const std::wstring& localCode);

// Opens `url` (else `fallback`) in the user's browser; false when both are
// empty or the link service refused it.
bool OpenUrl(const std::wstring& url, const std::wstring& fallback);

class SPartBottom : public kit::ISCtrlPartHandler, public kit::IBLLAdvertiseUI {
public:
    // `bridge` null: the bridge over the advertising library at its place.
    SPartBottom(kit::SHostWnd* host, kit::SCtrlPart* part,
                std::unique_ptr<kit::CBLLAdvertiseUI> bridge = nullptr);
    ~SPartBottom() override;

    // Before the part is initialised; null: offline.
    void SetAccount(std::shared_ptr<IAccountFront> account) { m_account = std::move(account); }
    // The advertisement view, once set up (null otherwise).
    kit::SWkeWebkit* GetAdView() const;

    // Applied at once once the part is initialised (the update button's
    // visibility follows a later latest version code).
    void SetValues(const BottomValues& values);
    void SetUpdateCheckEnabled(bool enabled);
    // Skin names for the three buttons; an empty one keeps the current.
    void SetThemeSkins(const std::wstring& web, const std::wstring& customer,
                       const std::wstring& update);

    void OnPartInit() override;
    void OnPartCommand(kit::UINT notifyCode, kit::UINT commandId, kit::LPARAM lParam) override;
    kit::LRESULT OnPartMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;
    void OnPartCopyData(kit::WPARAM wParam, kit::LPARAM lParam) override;

    virtual void ContactCustomerService();
    void OpenWebSite();
    void OnBtnUpdate();

    // kit::IBLLAdvertiseUI
    void SyncUserId(kit::CBLLAdvertiseUI& bridge) override;

protected:
    void ApplySkins();
    void UpdateButtonVisibility();
    void SetupAdView();
    bool OnAdWebViewEvent(kit::EventArgs* evt);

    BottomValues m_values;
    std::wstring m_webSkin;
    std::wstring m_customerSkin;
    std::wstring m_updateSkin;
    bool m_updateCheckEnabled = true;
    bool m_initialised = false;
    bool m_adSwitch = true;  // this variant sets up the advertisement area
    std::shared_ptr<IAccountFront> m_account;
    std::unique_ptr<kit::CBLLAdvertiseUI> m_bridge;
    kit::SWND m_adView = 0;  // by handle: the view may go before the handler
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // ends the view's subscription
    SBarClicks m_clicks;  // the buttons' clicks, ended with this handler
    kit::SWindow* m_web = nullptr;
    kit::SWindow* m_customer = nullptr;
    kit::SWindow* m_update = nullptr;
    kit::SWindow* m_version = nullptr;
};

class SPartBottomOvs : public SPartBottom {
public:
    SPartBottomOvs(kit::SHostWnd* host, kit::SCtrlPart* part,
                   std::unique_ptr<kit::CBLLAdvertiseUI> bridge = nullptr);
    void ContactCustomerService() override;
};

}  // namespace mainui
