// The extended combo box's drop-down as a real pop-up on the offscreen Qt
// platform (one 800 x 800 screen): opened by a click near the screen's
// bottom-right corner, wider than the combo, it opens upward and is shifted
// left so that it stays on the screen; a pick closes it and selects.

#include <gtest/gtest.h>

#include <QWidget>
#include <fstream>
#include <memory>
#include <string>

#include "kit/app/application.h"
#include "kit/gfx/gfx_res.h"
#include "kit/host/shost_wnd.h"
#include "kit/qt/host_widget.h"
#include "kit/qt/qt_backend.h"
#include "kit/skin/skin_pool.h"
#include "platform/utf.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/support/test_media.h"
#include "uiext/combo/register_combo_ex.h"
#include "uiext/combo/scombobox_ex.h"

KIT_DECLARE_EMBEDDED_FILES(KitHostTestResources);

namespace {

using namespace kit;
using namespace kittest::qt;

constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="ComboEx" width="100" height="40">
  <root colorBkgnd="#FFFFFF">
    <comboboxEx name="cb" pos="10,10" size="80,24" curSel="0" dropDwonMinWidth="200">
      <listStyle itemHeight="22"/>
      <items><item text="mp4"/><item text="mkv"/><item text="mov"/><item text="Same as source"/></items>
    </comboboxEx>
  </root>
</SOUI>
)";

TEST(UiextComboQt, DropDownNearTheCornerStaysOnTheScreen) {
    SSkinPoolMgr::Instance().Reset();
    ClearFontCache();
    {
        SApplication app(kit::qt::QtBackend::Current()->RenderFactory(), &KitHostTestResources(),
                         L"UiextComboQt");
        RegisterComboExControls(app);
        fhtest::TempDir files;
        std::ofstream(files.File("combo.xml")) << kLayout;
        std::ofstream(files.File("uires.idx")) << "<resource><LAYOUT><file name=\"XML_COMBO\" "
                                                  "path=\"combo.xml\"/></LAYOUT></resource>";
        SAutoRefPtr<IResProvider> provider = CreateResProvider(RES_FILE);
        const std::wstring folder = platform::Utf8ToWide(files.path().string());
        provider->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0);
        app.AddResProvider(provider, nullptr);

        SHostWnd host(L"LAYOUT:XML_COMBO");
        ASSERT_NE(host.CreateEx(nullptr, WS_POPUP, 0, 700, 760, 0, 0), nullptr);
        host.ShowWindow(SW_SHOW);
        auto* cb = host.FindChildByName2<SComboBoxEx>(L"cb");
        ASSERT_NE(cb, nullptr);
        const CRect combo = cb->GetWindowRect();

        QRect popupRect;
        int picked = -1;
        const auto script = [&] {
            Click(host.GetHwnd(), combo.CenterPoint());
            SDropDownWnd* dd = cb->GetDropDownWnd();
            if (!dd) {
                app.GetMsgLoop()->Quit(1);
                return;
            }
            popupRect = HostWidget(dd->GetHwnd())->geometry();
            Click(dd->GetHwnd(), CPoint(100, 3 * 22 + 11));
            ProcessPending();
            picked = cb->GetDropDownWnd() ? -2 : cb->GetCurSel();
            app.GetMsgLoop()->Quit(0);
        };
        const ModalOutcome outcome = RunModal([&] { return app.GetMsgLoop()->Run(); }, script);
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.result, 0);
        // Below the combo (screen bottom 794) there is no room for 4 x 22:
        // it opens above (682..770); 200 wide from 710 would pass 800.
        EXPECT_EQ(popupRect, QRect(600, 760 + combo.top - 4 * 22, 200, 4 * 22));
        EXPECT_EQ(picked, 3);
        EXPECT_EQ(cb->GetWindowText(), L"Same as source");
        host.DestroyWindow();
        ProcessPending();
    }
    SSkinPoolMgr::Instance().Reset();
    ClearFontCache();
}

}  // namespace
