// The web dialog while its page loads, and after it failed to load. Its web
// view runs on the fake engine here: the page never arrives.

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

std::unique_ptr<kit::SHostWnd> MakeWebDialog(const std::wstring& loginUrl) {
    static webengine::FakeWebEngine engine;
    webengine::SetWebEngine(&engine);
    kit::RegisterWebControls(*kit::SApplication::getSingletonPtr());
    auto dlg = std::make_unique<kit::SDlgWke>(std::make_unique<GalleryServices>(loginUrl));
    dlg->SetMode(kit::WkeDlgMode_Login);
    if (!dlg->CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0))
        return nullptr;
    kit::SendMessage(dlg->GetHwnd(), kit::WM_INITDIALOG, 0, 0);
    return dlg;
}

}  // namespace

void AddWebDialogScenes(SceneList& scenes) {
    scenes.Add("web_dialog", "loading", [] { return MakeWebDialog(L"https://svc.invalid/login"); });
    // No page address: the error view.
    scenes.Add("web_dialog", "error", [] { return MakeWebDialog(L""); });
}

}  // namespace uigallery
