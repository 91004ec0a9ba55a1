// The combo box's drop-down as a real pop-up window on the offscreen Qt
// platform: it opens below the combo without taking activation from the
// window that has the keyboard, a pick in it selects, and a click on the
// owner's window outside it closes it (through the running loop's filter).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <fstream>
#include <memory>
#include <string>

#include "kit/app/application.h"
#include "kit/combo/scombo_box.h"
#include "kit/ctrl/plain_look.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/shost_wnd.h"
#include "kit/qt/host_widget.h"
#include "kit/qt/qt_backend.h"
#include "kit/registry/register_combo.h"
#include "kit/skin/skin_pool.h"
#include "platform/utf.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/support/test_media.h"

// Declares the embedded resource set that the fixture hands to SApplication as its built-in
// resources.
KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace kittest::qt {
namespace {

using namespace kit;

// One combo 150 wide with three rows of 22, so the open pop-up is expected to be 3 * 22 = 66 high;
// curSel 0 makes the first row the selected one.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Combo" width="300" height="200">
  <root colorBkgnd="#FFFFFF">
    <combobox name="cb" pos="20,20" size="150,26" curSel="0">
      <liststyle itemHeight="22"/>
      <items><item text="Alpha"/><item text="Beta"/><item text="Gamma"/></items>
    </combobox>
  </root>
</SOUI>
)";

// The skin pool manager and font cache are shared across tests, so both are reset before the
// application is made and again afterwards. The destructor first handles pending Qt events so that
// nothing queued runs after the reset.
class KitComboQt : public ::testing::Test {
protected:
    KitComboQt() {
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
        app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                             &KitHostTestResources(), L"KitComboTest");
        RegisterComboControls(*app);
        std::ofstream(files.File("combo.xml")) << kLayout;
        std::ofstream(files.File("uires.idx")) << "<resource><LAYOUT><file name=\"XML_COMBO\" "
                                                  "path=\"combo.xml\"/></LAYOUT></resource>";
        provider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        provider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app->AddResProvider(provider, nullptr);
    }
    ~KitComboQt() override {
        ProcessPending();
        SSkinPoolMgr::Instance().Reset();
        ClearFontCache();
    }

    fhtest::TempDir files;
    std::unique_ptr<SApplication> app;
    SAutoRefPtr<IResProvider> provider;
};

TEST_F(KitComboQt, DropDownIsAPopupThatLeavesActivationAndClosesOnAClickOutside) {
    SHostWnd host(L"LAYOUT:XML_COMBO");
    ASSERT_NE(host.CreateEx(nullptr, WS_POPUP, 0, 100, 100, 0, 0), nullptr);
    host.ShowWindow(SW_SHOW);
    host.SetForegroundWindow();
    // On the offscreen platform activation arrives through the event queue, so the test waits for
    // a focus window before taking it as the one that must keep activation.
    ASSERT_TRUE(ProcessUntil([&] { return QGuiApplication::focusWindow() != nullptr; }));
    QWindow* const active = QGuiApplication::focusWindow();
    ASSERT_EQ(active, HostWidget(host.GetHwnd())->windowHandle());
    auto* cb = host.FindChildByName2<SComboBox>(L"cb");
    ASSERT_NE(cb, nullptr);
    const CRect combo = cb->GetWindowRect();

    bool opened = false;
    bool picked = false;
    bool closedOutside = false;
    // The first function runs the application's loop, and the second drives the script inside it.
    // The script ends the loop with Quit, whose code becomes outcome.result.
    const ModalOutcome outcome = RunModal(
        [&] { return app->GetMsgLoop()->Run(); },
        [&] {
            // Open, pick the third row.
            Click(host.GetHwnd(), combo.CenterPoint());
            SDropDownWnd* dd = cb->GetDropDownWnd();
            // Without a drop-down there is nothing more to check; Quit(1) ends the loop so that
            // the result check fails.
            if (!dd) {
                app->GetMsgLoop()->Quit(1);
                return;
            }
            QWidget* popup = HostWidget(dd->GetHwnd());
            opened = popup && popup->isVisible();
            EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
            EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
            // The host sits at (100, 100) on the screen and the combo's rectangle is in host
            // coordinates. The pop-up therefore starts at the combo's left and bottom shifted by
            // 100, as wide as the combo and three rows high.
            EXPECT_EQ(popup->geometry(),
                      QRect(100 + combo.left, 100 + combo.bottom, combo.Width(), 3 * 22));
            ProcessPending();
            EXPECT_EQ(QGuiApplication::focusWindow(), active) << "the owner keeps activation";
            // The flat look: the selected first row in the accent colour,
            // a thin grey frame round the pop-up.
            const QImage pixels = RenderHost(dd->GetHwnd());
            // y = 11 is the middle of row 0, the selected row; y = 33 falls inside row 1; x = 0
            // lies on the frame.
            EXPECT_EQ(PixelAt(pixels, combo.Width() - 10, 11), plain::kAccent);
            EXPECT_EQ(PixelAt(pixels, combo.Width() - 10, 22 + 11), RGBOPAQUE(0xFF, 0xFF, 0xFF));
            EXPECT_EQ(PixelAt(pixels, 0, 30), RGBOPAQUE(0xA0, 0xA0, 0xA0));
            // The centre of row 2 is 2 * 22 + 11 = 55.
            Click(dd->GetHwnd(), CPoint(20, 2 * 22 + 11));
            ProcessPending();
            picked = cb->GetDropDownWnd() == nullptr && cb->GetCurSel() == 2;

            // Open again, click the owner outside the combo.
            Click(host.GetHwnd(), combo.CenterPoint());
            dd = cb->GetDropDownWnd();
            EXPECT_NE(dd, nullptr);
            const HWND ddHwnd = dd ? dd->GetHwnd() : nullptr;
            // (250, 180) is inside the 300 by 200 host but outside the combo at (20, 20)-(170,
            // 46).
            Click(host.GetHwnd(), CPoint(250, 180));
            ProcessPending();
            closedOutside = cb->GetDropDownWnd() == nullptr && !IsWindow(ddHwnd);
            EXPECT_EQ(QGuiApplication::focusWindow(), active);
            app->GetMsgLoop()->Quit(0);
        });
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(picked);
    EXPECT_TRUE(closedOutside);
    EXPECT_EQ(cb->GetCurSel(), 2) << "the outside click changed nothing";
    host.DestroyWindow();
}

}  // namespace
}  // namespace kittest::qt
