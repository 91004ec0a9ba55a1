#pragma once

// SPartCaption: the handler of the main window's caption part. It shows the
// product name, the account box and the menu button, whose menu's commands
// go to the main window as WM_COMMAND and come back here through the part
// host:
//   1 opens the guide (the service's "jcurl", else the configured one);
//   2 the service's customer-service page; 3 the community page; 4 runs the
//   update check and closes the main window when the updater was started;
//   6 the About page in the web dialog; 7 is left to the main window.
// At OnPartInit it registers the main window with the dialog registry (so
// that dialogs disable it) and sets the window's title; the registration
// goes with the handler. The window buttons are the main window's
// (window_buttons.h).
//
// With an account service (SetAccount before the part is initialised) the
// caption runs the online start: progress 30, the service's start with the
// main window, progress 60, the user's sync, then WM_STARTUP_DONE, on which
// it finishes the progress, shows the main window and runs the update
// check. A service that does not confirm the start still gets the window
// shown at once, without the update check. It keeps the login button and
// avatar in step with the account's messages (31024, 31025, 31028, 1143)
// and opens the login page, the user centre and the error questions.
// Without a service the account box stays hidden and the main window shows
// itself.
//
// SPartCaptionOvs is the variant the main window creates: login page mode
// 7, user centre mode 9, and the short menu "LAYOUTGLOBAL:menu_caption_ovs"
// unless SetMenuResource says otherwise.
//
//   AddPart(part);
//   auto caption = std::make_unique<SPartCaptionOvs>(this, part);
//   caption->SetMenuResource(UiRes().SMENUEX.menu_caption_ovs);
//   caption->SetValues(values);
//   caption->SetAccount(account);
//   caption->SetUpdateCheck(check);
//   part->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_caption_ovs, FALSE);
//   part->SetPartHandler(caption.get());        // OnPartInit runs now
//
// The host owns the handler and keeps it while the part lives. UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "mainui/bars/account_front.h"
#include "mainui/bars/bar_clicks.h"
#include "mainui/bars/bar_commands.h"
#include "mainui/bars/startup_progress.h"
#include "uiext/part/sctrl_part.h"

namespace kit {
class SDlgTipChina;
class SDlgWke;
}  // namespace kit

namespace mainui {

// The plain values the caption shows and opens.
struct CaptionValues {
    std::wstring helpUrl;              // the service's guide address ("jcurl")
    std::wstring defaultHelpUrl;       // configured; used when helpUrl is empty
    std::wstring defaultCommunityUrl;  // configured; used when "squrl" is empty
    bool accountEnabled = false;       // off: the login button and avatar stay hidden
};

// The update check: true when the updater was started (the program must
// close). `tellLatest` asks it to say so when there is nothing newer.
using UpdateCheck = std::function<bool(bool tellLatest)>;

class SPartCaption : public kit::ISCtrlPartHandler {
public:
    SPartCaption(kit::SHostWnd* host, kit::SCtrlPart* part);
    ~SPartCaption() override;

    void SetMenuResource(const std::wstring& name) { m_menuResource = name; }
    const std::wstring& GetMenuResource() const { return m_menuResource; }
    // Applied at once once the part is initialised.
    void SetValues(const CaptionValues& values);
    void SetUpdateCheck(UpdateCheck check) { m_updateCheck = std::move(check); }
    void SetUpdateCheckEnabled(bool enabled) { m_updateCheckEnabled = enabled; }
    // Before the part is initialised; null: offline.
    void SetAccount(std::shared_ptr<IAccountFront> account) { m_account = std::move(account); }
    // Called whenever the user may have changed (login, log-out, sync).
    void SetUserChanged(std::function<void()> hook) { m_userChanged = std::move(hook); }
    // Before the part is initialised; the program's start-up pipe by default.
    void SetStartupProgress(IStartupProgress* progress) { m_progress = progress; }
    // Run once, right after start-up has shown the main window (before the
    // update check): a notice such as what the updater did.
    void SetStartupTip(std::function<void()> tip) { m_startupTip = std::move(tip); }
    // Whether the caption shows the main window once start-up is done (it
    // has an account service); otherwise the main window shows itself.
    bool ShowsMainWindow() const { return m_account != nullptr; }
    bool IsLoginDialogOpen() const { return m_loginDlg != nullptr; }

    void OnPartInit() override;
    void OnPartCommand(kit::UINT notifyCode, kit::UINT commandId, kit::LPARAM lParam) override;
    kit::LRESULT OnPartMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;
    void OnPartCopyData(kit::WPARAM wParam, kit::LPARAM lParam) override;

protected:
    virtual int LoginMode() const;
    virtual int UserCenterMode() const;

    virtual void UpdateUserInfo();
    // The logged-in user's name on the button, the avatar beside it.
    void ShowUser();
    // The user's name on the button, shortened to the room the bar has.
    void FitUserName();
    virtual void OnBtnMenu();
    virtual void OnBtnSign();
    void CheckUpdateFromMenu();
    void OpenHelp();

    // The online side (part_caption_account.cpp).
    void RunOnlineStart();
    void OnStartupDone();
    void ShowMainWindow();
    void OnUserStateChanged(kit::WPARAM wParam, kit::LPARAM lParam);
    void OnAccountError(kit::LPARAM code);
    void OnSyncNotice();
    // Logs out, asks "Login Again"; true when the user wants to.
    bool ShowAccountError(intptr_t code);
    void LogoutAndNotify();
    kit::INT_PTR OpenLoginDialog();
    void OpenUserCenter();
    void OpenAbout();
    void OpenCommunity();
    void OpenCustomerService(const wchar_t* sourceTag);
    void RunLoginScript(kit::LPARAM lParam);
    // The web dialog in `mode`, run modally over the window in front.
    std::unique_ptr<kit::SDlgWke> MakeWebDialog(int mode);

    std::wstring m_menuResource = L"SMENUEX:menu";
    CaptionValues m_values;
    UpdateCheck m_updateCheck;
    bool m_updateCheckEnabled = true;
    bool m_initialised = false;
    std::shared_ptr<IAccountFront> m_account;
    std::function<void()> m_userChanged;
    IStartupProgress* m_progress = nullptr;
    std::function<void()> m_startupTip;
    kit::SDlgWke* m_loginDlg = nullptr;       // while the login dialog runs
    kit::SDlgTipChina* m_errorTip = nullptr;  // while an account error is asked
    SBarClicks m_clicks;                      // the buttons' clicks, ended with this handler
    kit::HWND m_registered = nullptr;         // the main window, while registered for dialogs
    kit::SWindow* m_title = nullptr;
    kit::SWindow* m_head = nullptr;
    kit::SWindow* m_sign = nullptr;
    kit::SWindow* m_menu = nullptr;
    kit::SWindow* m_bar = nullptr;    // the buttons' row
    kit::SWindow* m_close = nullptr;  // its last button
    std::wstring m_userName;          // as shown, before shortening; empty: logged out
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // for the bar's size events
};

class SPartCaptionOvs : public SPartCaption {
public:
    SPartCaptionOvs(kit::SHostWnd* host, kit::SCtrlPart* part);

protected:
    int LoginMode() const override;
    int UserCenterMode() const override;
};

}  // namespace mainui
