/*
 * Runs the caption bar. At part init it registers the main window with the dialog-recall registry,
 * finds its buttons, sets the product title, calls RunOnlineStart when an account is set and shows
 * the login state. Menu choices arrive as WM_COMMAND and are dispatched by id. Account-service and
 * image messages come through OnPartMessage, and copy-data records go to the login script. The
 * user name is refitted on every resize of the menu button's parent. SPartCaptionOvs swaps the
 * menu resource and the web dialog modes.
 */
#include "mainui/bars/part_caption.h"

#include <cstdio>

#include "app/lang/tr.h"
#include "kit/host/shost_wnd.h"
#include "kit/menu/smenu_ex.h"
#include "kit/wnd/event_args.h"
#include "mainui/bars/caption_name.h"
#include "mainui/bars/part_bottom.h"
#include "mainui/web/sdlg_wke.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/helpers/window_text.h"
#include "uiext/image/simage_wnd_ex.h"

namespace mainui {

using namespace kit;

namespace {

// Below the menu button, this far (at 100 %).
constexpr int kMenuDrop = 10;

}  // namespace

SPartCaption::SPartCaption(SHostWnd* host, SCtrlPart* part) : ISCtrlPartHandler(host, part) {}

SPartCaption::~SPartCaption() {
    // The window may be gone already; the registry still holds its handle.
    if (m_registered) CMgrDlgRecall::Instance().RemoveWindow(m_registered);
}

void SPartCaption::SetValues(const CaptionValues& values) {
    m_values = values;
    if (m_initialised) UpdateUserInfo();
}

void SPartCaption::OnPartInit() {
    // Dialogs opened from now on disable the main window.
    if (m_host && m_host->GetHwnd()) {
        m_registered = m_host->GetHwnd();
        // The handle is kept so that the destructor removes exactly the window that was added,
        // even after it is gone.
        CMgrDlgRecall::Instance().AddWindow(m_registered, true);
    }
    m_title = FindChildByName(L"text_title");
    m_head = FindChildByName(L"img_head");
    m_sign = FindChildByName(L"btn_sign");
    m_menu = FindChildByName(L"btn_menu");
    m_close = FindChildByName(L"btn_close");
    // The bar is the menu button's parent; without a menu button there is no resize refit, and
    // FitCaptionName returns at once.
    m_bar = m_menu ? m_menu->GetParent() : nullptr;
    if (m_bar) {
        // The name gets shorter or longer with the window.
        std::weak_ptr<int> alive = m_alive;
        // Checks the weak mark so that a resize after the handler is gone does nothing, and
        // returns false so other subscribers still see the event.
        m_bar->subscribeEvent(EventSwndSize::EventID, Subscriber([this, alive](EventArgs*) {
                                  if (!alive.expired()) FitUserName();
                                  return false;
                              }));
    }
    m_clicks.Add(m_sign, [this] { OnBtnSign(); });
    m_clicks.Add(m_menu, [this] { OnBtnMenu(); });
    if (m_title) m_title->SetWindowText(kProductTitle);
    if (m_host) m_host->SetWindowText(kProductTitle);
    // The account must be set before init; an account set later gets no start from here.
    if (m_account) RunOnlineStart();
    m_initialised = true;
    UpdateUserInfo();
}

void SPartCaption::OnPartCommand(UINT notifyCode, UINT commandId, LPARAM) {
    // Menus and accelerators only.
    if (notifyCode != 0) return;
    switch (commandId) {
        case kBarCmdHelp:
            OpenHelp();
            break;
        case kBarCmdCustomerService:
            OpenCustomerService(L"pc_menu");
            break;
        case kBarCmdCommunity:
            OpenCommunity();
            break;
        case kBarCmdCheckUpdate:
            // With update checks off the command is still marked handled, so it does not reach the
            // main window.
            if (m_updateCheckEnabled) CheckUpdateFromMenu();
            break;
        case kBarCmdAbout:
            OpenAbout();
            break;
        default:
            // 7 is the main window's.
            return;
    }
    // Only the ids handled above reach this line; any other id returned early and stays unhandled
    // for the main window.
    if (m_part) m_part->SetMsgHandled(TRUE);
}

LRESULT SPartCaption::OnPartMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_USER_SYNC_NOTICE:
            OnSyncNotice();
            break;
        case WM_STARTUP_DONE:
            OnStartupDone();
            break;
        // The image window's message is forwarded to SImageWndEx with its parameters.
        case WM_IMAGE_LOADED:
            SImageWndEx::OnHostImageLoaded(wParam, lParam);
            break;
        case WM_USER_STATE_CHANGED:
            OnUserStateChanged(wParam, lParam);
            break;
        case WM_OPEN_CUSTOMER_SERVICE:
            OpenCustomerService(L"pc_login");
            break;
        case WM_ACCOUNT_ERROR:
            OnAccountError(lParam);
            break;
        default:
            return 0;
    }
    if (m_part) m_part->SetMsgHandled(TRUE);
    return 0;
}

