#pragma once

// SPartBottom: the handler of the main window's bottom part: links to the
// product's web site and to customer service (opened in the user's browser
// through the kit's link service), the version label "Version: v2.6.7", and
// the update button, shown only when the service's latest version code is a
// larger number than this version's. The button posts WM_COMMAND
// kBarCmdCheckUpdate to the main window, which the caption's update check
// answers. The advertisement area stays hidden.
// SPartBottomOvs is the variant the main window creates: its customer
// service link opens the service's page ("kfurl"), else the configured one;
// the base's goes through the account service (online side, nothing here).
//
//   AddPart(part);
//   auto bottom = std::make_unique<SPartBottomOvs>(this, part);
//   bottom->SetValues(values);
//   part->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_bottom_ovs, FALSE);
//   part->SetPartHandler(bottom.get());
//   ... the failure list's customer-service link: bottom->ContactCustomerService();
//
// The host owns the handler and keeps it while the part lives. UI thread only.

#include <string>

#include "mainui/bars/bar_clicks.h"
#include "mainui/bars/bar_commands.h"
#include "uiext/part/sctrl_part.h"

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

class SPartBottom : public kit::ISCtrlPartHandler {
public:
    SPartBottom(kit::SHostWnd* host, kit::SCtrlPart* part);
    ~SPartBottom() override;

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

protected:
    void ApplySkins();
    void UpdateButtonVisibility();

    BottomValues m_values;
    std::wstring m_webSkin;
    std::wstring m_customerSkin;
    std::wstring m_updateSkin;
    bool m_updateCheckEnabled = true;
    bool m_initialised = false;
    SBarClicks m_clicks;  // the buttons' clicks, ended with this handler
    kit::SWindow* m_web = nullptr;
    kit::SWindow* m_customer = nullptr;
    kit::SWindow* m_update = nullptr;
    kit::SWindow* m_version = nullptr;
};

class SPartBottomOvs : public SPartBottom {
public:
    using SPartBottom::SPartBottom;
    void ContactCustomerService() override;
};

}  // namespace mainui
