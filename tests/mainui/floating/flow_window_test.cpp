// The floating window as a real window: where it starts, how it docks when
// dragged to the desktop's edge and follows the pointer there, its menu's
// commands, and closing that only hides it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "kit/menu/smenu_ex_popup.h"
#include "mainui/floating/dlg_flow.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/mainui/settings/settings_fixture.h"

namespace {

using namespace kit;
using namespace kittest::qt;

// Stands in for the main window: counts the close requests it gets.
class MainStandIn : public SHostWnd {
public:
    MainStandIn() : SHostWnd(L"LAYOUT:XML_ALLSUCCESS") {}
    int closes = 0;

    // clang-format off
    BEGIN_MSG_MAP_EX(MainStandIn)
        MSG_WM_CLOSE(OnClose)
        CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()
    // clang-format on

private:
    void OnClose() { ++closes; }
};

class FlowWindow : public settingstest::SettingsDialogs {
protected:
    ~FlowWindow() override {
        if (SDlgFlow* flow = FindFlowDlg()) flow->DestroyWindow();
        ProcessPending();
    }

    SDlgFlow* Open(HWND main = nullptr) {
        SDlgFlow* flow = GetFlowDlg(main);
        EXPECT_NE(flow, nullptr);
        ProcessPending();
        return flow;
    }

    // The window's left edge once it has stopped sliding.
    int SettledLeft(SDlgFlow& flow, int expected) {
        ProcessUntil([&] { return flow.GetWindowRect().left == expected; }, 3000);
        return flow.GetWindowRect().left;
    }

    // Right-clicks the window and clicks item `index` of its menu.
    std::vector<int> ChooseFromMenu(SDlgFlow& flow, int index) {
        std::vector<int> ids;
        RunModal(
            [&] {
                Click(flow.GetHwnd(), CPoint(60, 40), Qt::RightButton);
                ProcessPending();
                return 0;
            },
            [&] {
                const std::vector<HWND> open = GetOpenMenuWindows();
                ASSERT_EQ(open.size(), 1u);
                SMenuExView* view = GetMenuView(open[0]);
                ASSERT_NE(view, nullptr);
                for (int i = 0; i < view->GetMenu()->GetMenuItemCount(); ++i)
                    ids.push_back(static_cast<int>(view->GetMenu()->GetMenuItemID(i)));
                Click(open[0], view->GetItemRect(index).CenterPoint());
            });
        ProcessPending();
        return ids;
    }
};

TEST_F(FlowWindow, StartsNearTheTopRightCornerAndStaysThere) {
    SDlgFlow* flow = Open();
    ASSERT_NE(flow, nullptr);
    EXPECT_TRUE(flow->IsWindowVisible());
    EXPECT_EQ(flow->GetWindowRect(), CRect(1732, 60, 1732 + 178, 60 + 80));
    EXPECT_EQ(GetFlowDlg(nullptr), flow) << "one window";
    // Not at an edge: the docking timer leaves it alone.
    EXPECT_FALSE(ProcessUntil([&] { return flow->GetWindowRect().left != 1732; }, 200));
}

TEST_F(FlowWindow, DockedAtAnEdgeItSlidesOutAndBackWithThePointer) {
    struct Case {
        const char* what;
        int dragBy;      // from the start at 1732
        int hiddenLeft;  // pointer away: 10 pixels still show
        int shownLeft;   // pointer over it: all of it on the desktop
    };
    const Case cases[] = {
        {"right edge", 1900 - 1732, 1910, 1920 - 178},
        {"left edge", 5 - 1732, 10 - 178, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDlgFlow* flow = Open();
        ASSERT_NE(flow, nullptr);
        // Dragged by its caption, as a person would.
        Drag(flow->GetHwnd(), CPoint(89, 40), CPoint(89 + c.dragBy, 40));
        ProcessPending();
        const int top = flow->GetWindowRect().top;

        // The pointer leaves (it moves on over another place of the screen).
        MouseMove(flow->GetHwnd(), CPoint(c.dragBy > 0 ? -600 : 800, 40));
        EXPECT_EQ(SettledLeft(*flow, c.hiddenLeft), c.hiddenLeft);
        EXPECT_EQ(flow->GetWindowRect().top, top) << "slides sideways only";

        // Back over the 10 pixels that show.
        const int showing = c.dragBy > 0 ? 3 : 178 - 3;
        MouseMove(flow->GetHwnd(), CPoint(showing, 40));
        EXPECT_EQ(SettledLeft(*flow, c.shownLeft), c.shownLeft);
        flow->DestroyWindow();
        ProcessPending();
    }
}

TEST_F(FlowWindow, AHeldButtonKeepsItWhereItIs) {
    SDlgFlow* flow = Open();
    ASSERT_NE(flow, nullptr);
    Drag(flow->GetHwnd(), CPoint(89, 40), CPoint(89 + 1900 - 1732, 40));
    MouseMove(flow->GetHwnd(), CPoint(-600, 40));
    ASSERT_EQ(SettledLeft(*flow, 1910), 1910);

    // Pressed on the 10 pixels that show: the user holds it there.
    MousePress(flow->GetHwnd(), CPoint(3, 40));
    EXPECT_FALSE(ProcessUntil([&] { return flow->GetWindowRect().left != 1910; }, 200));
    MouseRelease(flow->GetHwnd(), CPoint(3, 40));
    EXPECT_EQ(SettledLeft(*flow, 1742), 1742);
}

TEST_F(FlowWindow, TheMenuHidesRaisesOrClosesTheMainWindow) {
    MainStandIn main;
    ASSERT_TRUE(main.CreateEx(nullptr, WS_POPUP | WS_CLIPCHILDREN, 0, 100, 100, 0, 0));
    SDlgFlow* flow = Open(main.GetHwnd());
    ASSERT_NE(flow, nullptr);

    EXPECT_EQ(ChooseFromMenu(*flow, 0), (std::vector<int>{45, 46, 47}));
    EXPECT_FALSE(flow->IsWindowVisible());

    flow->Show(1);
    ASSERT_FALSE(main.IsWindowVisible());
    ChooseFromMenu(*flow, 1);
    EXPECT_TRUE(ProcessUntil([&] { return main.IsWindowVisible() == TRUE; }));

    ChooseFromMenu(*flow, 2);
    EXPECT_TRUE(ProcessUntil([&] { return main.closes == 1; }));
    EXPECT_TRUE(flow->IsWindowVisible());

    // Without a main window the commands do nothing.
    main.DestroyWindow();
    ChooseFromMenu(*flow, 0);
    EXPECT_TRUE(flow->IsWindowVisible());
}

TEST_F(FlowWindow, ClosingItOnlyHidesIt) {
    const std::function<void(SDlgFlow&)> closes[] = {
        [](SDlgFlow& flow) { flow.SendMessage(WM_SYSCOMMAND, SC_CLOSE); },
        [](SDlgFlow& flow) { flow.SendMessage(WM_CLOSE); },
        [](SDlgFlow& flow) { KeyClick(flow.GetHwnd(), Qt::Key_F4, Qt::AltModifier); },
    };
    for (const auto& close : closes) {
        SDlgFlow* flow = Open();
        ASSERT_NE(flow, nullptr);
        flow->Show(1);
        close(*flow);
        ProcessPending();
        EXPECT_TRUE(flow->IsWindow());
        EXPECT_FALSE(flow->IsWindowVisible());
        EXPECT_EQ(FindFlowDlg(), flow);
    }
}

}  // namespace
