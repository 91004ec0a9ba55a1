// A menu over the Qt backend on the offscreen platform: the pop-up shows
// without taking the activation from its owner, keys still reach the menu,
// and the highlighted row is painted in the default look at each scale.

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/host_backend.h"
#include "kit/host/shost_wnd.h"
#include "kit/menu/smenu_ex.h"
#include "kit/menu/smenu_ex_popup.h"
#include "kit/qt/host_widget.h"
#include "kit/registry/register_menu.h"
#include "kit/res/embedded_files.h"
#include "kit/skin/skin_pool.h"
#include "tests/kit/qt/host_fixture.h"

// Declares the two embedded file sets: the host's, which is also handed to the application, and
// the menu's.
KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);
KIT_DECLARE_EMBEDDED_FILES(KitMenuTestResources);

namespace kittest::qt {
namespace {

using namespace kit;

// The parameter is the scale in percent, passed to TrackPopupMenu.
class QtMenu : public HostFixture, public ::testing::WithParamInterface<int> {
protected:
    // The default unit is switched to dp so that sizes follow the scale, and it is restored
    // afterwards. The skin pool and font cache are reset so that nothing carries over from another
    // scale. Controls and providers are registered only after the application exists.
    QtMenu() : m_previousUnit(SLayoutSize::GetDefaultUnit()) {
        SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                             &KitHostTestResources(), L"KitMenuTest");
        RegisterMenuControls(*app);
        hostProvider = CreateResProvider(RES_PE);
        hostProvider->Init(reinterpret_cast<WPARAM>(&KitHostTestResources()), 0);
        app->AddResProvider(hostProvider, L"UIDEF:XML_INIT");
        menuProvider = CreateResProvider(RES_PE);
        menuProvider->Init(reinterpret_cast<WPARAM>(&KitMenuTestResources()), 0);
        app->AddResProvider(menuProvider, nullptr);
    }
    // The owner window goes first, and pending events are processed before the application is
    // destroyed; the shared caches and the unit are reset last.
    ~QtMenu() override {
        owner.reset();
        ProcessPending();
        app.reset();
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        SLayoutSize::SetDefaultUnit(m_previousUnit);
    }

    std::unique_ptr<SApplication> app;
    SAutoRefPtr<IResProvider> hostProvider;
    SAutoRefPtr<IResProvider> menuProvider;
    // Because it has a default member initializer, this object is built before the constructor
    // body runs, so before app exists. The window itself is only created by CreateEx in the test.
    std::unique_ptr<SHostWnd> owner = std::make_unique<SHostWnd>(L"LAYOUT:XML_HOST");

private:
    LayoutUnit m_previousUnit;
};

TEST_P(QtMenu, PopupLeavesTheActivationAndPaintsTheHighlight) {
    const int scale = GetParam();
    ASSERT_NE(owner->CreateEx(nullptr, WS_POPUP, 0, 40, 40, 0, 0), nullptr);
    owner->ShowWindow(SW_SHOW);
    // The owner is made active and the test waits for it, so the later check that activation
    // stayed with the owner is meaningful.
    owner->SetForegroundWindow();
    ASSERT_TRUE(
        ProcessUntil([&] { return GetHostBackend()->GetActiveWindow() == owner->GetHwnd(); }));

    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu_test"));
    HWND popup = nullptr;
    HWND activeWhileOpen = nullptr;
    bool popupActive = true;
    QImage image;
    CRect row;
    CRect other;
    // The first callable blocks in TrackPopupMenu with TPM_RETURNCMD, so its result is the chosen
    // command. The second drives the open menu, and the outcome reports whether it ran, whether it
    // timed out, and what value came back.
    const ModalOutcome outcome = RunModal(
        [&] {
            return static_cast<int>(
                menu.TrackPopupMenu(TPM_RETURNCMD, 60, 60, owner->GetHwnd(), scale));
        },
        [&] {
            ASSERT_EQ(GetOpenMenuWindows().size(), 1u);
            popup = GetOpenMenuWindows()[0];
            SMenuExView* view = GetMenuView(popup);
            ASSERT_NE(view, nullptr);
            row = view->GetItemRect(1);
            other = view->GetItemRect(0);
            MouseMove(popup, row.CenterPoint());
            ASSERT_TRUE(ProcessUntil([&] { return view->GetHighlight() == 1; }));
            // Activation and the image are captured while the pop-up is open, since the keys below
            // close it.
            activeWhileOpen = GetHostBackend()->GetActiveWindow();
            popupActive = HostWidget(popup)->isActiveWindow();
            image = RenderHost(popup);
            // The owner has the keyboard; the menu takes its keys.
            KeyClick(owner->GetHwnd(), Qt::Key_Down);
            KeyClick(owner->GetHwnd(), Qt::Key_Return);
        });
    ASSERT_TRUE(outcome.scriptRan);
    EXPECT_FALSE(outcome.timedOut);
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_EQ(*outcome.result, 4);  // Down from row 1 skips the separator
    EXPECT_EQ(activeWhileOpen, owner->GetHwnd());
    EXPECT_FALSE(popupActive);
    EXPECT_TRUE(GetOpenMenuWindows().empty());

    ASSERT_FALSE(image.isNull());
    // Integer division makes s equal 1 at 125 and 150 %, so the offsets there stay at 3 and 30 px.
    const int s = scale / 100;
    const int y = row.CenterPoint().y;
    // The highlighted row, left of its text; the row above it is plain.
    EXPECT_EQ(PixelAt(image, row.left + 3 * s, y), RGBOPAQUE(0xDD, 0xE8, 0xF6));
    EXPECT_EQ(PixelAt(image, other.left + 3 * s, other.CenterPoint().y),
              RGBOPAQUE(0xFF, 0xFF, 0xFF));
    // A rounded panel: transparent outside the corner, a 1-pixel border.
    EXPECT_EQ(GetAValue(PixelAt(image, 0, 0)), 0);
    EXPECT_EQ(PixelAt(image, image.width() / 2, 0), RGBOPAQUE(0xC8, 0xC8, 0xC8));
    EXPECT_EQ(PixelAt(image, image.width() / 2, 1), RGBOPAQUE(0xFF, 0xFF, 0xFF));
    // The text is drawn in the row.
    bool inked = false;
    // Scans right from 30 * s for a pixel whose red and green are both below 0x80, meaning dark
    // ink against the light highlight.
    for (int x = row.left + 30 * s; x < row.right && !inked; ++x) {
        const COLORREF c = PixelAt(image, x, y);
        inked = GetRValue(c) < 0x80 && GetGValue(c) < 0x80;
    }
    EXPECT_TRUE(inked);
}

// Names each instance after its scale, for example At125.
INSTANTIATE_TEST_SUITE_P(Scales, QtMenu, ::testing::Values(100, 125, 150, 200),
                         [](const ::testing::TestParamInfo<int>& scale) {
                             return "At" + std::to_string(scale.param);
                         });

}  // namespace
}  // namespace kittest::qt
