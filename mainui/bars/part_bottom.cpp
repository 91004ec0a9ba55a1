#include "mainui/bars/part_bottom.h"

#include <cstdio>

#include "app/lang/tr.h"
#include "kit/app/theme_style.h"
#include "kit/host/shost_wnd.h"
#include "kit/svc/platform_services.h"
#include "kit/wnd/event_args.h"
#include "online/update_check.h"

namespace mainui {

using namespace kit;

namespace {

bool IsDarkTheme() {
    const std::wstring theme = GetThemeName();
    return theme == L"dark" || theme == L"panda";
}

}  // namespace

bool IsNewerVersion(const std::wstring& latestCode, const std::wstring& localCode) {
    const int64_t latest = ParseVersionCode(latestCode);
    const int64_t local = ParseVersionCode(localCode);
    return latest >= 0 && local >= 0 && latest > local;
}

bool OpenUrl(const std::wstring& url, const std::wstring& fallback) {
    const std::wstring& target = url.empty() ? fallback : url;
    if (target.empty()) return false;
    return GetShellOpen().OpenUrl(target);
}

SPartBottom::SPartBottom(SHostWnd* host, SCtrlPart* part) : ISCtrlPartHandler(host, part) {
    const bool dark = IsDarkTheme();
    m_webSkin = dark ? L"gs_os_btn_web_black" : L"gs_os_btn_web";
    m_customerSkin = dark ? L"gs_os_btn_customer_black" : L"gs_os_btn_customer";
    m_updateSkin = dark ? L"gs_os_btn_update_black" : L"gs_os_btn_update";
}

SPartBottom::~SPartBottom() = default;

void SPartBottom::SetValues(const BottomValues& values) {
    m_values = values;
    if (m_initialised) UpdateButtonVisibility();
}

void SPartBottom::SetUpdateCheckEnabled(bool enabled) {
    m_updateCheckEnabled = enabled;
    if (m_initialised) UpdateButtonVisibility();
}

void SPartBottom::SetThemeSkins(const std::wstring& web, const std::wstring& customer,
                                const std::wstring& update) {
    if (!web.empty()) m_webSkin = web;
    if (!customer.empty()) m_customerSkin = customer;
    if (!update.empty()) m_updateSkin = update;
    if (m_initialised) ApplySkins();
}

void SPartBottom::OnPartInit() {
    m_web = FindChildByName(L"btn_web");
    m_customer = FindChildByName(L"btn_customer");
    m_update = FindChildByName(L"btn_update");
    m_version = FindChildByName(L"version");
    ApplySkins();
    m_clicks.Add(m_web, [this] { OpenWebSite(); });
    m_clicks.Add(m_customer, [this] { ContactCustomerService(); });
    m_clicks.Add(m_update, [this] { OnBtnUpdate(); });
    if (m_version) m_version->SetWindowText(Tr(L"版本号：v") + kProductVersionText);
    m_initialised = true;
    UpdateButtonVisibility();
}

void SPartBottom::OnPartCommand(UINT, UINT, LPARAM) {}

LRESULT SPartBottom::OnPartMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

void SPartBottom::OnPartCopyData(WPARAM, LPARAM) {}

void SPartBottom::ContactCustomerService() {
    // The account service's contact page is the online side's.
}

void SPartBottom::OpenWebSite() {
    if (!OpenUrl(m_values.webPageUrl, m_values.defaultWebPageUrl)) {
        std::fprintf(stderr, "bottom bar: no web site address to open\n");
    }
}

void SPartBottom::OnBtnUpdate() {
    if (m_host) m_host->PostMessage(WM_COMMAND, kBarCmdCheckUpdate, 0);
}

void SPartBottom::ApplySkins() {
    if (m_web) m_web->SetAttribute(L"skin", m_webSkin, FALSE);
    if (m_customer) m_customer->SetAttribute(L"skin", m_customerSkin, FALSE);
    if (m_update) m_update->SetAttribute(L"skin", m_updateSkin, FALSE);
}

void SPartBottom::UpdateButtonVisibility() {
    if (!m_update) return;
    const bool newer = IsNewerVersion(m_values.latestVersionCode, kProductVersionCode);
    m_update->SetVisible(m_updateCheckEnabled && newer ? TRUE : FALSE, TRUE);
}

void SPartBottomOvs::ContactCustomerService() {
    if (!OpenUrl(m_values.customerServiceUrl, m_values.defaultCustomerServiceUrl)) {
        std::fprintf(stderr, "bottom bar: no customer service address to open\n");
    }
}

}  // namespace mainui