void SPartCaption::OnPartCopyData(WPARAM, LPARAM lParam) {
    RunLoginScript(lParam);
}

void SPartCaption::UpdateUserInfo() {
    // With an account front its live answer decides; offline the configured flag decides.
    const bool enabled = m_account ? m_account->IsAccountEnabled() : m_values.accountEnabled;
    // The name is cleared first, so unless a later step sets it, FitUserName returns at once.
    m_userName.clear();
    // Without the account service there is no login: button and avatar go.
    if (!enabled) {
        if (m_sign) m_sign->SetVisible(FALSE, TRUE);
        if (m_head) m_head->SetVisible(FALSE, TRUE);
    } else if (m_account && m_account->IsLoggedIn()) {
        ShowUser();
    } else {
        if (m_sign) {
            m_sign->SetAttribute(L"class", L"gts_md_btn_sign", FALSE);
            m_sign->SetWindowText(Tr(L"登录"));
            m_sign->SetAttribute(L"tip", Tr(L"点击登录"), FALSE);
            m_sign->SetVisible(TRUE, TRUE);
        }
        if (m_head) {
            m_head->SetAttribute(L"class", L"gcls_md_head_hide", FALSE);
            m_head->SetVisible(FALSE, TRUE);
        }
    }
    if (m_part) m_part->RequestRelayout();
    FitUserName();
}

void SPartCaption::FitUserName() {
    // Fits only a visible sign button with a name. The close button is preferred as the last
    // button, with the menu button used otherwise.
    if (m_userName.empty() || !m_sign || !m_sign->IsVisible(FALSE)) return;
    FitCaptionName(m_bar, m_sign, m_close ? m_close : m_menu, m_userName);
}

void SPartCaption::OnBtnMenu() {
    if (!m_menu || !m_host) return;
    SMenuEx menu;
    if (!menu.LoadMenu(m_menuResource)) {
        std::fprintf(stderr, "caption: no menu %ls\n", m_menuResource.c_str());
        return;
    }
    // The 10-pixel drop is scaled by the part's scale percent, which is 100 when there is no part.
    const int scale = m_part ? m_part->GetScale() : 100;
    const CRect button = m_menu->GetWindowRect();
    const CPoint at = m_host->ClientToScreen(
        CPoint(button.left, button.bottom + ShareCode::ScalePercent(kMenuDrop, scale)));
    // The chosen id comes back as WM_COMMAND to the main window.
    menu.TrackPopupMenu(0, at.x, at.y, m_host->GetHwnd(), scale);
}

void SPartCaption::CheckUpdateFromMenu() {
    if (!m_updateCheck || !m_host) return;
    // When the update check answers true, the main window is asked to close.
    if (m_updateCheck(true)) m_host->PostMessage(WM_CLOSE);
}

void SPartCaption::OpenHelp() {
    // The service's value as it is now: the start may have fetched a new one.
    const std::wstring url = m_account ? m_account->ServerValue(L"jcurl") : m_values.helpUrl;
    if (!OpenUrl(url, m_values.defaultHelpUrl)) {
        std::fprintf(stderr, "caption: no guide address to open\n");
    }
}

SPartCaptionOvs::SPartCaptionOvs(SHostWnd* host, SCtrlPart* part) : SPartCaption(host, part) {
    m_menuResource = L"LAYOUTGLOBAL:menu_caption_ovs";
}

// The login and user-center modes are virtual so that the Ovs variant can return its own modes.
int SPartCaption::LoginMode() const {
    return WkeDlgMode_Login;
}

int SPartCaption::UserCenterMode() const {
    return WkeDlgMode_UserCenter;
}

int SPartCaptionOvs::LoginMode() const {
    return WkeDlgMode_LoginOvs;
}

int SPartCaptionOvs::UserCenterMode() const {
    return WkeDlgMode_UserCenterOvs;
}

}  // namespace mainui
