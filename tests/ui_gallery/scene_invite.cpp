// The invitation window: a short product name as laid out, and a long one
// that widens the window to the left.

#include "kit/host/shost_wnd.h"
#include "mainui/invite/dlg_invite_comment.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

namespace {

std::unique_ptr<kit::SHostWnd> OpenInvite(const std::wstring& name) {
    auto dlg = std::make_unique<SDlgVoRaInviteComment>();
    dlg->SetTexts(L"", name);
    if (!dlg->CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0))
        return nullptr;
    dlg->SendMessage(kit::WM_INITDIALOG, reinterpret_cast<kit::WPARAM>(dlg->GetHwnd()));
    return dlg;
}

}  // namespace

void AddInviteScenes(SceneList& scenes) {
    scenes.Add("invite", "short-name", [] { return OpenInvite(L"Fernhollow"); });
    scenes.Add("invite", "long-name",
               [] { return OpenInvite(L"Fernhollow Video Compressor Professional Edition"); });
}

}  // namespace uigallery
