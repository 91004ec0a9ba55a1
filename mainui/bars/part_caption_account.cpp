// The caption's online side: the start with the account service, the
// user's state on the login button and avatar, the account's messages and
// the service's web dialogs.

#include <cstdio>
#include <cwctype>
#include <utility>

#include "app/lang/tr.h"
#include "base/json/json_builder.h"
#include "base/system/copy_data.h"
#include "extlibs/orvan/user_export.h"
#include "kit/host/shost_wnd.h"
#include "mainui/bars/account_errors.h"
#include "mainui/bars/caption_name.h"
#include "mainui/bars/part_bottom.h"
#include "mainui/bars/part_caption.h"
#include "mainui/web/sdlg_wke.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

namespace mainui {

using namespace kit;

namespace {

constexpr wchar_t kCommunityPath[] = L"Index/UserLogin/callmysoft?";

// Avatars come from the server: https only, never a local file.
bool IsHttpsUrl(const std::wstring& url) {
    constexpr wchar_t kScheme[] = L"https://";
    constexpr size_t kLength = sizeof(kScheme) / sizeof(kScheme[0]) - 1;
    if (url.size() <= kLength) return false;
    for (size_t i = 0; i < kLength; ++i) {
        if (static_cast<wchar_t>(std::towlower(url[i])) != kScheme[i]) return false;
    }
    return true;
}

}  // namespace

// --- start-up ---

void SPartCaption::RunOnlineStart() {
    IStartupProgress& progress = m_progress ? *m_progress : ProgramStartupProgress();
    progress.SendState("加载中...");
    progress.SendProgress(30);
    const bool started = m_account->Start(m_host ? m_host->GetHwnd() : nullptr);
    progress.SendProgress(60);
    m_account->SyncUserAtStartup();
    if (started) {
        if (m_host) m_host->PostMessage(WM_STARTUP_DONE);
        return;
    }
    // Not confirmed: the program still runs, offline and without the
    // update check, and its window must not stay hidden.
    progress.SendProgress(100);
    progress.SendExit();
    ShowMainWindow();
}

void SPartCaption::OnStartupDone() {
    IStartupProgress& progress = m_progress ? *m_progress : ProgramStartupProgress();
    progress.SendProgress(80);
    progress.SendProgress(100);
    progress.SendExit();
    ShowMainWindow();
    if (m_updateCheckEnabled && m_updateCheck && m_updateCheck(false) && m_host) {
        m_host->PostMessage(WM_CLOSE);
    }
    // A question about the account asked meanwhile stays in front.
    if (m_errorTip && m_errorTip->IsWindow()) {
        m_errorTip->SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

void SPartCaption::ShowMainWindow() {
    if (m_host) m_host->ShowWindow(SW_SHOWNORMAL);
    if (std::function<void()> tip = std::exchange(m_startupTip, nullptr)) tip();
}

// --- the user's state ---

void SPartCaption::ShowUser() {
    // The service's text, shown as it reads, never as controls.
    const std::wstring name = PlainCaptionName(m_account->DisplayName());
    m_userName = name;
    if (m_sign) {
        m_sign->SetWindowText(name);
        m_sign->SetAttribute(L"tip", name, FALSE);
        m_sign->SetVisible(TRUE, TRUE);
    }
    if (m_head) {
        // Set again, so that a changed picture at the same address loads.
        m_head->SetAttribute(L"url", L"", FALSE);
        const std::wstring avatar = m_account->AvatarUrl();
        if (IsHttpsUrl(avatar)) m_head->SetAttribute(L"url", avatar, FALSE);
        m_head->SetAttribute(L"class", L"gcls_md_head_show", FALSE);
        m_head->SetVisible(TRUE, TRUE);
    }
}

void SPartCaption::OnUserStateChanged(WPARAM wParam, LPARAM lParam) {
    if (m_userChanged) m_userChanged();
    UpdateUserInfo();
    InvalidatePart();
    if (wParam == 1) {
        // The Ovs login page ends its dialog itself.
        if (m_loginDlg && m_loginDlg->GetMode() == WkeDlgMode_Login) m_loginDlg->CloseAfterLogin();
        return;
    }
    if (lParam == 0) return;
    const bool again = ShowAccountError(static_cast<intptr_t>(lParam));
    if (m_loginDlg) {
        m_loginDlg->LoadPage(LoginMode());
    } else if (again) {
        OpenLoginDialog();
    }
}

void SPartCaption::OnAccountError(LPARAM code) {
    if (code == orvan::kAccountDeviceLimit && ShowAccountError(code)) OpenLoginDialog();
}

void SPartCaption::OnSyncNotice() {
    if (!m_account) return;
    m_account->SetTriggerCode(L"2");
    m_account->SyncAfterNotice();
}

bool SPartCaption::ShowAccountError(intptr_t code) {
    // One question at a time: a second error while it is asked only logs out.
    if (code == 1 || !m_account) return false;
    if (m_errorTip) {
        LogoutAndNotify();
        return false;
    }
    const std::wstring text = AccountErrorText(code);
    LogoutAndNotify();
    SDlgTipChina tip(Tr(L"提示"), Tr(L"重新登录"), Tr(L"取消"));
    tip.AddLine(text);
    m_errorTip = &tip;
    const INT_PTR result = tip.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
    m_errorTip = nullptr;
    return result == IDOK;
}

void SPartCaption::LogoutAndNotify() {
    if (m_account) m_account->Logout();
    if (m_host) m_host->SendMessage(WM_USER_STATE_CHANGED, 0, 0);
}

// --- the login button and the service's pages ---

void SPartCaption::OnBtnSign() {
    if (!m_account) return;
    if (!m_account->IsLoggedIn()) {
        OpenLoginDialog();
    } else if (!m_account->IsDeviceLimitReached()) {
        OpenUserCenter();
    } else if (ShowAccountError(orvan::kAccountDeviceLimit)) {
        OpenLoginDialog();
    }
}

std::unique_ptr<SDlgWke> SPartCaption::MakeWebDialog(int mode) {
    std::unique_ptr<SDlgWke> dlg = m_account ? m_account->MakeWebDialog() : nullptr;
    if (dlg) dlg->SetOwnerAndMode(m_part, mode);
    return dlg;
}

INT_PTR SPartCaption::OpenLoginDialog() {
    // One at a time: a second request while it runs goes to the open one.
    if (m_loginDlg) return 0;
    std::unique_ptr<SDlgWke> dlg = MakeWebDialog(LoginMode());
    if (!dlg) return 0;
    m_loginDlg = dlg.get();
    // A fresh login: the page's address carries a new session.
    m_account->SetTriggerCode(L"0");
    const INT_PTR result = dlg->DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
    m_loginDlg = nullptr;
    return result;
}

void SPartCaption::OpenUserCenter() {
    std::unique_ptr<SDlgWke> dlg = MakeWebDialog(UserCenterMode());
    if (!dlg) return;
    // -2: the user logged out on the page.
    if (dlg->DoModal(CMgrDlgRecall::Instance().GetOwnerWindow()) == -2) LogoutAndNotify();
}

void SPartCaption::OpenAbout() {
    std::unique_ptr<SDlgWke> dlg = MakeWebDialog(WkeDlgMode_About);
    if (dlg) dlg->DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
}

void SPartCaption::OpenCommunity() {
    std::wstring address = m_account ? m_account->ServerValue(L"squrl") : std::wstring();
    if (address.empty()) address = m_values.defaultCommunityUrl;
    const std::wstring userId = m_account ? m_account->UserId() : std::wstring();
    if (!userId.empty() && !address.empty()) {
        // The page takes the address and the user through the service.
        ShareCode::CjJsonCpp json;
        json.SetString(L"url", address);
        json.SetString(L"u_id", userId);
        address = m_account->BuildPageUrl(json.ToWString(), kCommunityPath, m_account->ApiBase());
    }
    if (!OpenUrl(address, std::wstring())) {
        std::fprintf(stderr, "caption: no community address to open\n");
    }
}

void SPartCaption::OpenCustomerService(const wchar_t* sourceTag) {
    if (m_account) m_account->OpenCustomerService(sourceTag);
}

void SPartCaption::RunLoginScript(LPARAM lParam) {
    ShareCode::CopyDataPacket record;
    std::wstring script;
    if (!ShareCode::ReadCopyDataRecord(lParam, record, script)) return;
    if (record.code != kCopyDataLoginScript) return;
    if (!m_loginDlg || !m_loginDlg->GetWebView()) return;
    m_loginDlg->RunScript(script);
    if (m_part) m_part->SetMsgHandled(TRUE);
}

}  // namespace mainui
