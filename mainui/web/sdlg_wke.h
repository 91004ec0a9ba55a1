#pragma once

// SDlgWke: the modal dialog that shows a service page (login, register,
// user centre, About) in the web view "wke_test" of the layout
// "LAYOUTGLOBAL:XML_WKEDLG". A loading view shows until the page has
// loaded; then the window takes the page's size. The caption strip with its
// close button stays above the loading view and the page, and Esc cancels
// even from inside the page, so no page can keep the dialog open. A page that fails or times
// out gives the error view (refresh, customer service) and one page-fail
// usage event; an empty address gives the error view alone.
//
//   SDlgWke dlg;
//   dlg.SetMode(WkeDlgMode_Login);
//   const INT_PTR result = dlg.DoModal(CMgrDlgRecall::Instance().GetOwnerWindow());
//
// Results: 1 login finished (notify 1 or -3, CloseAfterLogin), 2 a close
// button or WM_CLOSE, 8 notify -1, 0 notify 0, -2 notify -2, 100 recalled
// by the registry.
//
// Pages talk back through functions of their mode only (page_policy.h),
// and only from the origin of the API base; notify codes arrive as
// WM_WKEDLG_NOTIFY. The views end with the window: a closed dialog answers
// as one without them. UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "mainui/web/wke_dlg_services.h"
#include "uiext/dialog/dlg_base.h"
#include "uiext/web/swke_webkit.h"

namespace kit {

enum WkeDlgMode {
    WkeDlgMode_Login = 1,
    WkeDlgMode_UserCenter = 4,
    WkeDlgMode_About = 5,
    WkeDlgMode_LoginOvs = 7,
    WkeDlgMode_Register = 8,
    WkeDlgMode_UserCenterOvs = 9,
    WkeDlgMode_Feedback = 10,
};

inline constexpr UINT WM_WKEDLG_NOTIFY = 1157;

class SDlgWke : public SDlgBase {
public:
    // `services` null: the program's (CBLLUserMgr).
    explicit SDlgWke(std::unique_ptr<IWkeDlgServices> services = nullptr);
    ~SDlgWke() override;

    void SetMode(int mode) { m_mode = mode; }
    void SetOwnerAndMode(SWindow* ownerPart, int mode);
    int GetMode() const { return m_mode; }
    void CloseAfterLogin() { EndDialog(1); }
    // Loads the page of `mode` again in the open dialog.
    void LoadPage(int mode);
    // The view of "wke_test"; null without one.
    webengine::IWebView* GetWebView() const;
    // Runs a script the program built in the page.
    void RunScript(const std::wstring& script);
    const std::wstring& GetPageUrl() const { return m_pageUrl; }
    bool IsErrorViewShown() const;
    bool IsLoadingViewShown() const;

    // Process-wide: the path of the register page, "Index/UserLogin/DoRegister?"
    // until a login page sets another.
    static const std::wstring& RegisterPagePath();
    static void ResetRegisterPagePath();
    // The size the refresh link gives the window in `mode`, before scaling.
    static CSize ModeSize(int mode);

    // clang-format off
    EVENT_MAP_BEGIN()
        EVENT_NAME_COMMAND(L"btn_close", OnBtnClose)
        EVENT_NAME_COMMAND(L"btn_flush", OnBtnRefresh)
        EVENT_NAME_COMMAND(L"btn_fail_cutomer", OnBtnContactService)
        CHAIN_EVENT_MAP(SDlgBase)
    EVENT_MAP_END()

    BEGIN_MSG_MAP_EX(SDlgWke)
        MSG_WM_INITDIALOG(OnInitDialog)
        MSG_WM_DESTROY(OnDestroy)
        MESSAGE_HANDLER_EX(WM_WKEDLG_NOTIFY, OnJsNotify)
        MESSAGE_HANDLER_EX(WM_WKE_LOADED, OnPageLoaded)
        MSG_WM_CLOSE(OnBtnClose)
        MESSAGE_HANDLER_EX(WM_DPICHANGED, OnDpiChangedMsg)
        CHAIN_MSG_MAP(SDlgBase)
    END_MSG_MAP()
    // clang-format on

protected:
    BOOL OnInitDialog(HWND focus, LPARAM param);
    void OnDestroy();
    LRESULT OnJsNotify(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnPageLoaded(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnDpiChangedMsg(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnBtnClose();
    void OnBtnRefresh();
    void OnBtnContactService();

private:
    enum class LoadState { Loading, Loaded, Failed };

    void Reload();
    std::wstring PageUrlOf(int mode);
    void OnPageCall(const std::wstring& name, const std::vector<webengine::WebValue>& args);
    void Notify(int code);
    void OpenPageLink(const std::wstring& url);
    void ShowLoaded();
    void ShowFailed();
    void ShowErrorView(bool show);
    void ShowLoadingView(bool show);
    void ShowCaption(bool show);
    void SetCornerStyle(int corner);
    void ResizeKeepingTopLeft(int width, int height);
    void FitToContent(const wchar_t* rootSize);
    CRect RootPadding() const;
    int Scaled(int size) const;

    std::unique_ptr<IWkeDlgServices> m_services;
    SWkeWebkit* m_web = nullptr;
    SWindow* m_root = nullptr;
    SWindow* m_caption = nullptr;
    SWindow* m_loading = nullptr;
    SWindow* m_error = nullptr;
    std::wstring m_pageUrl;
    int m_mode = WkeDlgMode_Login;
    LoadState m_state = LoadState::Loading;
    bool m_closable = true;
    bool m_loadingShown = false;
    bool m_initialised = false;
    std::wstring m_displayName = L"Fernhollow Video Compressor";
    std::wstring m_apiBase;
    SWindow* m_ownerPart = nullptr;
};

}  // namespace kit
