/*
 * Gives each dialog test a fresh environment. Before the test it resets the skin and style pools
 * and the font cache, sets the default unit to dp, and creates an application on a fake render
 * factory with the program's and the test's resource providers. It also installs one 1920x1080
 * screen at 96 dpi with a 40-pixel-shorter work area, the fake host backend and a tooltip factory.
 * The destructor unregisters all windows from the dialog registry, restores the saved backend,
 * screen service and unit, and resets the pools and font cache again.
 */
#include "tests/uiext/dialog/dlg_fixture.h"

#include "kit/app/style_pool_mgr.h"
#include "kit/app/tooltip.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/gfx_res.h"
#include "kit/gfx/recording_render.h"
#include "kit/msg/native_window.h"
#include "kit/skin/skin_pool.h"
#include "uiext/dialog/mgr_dlg_recall.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);
KIT_DECLARE_EMBEDDED_FILES(UiextDlgTestResources);

namespace dlgtest {

// An empty workArea means the whole screen rectangle is used as the work area.
kit::ScreenInfo Screen(const kit::CRect& rect, int dpi, kit::CRect workArea) {
    kit::ScreenInfo screen;
    screen.rect = rect;
    screen.workArea = workArea.IsRectEmpty() ? rect : workArea;
    screen.dpi = dpi;
    return screen;
}

DlgFixture::DlgFixture() : m_previousUnit(kit::SLayoutSize::GetDefaultUnit()) {
    kit::SSkinPoolMgr::Instance().Reset();
    kit::SStylePoolMgr::Instance().Reset();
    kit::ClearFontCache();
    kit::SLayoutSize::SetDefaultUnit(kit::LayoutUnit::dp);
    factory = kit::SAutoRefPtr<kit::SFakeRenderFactory>::Adopt(new kit::SFakeRenderFactory());
    app = std::make_unique<kit::SApplication>(factory.get(), &FhResources(),
                                              L"MainClsFHVIDEOCOMPRESSOR");
    m_programResources = kit::CreateResProvider(kit::RES_PE);
    m_programResources->Init(reinterpret_cast<kit::WPARAM>(&FhResources()), 0);
    app->AddResProvider(m_programResources, nullptr);
    m_testResources = kit::CreateResProvider(kit::RES_PE);
    m_testResources->Init(reinterpret_cast<kit::WPARAM>(&UiextDlgTestResources()), 0);
    app->AddResProvider(m_testResources, L"UIDEF:XML_INIT");

    SetScreens({Screen(kit::CRect(0, 0, 1920, 1080), 96, kit::CRect(0, 0, 1920, 1040))});
    // SetHostBackend returns the backend it replaces; the destructor puts that one back.
    m_previousBackend = kit::SetHostBackend(&backend);
    tooltips = kit::SAutoRefPtr<kit::ToolTipFactory>::Adopt(new kit::ToolTipFactory());
    kit::SetToolTipFactory(tooltips.get());
}

DlgFixture::~DlgFixture() {
    // The registry outlives every test: leave it as it was found.
    kit::CMgrDlgRecall& registry = kit::CMgrDlgRecall::Instance();
    // The loop works on a copy because RemoveWindow changes the registry's list.
    const std::vector<kit::HWND> windows = registry.GetWindows();
    for (const kit::HWND window : windows) registry.RemoveWindow(window);
    kit::SetToolTipFactory(nullptr);
    kit::SetScreenService(m_previousScreens);
    kit::SetHostBackend(m_previousBackend);
    kit::SLayoutSize::SetDefaultUnit(m_previousUnit);
    kit::SSkinPoolMgr::Instance().Reset();
    kit::SStylePoolMgr::Instance().Reset();
    kit::ClearFontCache();
}

void DlgFixture::SetScreens(std::vector<kit::ScreenInfo> list) {
    // The first screen is marked primary.
    if (!list.empty()) list.front().primary = true;
    auto next = std::make_unique<kit::SFakeScreens>(std::move(list));
    kit::IScreenService* previous = kit::SetScreenService(next.get());
    // Only the first call saves the previous service; on later calls the previous service is this
    // fixture's own screens.
    if (!screens) m_previousScreens = previous;
    // The old screens object is destroyed only after the service has been switched to next, so the
    // service never points at a freed object.
    screens = std::move(next);
}

}  // namespace dlgtest
