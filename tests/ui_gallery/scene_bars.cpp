// The main window's caption and bottom bars: logged out with no update, the
// update button shown, the account service off, and the caption's menu.

#include "app/uidefs/ui_tables.h"
#include "kit/app/application.h"
#include "kit/menu/register_menu.h"
#include "mainui/bars/part_bottom.h"
#include "mainui/bars/part_caption.h"
#include "tests/ui_gallery/scene.h"
#include "uiext/dialog/dlg_base_wnd.h"
#include "uiext/image/simage_wnd_ex.h"
#include "uiext/part/register_part.h"

namespace uigallery {

namespace {

// The bars with their handlers, which live as long as the window.
class BarsWindow : public kit::SDlgBaseWnd {
public:
    BarsWindow() : kit::SDlgBaseWnd(L"LAYOUT:XML_GALLERY_BARS") {}
    ~BarsWindow() override {
        if (IsWindow()) DestroyWindow();
    }

    bool Attach(const mainui::CaptionValues& captionValues,
                const mainui::BottomValues& bottomValues) {
        auto* captionPart = FindChildByName2<kit::SCtrlPart>(L"part_caption");
        auto* bottomPart = FindChildByName2<kit::SCtrlPart>(L"part_bottom");
        if (!captionPart || !bottomPart) return false;
        AddPart(captionPart);
        AddPart(bottomPart);
        m_caption = std::make_unique<mainui::SPartCaptionOvs>(this, captionPart);
        m_bottom = std::make_unique<mainui::SPartBottomOvs>(this, bottomPart);
        captionPart->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_caption_ovs, kit::FALSE);
        bottomPart->SetAttribute(L"src", UiRes().LAYOUTGLOBAL.part_main_bottom_ovs, kit::FALSE);
        m_caption->SetMenuResource(UiRes().SMENUEX.menu_caption_ovs);
        m_caption->SetValues(captionValues);
        m_bottom->SetValues(bottomValues);
        captionPart->SetPartHandler(m_caption.get());
        bottomPart->SetPartHandler(m_bottom.get());
        return true;
    }

private:
    std::unique_ptr<mainui::SPartCaptionOvs> m_caption;
    std::unique_ptr<mainui::SPartBottomOvs> m_bottom;
};

std::unique_ptr<kit::SHostWnd> MakeBars(bool accountEnabled, const wchar_t* latestVersion,
                                        bool menu) {
    if (kit::SApplication* app = kit::SApplication::getSingletonPtr()) {
        kit::RegisterPartControls(*app);
        kit::RegisterMenuControls(*app);
        app->RegisterWindowClass<kit::SImageWndEx>();
    }
    auto host = std::make_unique<BarsWindow>();
    if (!host->CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0))
        return nullptr;
    mainui::CaptionValues caption;
    caption.accountEnabled = accountEnabled;
    mainui::BottomValues bottom;
    bottom.latestVersionCode = latestVersion;
    if (!host->Attach(caption, bottom)) return nullptr;
    if (kit::SWindow* preview = host->FindChildByName(L"menu_preview")) {
        preview->SetVisible(menu ? kit::TRUE : kit::FALSE, kit::TRUE);
    }
    return host;
}

}  // namespace

void AddBarScenes(SceneList& scenes) {
    scenes.Add("bars", "logged_out", [] { return MakeBars(true, L"", false); });
    scenes.Add("bars", "update", [] { return MakeBars(true, L"268", false); });
    scenes.Add("bars", "account_off", [] { return MakeBars(false, L"267", false); });
    scenes.Add("bars", "menu", [] { return MakeBars(false, L"", true); });
}

}  // namespace uigallery
