/*
 * Builds the application over the program's embedded resources for each settings test and tears it
 * down again, and lets tests click named controls and read and answer the tip dialog that an
 * action opens. The constructor sets the layout unit to dp and clears the skin pool, style pool
 * and font cache before the application exists. The destructor clears them again and restores the
 * saved unit, so one test's state does not reach the next.
 */
#include "tests/mainui/settings/settings_fixture.h"

#include "kit/app/style_pool_mgr.h"
#include "kit/gfx/gfx_res.h"
#include "kit/qt/qt_backend.h"
#include "kit/skin/skin_pool.h"
#include "mainui/uidefs/ui_tables.h"
#include "platform/utf.h"
#include "uiext/combo/register_combo_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"
#include "uiext/tip/dlg_tip_china.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace settingstest {

using namespace kit;
using namespace kittest::qt;

SettingsDialogs::SettingsDialogs() : m_previousUnit(SLayoutSize::GetDefaultUnit()) {
    SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
    SSkinPoolMgr::Instance().Reset();
    SStylePoolMgr::Instance().Reset();
    ClearFontCache();
    UseDpi(96);
    app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                         &FhResources(), L"MainClsFHVIDEOCOMPRESSOR");
    RegisterComboExControls(*app);
    m_provider = CreateResProvider(RES_PE);
    // The provider is initialised with the application's instance, so the application must exist
    // first; the named ids are loaded before the provider is added with its init resource.
    m_provider->Init(reinterpret_cast<WPARAM>(app->GetInstance()), 0);
    app->InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), TRUE);
    app->AddResProvider(m_provider, UiRes().UIDEF.XML_INIT);
    m_translation = std::make_unique<ProgramTranslation>(&FhResources());
    LoadGlobalUiDefs(m_defs, app->GetInstance(), L"default");
}

SettingsDialogs::~SettingsDialogs() {
    // Pending events are handled while the definitions and the application still exist; after that
    // everything is released in the reverse of the order it was made.
    ProcessPending();
    UnloadGlobalUiDefs(m_defs);
    m_translation.reset();
    app.reset();
    screens.reset();
    SSkinPoolMgr::Instance().Reset();
    SStylePoolMgr::Instance().Reset();
    ClearFontCache();
    SLayoutSize::SetDefaultUnit(m_previousUnit);
}

void SettingsDialogs::UseDpi(int dpi) {
    screens.reset();
    screens = std::make_unique<FixedScreens>(std::vector<ScreenInfo>{
        ScreenInfo{L"screen", CRect(0, 0, 1920, 1080), CRect(0, 0, 1920, 1040), dpi, true}});
}

CPoint CentreOf(const SHostWnd& host, const wchar_t* name) {
    // Both pages of a tab may hold the name; the one shown counts.
    std::vector<const SWindow*> pending{host.GetRoot()};
    // A stack walk: a hidden window is skipped together with its whole subtree, and the first
    // visible match wins; with no match the test fails and (-1, -1) comes back.
    while (!pending.empty()) {
        const SWindow* w = pending.back();
        pending.pop_back();
        if (!w->IsVisible(TRUE)) continue;
        if (w->GetName() == name) return w->GetWindowRect().CenterPoint();
        for (const SWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling())
            pending.push_back(c);
    }
    ADD_FAILURE() << "no visible control named " << platform::WideToUtf8(name);
    return CPoint(-1, -1);
}

void ClickOn(const SHostWnd& host, const wchar_t* name) {
    Click(host.GetHwnd(), CentreOf(host, name));
}

TipSeen AnswerTip(const std::function<void()>& act) {
    TipSeen seen;
    RunModal(
        [&] {
            act();
            return 0;
        },
        [&] {
            auto* tip = dynamic_cast<SDlgTipChina*>(
                SHostWnd::FromHwnd(CMgrDlgRecall::Instance().GetOwnerWindow()));
            // If the owner window is no tip dialog, seen.shown stays false and nothing is clicked.
            if (!tip) return;
            seen.shown = true;
            if (const SWindow* title = tip->FindChildByName(L"title_name")) {
                seen.title = title->GetWindowText();
            }
            if (const SWindow* lines = tip->FindChildByName(L"wnd_tip")) {
                for (const SWindow* l = lines->GetFirstChild(); l; l = l->GetNextSibling()) {
                    seen.lines.push_back(l->GetWindowText());
                }
            }
            if (const SWindow* ok = tip->FindChildByName(L"btn_ok"))
                seen.okText = ok->GetWindowText();
            ClickOn(*tip, L"btn_ok");
        });
    return seen;
}

}  // namespace settingstest
