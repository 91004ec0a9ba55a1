/*
 * A dialog that shows a service page for its mode (login, user centre, about, register and their
 * variants) in an embedded web view. It switches between a caption strip, a loading view and an
 * error view. LoadPage takes the URL from the services, binds only the mode's page functions under
 * the service origin, and starts the load. OnPageLoaded and the painted notification move the
 * state to Loaded or Failed and fit the window to the page. OnPageCall turns most page calls into
 * codes posted back to the dialog, and OnJsNotify turns each code into an end result or a reload
 * in another mode.
 */
#include "mainui/web/sdlg_wke.h"

#include <cstdio>

#include "kit/svc/clipboard.h"
#include "kit/svc/platform_services.h"
#include "mainui/web/page_policy.h"
#include "platform/window_messages.h"

namespace kit {

namespace {

constexpr wchar_t kDefaultRegisterPath[] = L"Index/UserLogin/DoRegister?";
// The caption strip above the page and the loading view (its height in
// the layout): its close button is there whatever the page does.
constexpr int kCaptionHeight = 41;

// A function-local static, so one register path is shared by every dialog and kept between them. A
// page changes it with code 12, and ResetRegisterPagePath restores the default.
std::wstring& RegisterPath() {
    static std::wstring path = kDefaultRegisterPath;
    return path;
}

// These modes get corner style 17 once loaded; the others get 0.
bool IsOvsMode(int mode) {
    return mode == WkeDlgMode_LoginOvs || mode == WkeDlgMode_Register ||
           mode == WkeDlgMode_UserCenterOvs;
}

// A missing argument reads as empty text, or as 0 for IntArg.
std::wstring Arg(const std::vector<webengine::WebValue>& args, size_t i) {
    return i < args.size() ? args[i].Text() : std::wstring();
}

int IntArg(const std::vector<webengine::WebValue>& args, size_t i) {
    return i < args.size() ? args[i].Int() : 0;
}

}  // namespace

SDlgWke::SDlgWke(std::unique_ptr<IWkeDlgServices> services)
    : SDlgBase(L"LAYOUTGLOBAL:XML_WKEDLG"), m_services(std::move(services)) {
    // Without services, the program's own are used. The API base is read once and kept for the
    // bindings and for customer service.
    if (!m_services) m_services = CreateProgramWkeDlgServices();
    m_apiBase = m_services->ApiBase();
}

SDlgWke::~SDlgWke() = default;

void SDlgWke::SetOwnerAndMode(SWindow* ownerPart, int mode) {
    m_ownerPart = ownerPart;
    m_mode = mode;
}

webengine::IWebView* SDlgWke::GetWebView() const {
    return m_web ? m_web->GetWebView() : nullptr;
}

void SDlgWke::RunScript(const std::wstring& script) {
    if (m_web) m_web->RunScript(script);
}

bool SDlgWke::IsErrorViewShown() const {
    return m_error && m_error->IsVisible(FALSE);
}

bool SDlgWke::IsLoadingViewShown() const {
    return m_loading && m_loading->IsVisible(FALSE);
}

const std::wstring& SDlgWke::RegisterPagePath() {
    return RegisterPath();
}

void SDlgWke::ResetRegisterPagePath() {
    RegisterPath() = kDefaultRegisterPath;
}

// Sizes in layout units, used by OnBtnRefresh. Register and the Ovs modes take the 400 x 400
// default.
CSize SDlgWke::ModeSize(int mode) {
    switch (mode) {
        case WkeDlgMode_Login:
            return CSize(400, 480);
        case WkeDlgMode_UserCenter:
            return CSize(460, 560);
        case WkeDlgMode_About:
            return CSize(750, 470);
        case WkeDlgMode_Feedback:
            return CSize(568, 622);
        default:
            return CSize(400, 400);
    }
}

// --- start and loading ---

BOOL SDlgWke::OnInitDialog(HWND, LPARAM) {
    // A child that is missing stays null; the methods below check for it.
    m_root = FindChildByName(L"wnd_root");
    m_caption = FindChildByName(L"caption_wke");
    m_loading = FindChildByName(L"wnd_loading");
    m_error = FindChildByName(L"wnd_error");
    m_web = FindChildByName2<SWkeWebkit>(L"wke_test");
    if (m_web) {
        // A page may find its size only after it has loaded.
        m_web->subscribeEvent(EventWkeNotify::EventID, [this](EventArgs* evt) {
            if (static_cast<EventWkeNotify*>(evt)->code == WkeNotify_Painted &&
                m_state == LoadState::Loaded) {
                ShowLoaded();
            }
            return true;
        });
    }
    OnBaseInitDialog();
    ShowErrorView(false);
    ShowCaption(true);
    SetCornerStyle(4);
    ShowLoadingView(true);
    LoadPage(m_mode);
    // This flag gates DPI handling until the views exist.
    m_initialised = true;
    return TRUE;
}

void SDlgWke::OnDestroy() {
    // The views go with the window, the dialog object may live on: its
    // questions then answer for no views.
    m_root = m_caption = m_loading = m_error = nullptr;
    m_web = nullptr;
    m_initialised = false;
    SetMsgHandled(FALSE);
}

// The register URL is built from the shared path.
std::wstring SDlgWke::PageUrlOf(int mode) {
    switch (mode) {
        case WkeDlgMode_Login:
        case WkeDlgMode_LoginOvs:
            return m_services->LoginUrl();
        case WkeDlgMode_UserCenter:
        case WkeDlgMode_UserCenterOvs:
            return m_services->UserCenterUrl();
        case WkeDlgMode_About:
            return m_services->AboutUrl();
        case WkeDlgMode_Register:
            return m_services->RegisterUrl(RegisterPath());
        default:
            return {};
    }
}

void SDlgWke::LoadPage(int mode) {
    m_mode = mode;
    m_closable = true;
    m_state = LoadState::Loading;
    m_pageUrl = PageUrlOf(mode);
    if (SWindow* title = FindChildByName(L"title_name")) {
        // The layout's (translated) "登录"; the pages of the other modes
        // name themselves.
        const bool login = mode == WkeDlgMode_Login || mode == WkeDlgMode_LoginOvs;
        // The title is shown only in the login modes.
        title->SetVisible(login ? TRUE : FALSE, TRUE);
    }
    if (m_web) {
        webengine::WebBindings bindings;
        // Only pages of the service may call; without its address none.
        bindings.origin = webengine::OriginOf(m_apiBase);
        // With no service origin, neither functions nor constants are bound, and the page can call
        // nothing.
        if (!bindings.origin.empty()) {
            for (const auto& name : WkeDlgFunctions(mode)) {
                if (name == L"jsGetSystemInfo") {
                    // jsGetSystemInfo is given to the page as a constant value, taken at load
                    // time, not as a callable function.
                    bindings.constants.push_back({name, m_services->SystemInfo()});
                } else {
                    bindings.functions.push_back(name);
                }
            }
        }
        // Set even when the bindings are empty, so a reload in another mode replaces the previous
        // mode's bindings.
        m_web->SetBindings(bindings, [this](SWkeWebkit&, const std::wstring& name,
                                            const std::vector<webengine::WebValue>& args) {
            OnPageCall(name, args);
        });
        m_web->SetUrl(m_pageUrl);
    }
    // An empty URL (a mode with no case in PageUrlOf) or no engine means the state goes to Failed
    // at once, with the error view shown.
    if (m_pageUrl.empty() || !GetWebView()) {
        // Nothing will load: no address, or no engine. Not a page failure.
        m_state = LoadState::Failed;
        ShowLoadingView(false);
        ShowCaption(false);
        ShowErrorView(true);
    }
}

void SDlgWke::Reload() {
    ShowErrorView(false);
    ShowCaption(true);
    ShowLoadingView(true);
    // The window is centred while the loading view gives it its size.
    CenterWindow(GetOwner());
    LoadPage(m_mode);
}

LRESULT SDlgWke::OnPageLoaded(UINT, WPARAM wParam, LPARAM lParam) {
    // lParam carries the sender's handle; messages from another view, or after the window is gone,
    // are ignored.
    if (!IsWindow() || !m_web || static_cast<SWND>(lParam) != m_web->GetSwnd()) return 0;
    const int state = static_cast<int>(wParam);
    // Only these two codes count as failure; any other non-zero state leaves the state as it is.
    if (state == 0) {
        m_state = LoadState::Loaded;
        ShowLoaded();
    } else if (state == -9999 || state == -9998) {
        m_state = LoadState::Failed;
        ShowFailed();
        m_services->ReportPageLoadFail(m_pageUrl);
    }
    return 0;
}

void SDlgWke::ShowLoaded() {
    ShowErrorView(false);
    const CSize content = m_web->GetContentSize();
    SetCornerStyle(IsOvsMode(m_mode) ? 17 : 0);
    ShowCaption(true);
    // The engine may report the load before it has laid the page out (no
    // size yet): the window keeps its size until the page has one.
    if (content.cx > 0 && content.cy > 0) {
        const CRect padding = RootPadding();
        const int width = content.cx + padding.left + padding.right;
        const int height = content.cy + padding.top + padding.bottom + Scaled(kCaptionHeight);
        ResizeKeepingTopLeft(width, height);
        CenterWindow(GetOwner());
    }
    ShowLoadingView(false);
    // Centred again even when no resize happened.
    CenterWindow(GetOwner());
    m_web->FocusPage();
}

void SDlgWke::ShowFailed() {
    ShowCaption(false);
    ShowLoadingView(false);
    ShowErrorView(true);
}

LRESULT SDlgWke::OnDpiChangedMsg(UINT, WPARAM wParam, LPARAM lParam) {
    // The new window rect comes by pointer in lParam; without it, only the views are redone.
    if (lParam) OnDpiChanged(HIWORD(wParam), CRect(*reinterpret_cast<const RECT*>(lParam)));
    if (!m_initialised) return 0;
    // The views again at the new scale; a load under way is no failure.
    switch (m_state) {
        case LoadState::Loaded:
            ShowLoaded();
            break;
        case LoadState::Failed:
            ShowFailed();
            break;
        case LoadState::Loading:
            // The loading view is fitted again only if it is showing; OnBtnRefresh loads with it
            // hidden.
            if (m_loadingShown) ShowLoadingView(true);
            break;
    }
    return 0;
}

// --- page calls and notifications ---

void SDlgWke::OnPageCall(const std::wstring& name, const std::vector<webengine::WebValue>& args) {
    if (name == L"jsCopyTextData") {
        GetClipboard().SetText(Arg(args, 0));
    } else if (name == L"jsCommonTipDlg") {
        // This ends the window through WM_CLOSE rather than through one of OnJsNotify's results.
        platform::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
    } else if (name == L"jsLoginDlgNotify") {
        const int code = IntArg(args, 0);
        const std::wstring text = Arg(args, 1);
        // Code 11 opens a link. Code 12 stores the path and then reloads in Register mode. Any
        // other code goes to OnJsNotify unchanged.
        if (code == 11) {
            OpenPageLink(text);
        } else if (code == 12) {
            if (!text.empty()) {
                if (IsServicePath(text)) {
                    // "?" is appended to match the default form, so "Index/Reg/Do" becomes
                    // "Index/Reg/Do?". A refused path still leads to Notify(12), which reloads
                    // with the previous path.
                    RegisterPath() = text + L"?";
                } else {
                    std::fprintf(stderr, "web dialog: refused a register path from a page\n");
                }
            }
            Notify(12);
        } else {
            Notify(code);
        }
    } else if (name == L"jsAboutDlgNotify") {
        const int code = IntArg(args, 0);
        // Only -1 and 2 are acted on; other codes are ignored.
        if (code == -1) {
            Notify(-1);
        } else if (code == 2) {
            OpenPageLink(Arg(args, 1));
        }
    } else if (name == L"UserinfoDlgNotify") {
        const int code = IntArg(args, 0);
        if (code == 2) {
            OpenPageLink(Arg(args, 1));
        } else {
            Notify(code);
        }
    } else if (name == L"fb_close") {
        m_closable = true;
        Notify(-1);
    } else if (name == L"fb_OpenUrl") {
        OpenPageLink(Arg(args, 0));
    }
}

void SDlgWke::OpenPageLink(const std::wstring& url) {
    // In the browser, never a program or a local file.
    if (!IsPageLinkAllowed(url)) {
        std::fprintf(stderr, "web dialog: refused to open a link a page gave\n");
        return;
    }
    GetShellOpen().OpenUrl(url);
}

void SDlgWke::Notify(int code) {
    // The code is posted rather than handled at once, so the page call returns before the dialog
    // ends or reloads. The intptr_t cast keeps negative codes, and OnJsNotify reads them back the
    // same way.
    platform::PostMessage(m_hWnd, WM_WKEDLG_NOTIFY,
                          static_cast<WPARAM>(static_cast<intptr_t>(code)), 0);
}

LRESULT SDlgWke::OnJsNotify(UINT, WPARAM wParam, LPARAM) {
    if (!IsWindow()) return 0;
    // Mapping: 0 → 0, 1 and -3 → 1, -1 → 8, -2 → -2. Codes 12 and 14 switch the mode and reload;
    // unknown codes are ignored.
    switch (static_cast<int>(static_cast<intptr_t>(wParam))) {
        case 0:
            EndDialog(0);
            break;
        case 1:
            EndDialog(1);
            break;
        case -1:
            EndDialog(8);
            break;
        case -2:
            EndDialog(-2);
            break;
        case -3:
            EndDialog(1);
            break;
        case 12:
            m_mode = WkeDlgMode_Register;
            Reload();
            break;
        case 14:
            m_mode = WkeDlgMode_LoginOvs;
            Reload();
            break;
        default:
            break;
    }
    return 0;
}

// --- buttons ---

void SDlgWke::OnBtnClose() {
    // Result 2 means the dialog was closed by its button.
    if (m_closable) EndDialog(2);
}

void SDlgWke::OnBtnRefresh() {
    // Resets the window to the mode's default size. For Login at scale 125: width 500 and height
    // (480 + 41) * 125 / 100 = 651, each plus padding.
    const CSize size = ModeSize(m_mode);
    const CRect padding = RootPadding();
    ResizeKeepingTopLeft(Scaled(size.cx) + padding.left + padding.right,
                         Scaled(size.cy + kCaptionHeight) + padding.top + padding.bottom);
    if (m_web) m_web->EnableLoadTimeout(false);
    ShowErrorView(false);
    ShowCaption(true);
    // Unlike Reload, the loading view is hidden, so the page loads into the full area at the
    // default size.
    ShowLoadingView(false);
    CenterWindow(GetOwner());
    LoadPage(m_mode);
}

void SDlgWke::OnBtnContactService() {
    m_services->OpenCustomerService(m_displayName, L"pc_button", m_apiBase);
}

// --- views ---

void SDlgWke::ShowErrorView(bool show) {
    if (m_error) m_error->SetVisible(show ? TRUE : FALSE, TRUE);
    if (m_web) m_web->SetVisible(show ? FALSE : TRUE, TRUE);
    if (show) {
        // 160 x 160 with the padding, at any scale.
        FitToContent(L"146,146");
        CenterWindow(GetOwner());
        SetCornerStyle(4);
    }
}

void SDlgWke::ShowLoadingView(bool show) {
    if (m_loading) m_loading->SetVisible(show ? TRUE : FALSE, TRUE);
    const std::wstring top = std::to_wstring(kCaptionHeight);
    if (m_web) {
        // Below the caption strip: no room while loading, else the rest.
        m_web->SetAttribute(L"pos", show ? L"0," + top : L"0," + top + L",-0,-0", FALSE);
        m_web->SetAttribute(L"size", L"0,0", FALSE);
    }
    // Recorded so a change of DPI can redo the loading view.
    m_loadingShown = show;
    // 140 x 140 under the caption strip and the root's padding, at any scale.
    if (show) FitToContent((L"140," + std::to_wstring(140 + kCaptionHeight)).c_str());
}

void SDlgWke::FitToContent(const wchar_t* rootSize) {
    // In layout units, so that the window follows a change of scale.
    if (m_root) m_root->SetAttribute(L"size", rootSize, FALSE);
    // Replaces the fixed pixel size set by ResizeKeepingTopLeft.
    GetHostAttr().SetAttribute(L"width", L"-1", FALSE);
    GetHostAttr().SetAttribute(L"height", L"-1", FALSE);
    GetRoot()->RequestRelayout();
    UpdateLayout();
}

void SDlgWke::ShowCaption(bool show) {
    // The caption is 41 high when shown; an all-zero rect hides it.
    if (m_caption) m_caption->SetAttribute(L"pos", show ? L"0,0,-0,41" : L"0,0,0,0", FALSE);
}

void SDlgWke::SetCornerStyle(int corner) {
    if (m_web) {
        m_web->SetAttribute(L"corner", std::to_wstring(corner), FALSE);
        m_web->SetAttribute(L"class", L"gts_wke_bkgnd_page", FALSE);
    }
    // A corner style above zero picks the round class and skin; zero picks the normal class with
    // the border skin.
    if (m_root)
        m_root->SetAttribute(L"class", corner ? L"gts_wke_bkgnd_round" : L"gts_wke_bkgnd_normal",
                             FALSE);
    GetRoot()->SetAttribute(L"skin", corner ? L"gs_bg_round_shadow" : L"gs_bg_border_shadow",
                            FALSE);
}

void SDlgWke::ResizeKeepingTopLeft(int width, int height) {
    // A size of its own: later layouts keep it.
    GetHostAttr().SetAttribute(L"width", std::to_wstring(width) + L"px", FALSE);
    GetHostAttr().SetAttribute(L"height", std::to_wstring(height) + L"px", FALSE);
    // Replaces the fixed root size set by FitToContent.
    if (m_root) m_root->SetAttribute(L"size", L"-2,-2", FALSE);
    const CRect rect = GetWindowRect();
    // Only the size changes; the top-left position, z-order and activation are kept.
    SetWindowPos(nullptr, rect.left, rect.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    GetRoot()->RequestRelayout();
    UpdateLayout();
}

CRect SDlgWke::RootPadding() const {
    return GetRoot()->GetStyle().GetPadding(GetScale());
}

int SDlgWke::Scaled(int size) const {
    // Scale is a percentage, and integer division truncates: 41 at scale 150 gives 61.
    return size * GetScale() / 100;
}

}  // namespace kit
