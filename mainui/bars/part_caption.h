#pragma once

// SPartCaption: the handler of the main window's caption part. It shows the
// product name, the account box (hidden while the account service is off)
// and the menu button, whose menu's commands go to the main window as
// WM_COMMAND and come back here through the part host:
//   1 opens the guide (the service's address, else the configured one) in
//     the browser; 4 runs the update check and closes the main window when
//     the updater was started; 7 is left to the main window. 2, 3 and 6
//     belong to the online side and do nothing here.
// At OnPartInit it registers the main window with the dialog registry (so
// that dialogs disable it) and sets the window's title; the registration
// goes with the handler. The window buttons are the main window's
// (window_buttons.h).
// SPartCaptionOvs is the variant the main window creates: it opens the
// short menu "LAYOUTGLOBAL:menu_caption_ovs" unless SetMenuResource says
// otherwise (the main window sets "SMENUEX:menu_caption_ovs").
//
//   AddPart(part);
//   auto caption = std::make_unique<SPartCaptionOvs>(this, part);
//   caption->SetMenuResource(UiRes().SMENUEX.menu_caption_ovs);
//   caption->SetValues(values);
//   caption->SetUpdateCheck(check);
//   part->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_caption_ovs, FALSE);
//   part->SetPartHandler(caption.get());        // OnPartInit runs now
//
// The host owns the handler and keeps it while the part lives. UI thread only.

#include <functional>
#include <string>

#include "mainui/bars/bar_clicks.h"
#include "mainui/bars/bar_commands.h"
#include "uiext/part/sctrl_part.h"

namespace mainui {

// The plain values the caption shows and opens.
struct CaptionValues {
    std::wstring helpUrl;         // the service's guide address ("jcurl")
    std::wstring defaultHelpUrl;  // configured; used when helpUrl is empty
    bool accountEnabled = false;  // off: the login button and avatar stay hidden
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

    void OnPartInit() override;
    void OnPartCommand(kit::UINT notifyCode, kit::UINT commandId, kit::LPARAM lParam) override;
    kit::LRESULT OnPartMessage(kit::UINT msg, kit::WPARAM wParam, kit::LPARAM lParam) override;
    void OnPartCopyData(kit::WPARAM wParam, kit::LPARAM lParam) override;

protected:
    virtual void UpdateUserInfo();
    virtual void OnBtnMenu();
    virtual void OnBtnSign();
    void CheckUpdateFromMenu();
    void OpenHelp();

    std::wstring m_menuResource = L"SMENUEX:menu";
    CaptionValues m_values;
    UpdateCheck m_updateCheck;
    bool m_updateCheckEnabled = true;
    bool m_initialised = false;
    SBarClicks m_clicks;               // the buttons' clicks, ended with this handler
    kit::HWND m_registered = nullptr;  // the main window, while registered for dialogs
    kit::SWindow* m_title = nullptr;
    kit::SWindow* m_head = nullptr;
    kit::SWindow* m_sign = nullptr;
    kit::SWindow* m_menu = nullptr;
};

class SPartCaptionOvs : public SPartCaption {
public:
    SPartCaptionOvs(kit::SHostWnd* host, kit::SCtrlPart* part);
};

}  // namespace mainui
