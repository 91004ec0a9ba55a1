// Tips of the main window's icon buttons as a pointer resting on them
// shows them, through the host's real hit test on the offscreen platform:
// the caption's window buttons, the settings gear, a row's start,
// settings and remove buttons and a failed row's error mark with its reason.

#include <memory>
#include <string>
#include <vector>

#include "kit/ctrl/stab_ctrl.h"
#include "kit/list/sitem_panel.h"
#include "mainui/main/main_bars.h"
#include "platform/utf.h"
#include "tests/mainui/main/main_window_fixture.h"
#include "uiext/list/smc_list_view_ex.h"
#include "uiext/tooltip/mgr_tooltip.h"
#include "uiext/tooltip/tooltip_cmn.h"

namespace mainuitest {
namespace {

using namespace kit;
using namespace kittest::qt;

// Installs a tooltip factory on the application for the whole test, so the window's icon buttons
// show their tips in a popup the test can read.
class MainTipsTest : public MainWindowFixture {
protected:
    MainTipsTest() { app->SetToolTipFactory(factory.get()); }
    // Clears the factory before the base fixture resets the application, while the factory member
    // is still alive.
    ~MainTipsTest() override { app->SetToolTipFactory(nullptr); }

    SAutoRefPtr<ToolTipFactory> factory = SAutoRefPtr<ToolTipFactory>::Adopt(new ToolTipFactory());
};

TEST_F(MainTipsTest, IconButtonsShowTheirTipsAndAFailedRowItsReason) {
    // Real window seams, except the list's analysis, which reads the fixture's fake media facts.
    MainWindowSeams seams = MakeMainWindowSeams({});
    seams.list = FakeMediaSeams().list;
    auto main = OpenMain({}, std::move(seams));
    FileAdapter* list = main->List();
    ASSERT_NE(list, nullptr);
    for (const char* name : {"a.mp4", "b.mp4"}) AddMedium(home.File(name));
    ListFiles(*main, {home.File("a.mp4"), home.File("b.mp4")});
    // Marking row 1 done and failed is what turns its status button into Restart and shows its
    // error mark.
    list->Row(1)->SetState(ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
    list->Row(1)->SetErrorText(L"Error Message: Insufficient disk space.");
    // The row panels are rebuilt from the new state before they are looked up below.
    list->NotifyChanged();
    ProcessPending();

    auto* manager = dynamic_cast<SMgrTooltip*>(main->GetToolTip());
    ASSERT_NE(manager, nullptr);
    STooltipCmn* popup = manager->GetCommonTip();
    ASSERT_NE(popup, nullptr);
    auto* view = main->FindChildByName2<SMCListViewEx>(L"lv_convert");
    ASSERT_NE(view, nullptr);
    // Gives null when the row has no panel, and the assert in the loop then catches it.
    const auto inRow = [&](int row, const wchar_t* name) -> SWindow* {
        SItemPanel* panel = view->GetItemPanel(row);
        return panel ? panel->FindChildByName(name) : nullptr;
    };
    struct Case {
        const char* what;
        SWindow* control;
        std::wstring tip;
    };
    const Case cases[] = {
        {"minimise", main->FindChildByName(L"btn_min"), L"Minimize"},
        {"close", main->FindChildByName(L"btn_close"), L"Close"},
        {"settings gear", InPage(*main, L"btn_allset"), L"Settings"},
        {"output folder", InPage(*main, L"btn_video_outputdir"), L"Output Folder"},
        {"row's start", inRow(0, L"btn_videostatus"), L"Start"},
        {"row's settings", inRow(0, L"btn_compressset"), L"Compression Settings"},
        {"row's removal", inRow(0, L"btn_lvremove"), L"Remove"},
        {"failed row's restart", inRow(1, L"btn_videostatus"), L"Restart"},
        {"failed row's reason", inRow(1, L"btn_errortip"),
         L"Error Message: Insufficient disk space."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.control, nullptr);
        ASSERT_TRUE(c.control->IsVisible(TRUE));
        // Parks the pointer off the window and waits for the popup to hide, so each tip below is
        // shown fresh and not left over from the previous control.
        MouseMove(main->GetHwnd(), CPoint(-50, -50));
        ProcessUntil([&] { return !popup->IsWindowVisible(); });
        // One move onto the small control, and the pointer rests there.
        MouseMove(main->GetHwnd(), c.control->GetWindowRect().CenterPoint());
        // Waits up to 2 s for the pointer's resting delay to bring up the popup.
        EXPECT_TRUE(ProcessUntil([&] { return popup->IsWindowVisible() != FALSE; }, 2000));
        EXPECT_EQ(popup->GetText(), c.tip);
    }
}

}  // namespace
}  // namespace mainuitest
