/*
 * Runs the bottom bar. At part init it finds the buttons, skins them by theme, wires their clicks
 * and shows the update button only when the service's version code is newer. In the base variant
 * it also binds the advertisement web view to the advertising bridge and loads the service's page,
 * and copy-data records carry scripts back into that page. The view is reached through its handle
 * and a weak liveness mark, so callbacks that fire after the handler is gone are ignored.
 * SPartBottomOvs turns off the advertisement setup and opens customer service by URL instead.
 */
#include "mainui/bars/part_bottom.h"

#include <cstdio>

#include "app/lang/tr.h"
#include "base/json/json_builder.h"
#include "base/system/copy_data.h"
#include "kit/app/theme_style.h"
#include "kit/host/shost_wnd.h"
#include "kit/svc/platform_services.h"
#include "kit/wnd/event_args.h"
#include "online/update_check.h"
#include "uiext/web/swke_webkit.h"

namespace mainui {

using namespace kit;

namespace {

constexpr wchar_t kAdPagePath[] = L"Index/Ad/newClientAd?";

bool IsDarkTheme() {
    const std::wstring theme = GetThemeName();
    // Both the dark and panda themes take the black button skins.
    return theme == L"dark" || theme == L"panda";
}

}  // namespace

bool IsNewerVersion(const std::wstring& latestCode, const std::wstring& localCode) {
    const int64_t latest = ParseVersionCode(latestCode);
    const int64_t local = ParseVersionCode(localCode);
    // A negative parse result counts as unparsed, so such a code is never newer; "1000" against
    // "267" compares 1000 > 267 and is newer.
    return latest >= 0 && local >= 0 && latest > local;
}

bool OpenUrl(const std::wstring& url, const std::wstring& fallback) {
    // An empty url falls back to the fallback; if that is also empty, the function returns false
    // without calling the shell.
    const std::wstring& target = url.empty() ? fallback : url;
    if (target.empty()) return false;
    return GetShellOpen().OpenUrl(target);
}

SPartBottom::SPartBottom(SHostWnd* host, SCtrlPart* part, std::unique_ptr<CBLLAdvertiseUI> bridge)
    : ISCtrlPartHandler(host, part), m_bridge(std::move(bridge)) {
    // The advertising library comes with the bar, whatever it shows.
    if (!m_bridge) m_bridge = std::make_unique<CBLLAdvertiseUI>();
    // Sets the theme's default skins at construction; SetThemeSkins may replace them later.
    const bool dark = IsDarkTheme();
    m_webSkin = dark ? L"gs_os_btn_web_black" : L"gs_os_btn_web";
    m_customerSkin = dark ? L"gs_os_btn_customer_black" : L"gs_os_btn_customer";
    m_updateSkin = dark ? L"gs_os_btn_update_black" : L"gs_os_btn_update";
}

SPartBottom::~SPartBottom() {
    // The page's calls end before the bridge and its library go.
    if (SWkeWebkit* view = GetAdView()) view->SetBindings(webengine::WebBindings{}, nullptr);
    m_bridge.reset();
}

SWkeWebkit* SPartBottom::GetAdView() const {
    // The handle is looked up each time, so a view destroyed before the handler yields null.
    return m_adView ? dynamic_cast<SWkeWebkit*>(SWindowMgr::GetWindow(m_adView)) : nullptr;
}

void SPartBottom::SetValues(const BottomValues& values) {
    m_values = values;
    // Before OnPartInit the values are only stored; init applies them.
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
    // The Ovs constructor clears m_adSwitch, so only the base variant sets up the view.
    if (m_adSwitch) SetupAdView();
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

void SPartBottom::OnPartCopyData(WPARAM, LPARAM lParam) {
    ShareCode::CopyDataPacket record;
    std::wstring script;
    // Only kCopyDataAdScript records run; any other record stays unhandled.
    if (!ShareCode::ReadCopyDataRecord(lParam, record, script)) return;
    if (record.code != kCopyDataAdScript) return;
    SWkeWebkit* view = GetAdView();
    if (!view) return;
    view->RunScript(script);
    // The record is marked handled only once its script has run in an existing view.
    if (m_part) m_part->SetMsgHandled(TRUE);
}

void SPartBottom::ContactCustomerService() {
    if (m_account) m_account->OpenCustomerService(L"pc_button");
}

void SPartBottom::SyncUserId(CBLLAdvertiseUI& bridge) {
    // Called back by the bridge; when offline the user id is empty.
    bridge.Manager()->SetUserId(m_account ? m_account->UserId() : std::wstring());
}

void SPartBottom::SetupAdView() {
    auto* view = dynamic_cast<SWkeWebkit*>(FindChildByName(L"ui_ad"));
    if (!view) return;
    m_adView = view->GetSwnd();
    std::weak_ptr<int> alive = m_alive;
    view->subscribeEvent(EventWkeNotify::EventID, Subscriber([this, alive](EventArgs* evt) {
                             return !alive.expired() && OnAdWebViewEvent(evt);
                         }));
    // The bridge first, so that the page finds its function when it loads.
    const std::wstring adBase = m_account ? m_account->AdBase() : std::wstring();
    m_bridge->SetWebView(view);
    m_bridge->SetMainWnd(m_host ? m_host->GetHwnd() : nullptr);
    m_bridge->SetHostUI(this);
    m_bridge->SetAdBase(adBase);
    m_bridge->BindJsFunctions(nullptr);
    // The bridge stays bound even with advertisements off; the view is only hidden and loads no
    // page.
    if (!m_account || !m_account->IsAdEnabled()) {
        view->SetVisible(FALSE, TRUE);
        return;
    }
    ShareCode::CjJsonCpp json;
    json.SetString(L"theme", GetThemeName());
    json.SetString(L"dev", L"soui");
    // The theme name and a "dev" tag travel as JSON members in the page address's query.
    view->SetAttribute(L"url", m_account->BuildPageUrl(json.ToWString(), kAdPagePath, adBase),
                       FALSE);
}

bool SPartBottom::OnAdWebViewEvent(EventArgs* evt) {
    const int code = static_cast<EventWkeNotify*>(evt)->code;
    SWkeWebkit* view = GetAdView();
    // The view shows only after a successful load and hides again on a failed one.
    if (view && code == WkeNotify_LoadFinished) view->SetVisible(TRUE, TRUE);
    if (view && code == WkeNotify_LoadFailed) view->SetVisible(FALSE, TRUE);
    // Others may want the event too.
    return false;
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
    // Hidden when checks are off or no newer code is known, for example when the latest code is
    // empty.
    m_update->SetVisible(m_updateCheckEnabled && newer ? TRUE : FALSE, TRUE);
}

SPartBottomOvs::SPartBottomOvs(SHostWnd* host, SCtrlPart* part,
                               std::unique_ptr<CBLLAdvertiseUI> bridge)
    : SPartBottom(host, part, std::move(bridge)) {
    // Cleared in the constructor, before OnPartInit reads it.
    m_adSwitch = false;
}

void SPartBottomOvs::ContactCustomerService() {
    if (!OpenUrl(m_values.customerServiceUrl, m_values.defaultCustomerServiceUrl)) {
        std::fprintf(stderr, "bottom bar: no customer service address to open\n");
    }
}

}  // namespace mainui
