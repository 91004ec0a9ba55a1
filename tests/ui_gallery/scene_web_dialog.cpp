// The web dialog while its page loads, once it has loaded, and after it
// failed to load. Its web view runs on the fake engine here: the page's
// content never arrives, its place stays empty.

#include <memory>

#include "kit/app/application.h"
#include "mainui/web/sdlg_wke.h"
#include "tests/ui_gallery/scene.h"
#include "webengine/fake/fake_web_engine.h"
#include "webengine/node_loader.h"

namespace uigallery {

namespace {

class GalleryServices : public kit::IWkeDlgServices {
public:
    explicit GalleryServices(std::wstring loginUrl) : m_loginUrl(std::move(loginUrl)) {}
    std::wstring LoginUrl() override { return m_loginUrl; }
    std::wstring UserCenterUrl() override { return {}; }
    std::wstring AboutUrl() override { return {}; }
    std::wstring RegisterUrl(const std::wstring&) override { return {}; }
    std::wstring ApiBase() override { return L"https://svc.invalid/"; }
    std::wstring SystemInfo() override { return L"{}"; }
    void OpenCustomerService(const std::wstring&, const std::wstring&,
                             const std::wstring&) override {}
    void ReportPageLoadFail(const std::wstring&) override {}

private:
    std::wstring m_loginUrl;
};

webengine::FakeWebEngine& Engine() {
    static webengine::FakeWebEngine engine;
    return engine;
}

std::unique_ptr<kit::SHostWnd> MakeWebDialog(const std::wstring& loginUrl) {
    webengine::FakeWebEngine& engine = Engine();
    webengine::SetWebEngine(&engine);
    kit::RegisterWebControls(*kit::SApplication::getSingletonPtr());
    auto dlg = std::make_unique<kit::SDlgWke>(std::make_unique<GalleryServices>(loginUrl));
    dlg->SetMode(kit::WkeDlgMode_Login);
    if (!dlg->CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0))
        return nullptr;
    kit::SendMessage(dlg->GetHwnd(), kit::WM_INITDIALOG, 0, 0);
    return dlg;
}

// A page of 380 x 300 that has loaded: the caption strip above it.
std::unique_ptr<kit::SHostWnd> MakeLoadedWebDialog() {
    auto dlg = MakeWebDialog(L"https://svc.invalid/login");
    kit::SWindow* web = dlg ? dlg->FindChildByName(L"wke_test") : nullptr;
    webengine::FakeWebView* view = Engine().LastView();
    if (!web || !view) return dlg;
    view->SetContentSize(380 * dlg->GetScale() / 100, 300 * dlg->GetScale() / 100);
    kit::SendMessage(dlg->GetHwnd(), kit::WM_WKE_LOADED, kit::kWkeLoaded,
                     static_cast<kit::LPARAM>(web->GetSwnd()));
    return dlg;
}

}  // namespace

void AddWebDialogScenes(SceneList& scenes) {
    scenes.Add("web_dialog", "loading", [] { return MakeWebDialog(L"https://svc.invalid/login"); });
    scenes.Add("web_dialog", "loaded", [] { return MakeLoadedWebDialog(); });
    // No page address: the error view.
    scenes.Add("web_dialog", "error", [] { return MakeWebDialog(L""); });
}

}  // namespace uigallery
