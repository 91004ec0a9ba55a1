// The multi-selection list view in a real window on the offscreen platform:
// the selection box and the drop line in pixels at 100 % and 200 %, and a
// box selection that scrolls the list on the host's own timers while the
// pointer rests below the rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/list/list_qt_fixture.h"
#include "tests/uiext/list/mclist_gallery.h"
#include "uiext/header/sheader_ctrl_ex.h"
#include "uiext/list/smc_list_view_ex.h"

namespace {

using namespace kit;
using mclisttest::McListState;

constexpr COLORREF kBox = RGBOPAQUE(0x33, 0x66, 0xFF);
constexpr COLORREF kWhite = RGBOPAQUE(0xFF, 0xFF, 0xFF);

class McListQt : public kittest::qt::ListHostQt {
protected:
    McListQt() : ListHostQt(L"UiextListTest") {
        app->RegisterWindowClass<SMCListViewEx>();
        app->RegisterWindowClass<SHeaderCtrlEx>();
    }

    // A shown 300 x 240 host (at 100 %) with the list at its top.
    void Open(int scale) {
        CreateHost(300, 240, scale);
        host->GetRoot()->SetAttribute(L"colorBkgnd", L"#FFFFFF", FALSE);
        lv = mclisttest::CreateSampleMcList(host->GetRoot());
        ASSERT_NE(lv, nullptr);
        ShowHost();
        kittest::qt::ProcessPending();
    }

    SMCListViewEx* lv = nullptr;
};

class McListQtScale : public McListQt, public ::testing::WithParamInterface<int> {};

TEST_P(McListQtScale, BoxAndDropLineInPixels) {
    const int scale = GetParam();
    Open(scale);
    mclisttest::ShowMcListState(lv, McListState::Box);
    QImage image = kittest::qt::RenderHost(host->GetHwnd());
    const CRect box = lv->GetBoxRect();
    ASSERT_FALSE(box.IsRectEmpty());
    const int midY = (box.top + box.bottom) / 2;
    const int midX = (box.left + box.right) / 2;
    struct Probe {
        const char* what;
        int x, y;
        bool box;  // the box's own colour, else not
    };
    const Probe kBoxProbes[] = {
        {"left edge", box.left, midY, true},
        {"right edge", box.right - 1, midY, true},
        {"top edge", midX, box.top, true},
        {"bottom edge", midX, box.bottom - 1, true},
        {"left of the box", box.left - 2, midY, false},
        {"below the box", midX, box.bottom + 2, false},
    };
    for (const Probe& p : kBoxProbes) {
        EXPECT_EQ(kittest::qt::PixelAt(image, p.x, p.y) == kBox, p.box)
            << p.what << " at " << scale;
    }
    // The inside is tinted: neither white nor the full colour.
    const COLORREF inside = kittest::qt::PixelAt(image, midX, midY + 3);
    EXPECT_NE(inside, kBox);
    EXPECT_NE(inside, kWhite);
    EXPECT_LT(GetBValue(inside) - GetRValue(inside), 0xFF - 0x33);

    lv->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(box.right, box.bottom));
    mclisttest::ShowMcListState(lv, McListState::Drag);
    ASSERT_TRUE(lv->IsDragging());
    image = kittest::qt::RenderHost(host->GetHwnd());
    // Above the middle of row 5: the line lies along the row's top.
    const CRect row5 = lv->GetItemPanel(5)->GetWindowRect();
    EXPECT_EQ(kittest::qt::PixelAt(image, 100 * scale / 100, row5.top), RGBOPAQUE(0, 0, 0));
    EXPECT_EQ(kittest::qt::PixelAt(image, 100 * scale / 100, row5.top + 1), RGBOPAQUE(0, 0, 0));
    EXPECT_EQ(kittest::qt::PixelAt(image, 100 * scale / 100, row5.top + 2 * scale / 100 + 1),
              kWhite);
}

INSTANTIATE_TEST_SUITE_P(Scales, McListQtScale, ::testing::Values(100, 200));

TEST_F(McListQt, BoxSelectionScrollsOnTheHostsTimers) {
    Open(100);
    mclisttest::SampleMcAdapter* adapter = mclisttest::ShowMcListState(lv, McListState::Rows, 60);
    const HWND hwnd = host->GetHwnd();
    const CPoint start = mclisttest::RowPoint(lv, 2);
    kittest::qt::MouseMove(hwnd, start);
    kittest::qt::MousePress(hwnd, start);
    // Below the list, inside the window: the rows scroll up under the
    // resting pointer and the box takes them in.
    kittest::qt::MouseMove(hwnd, CPoint(40, 220));
    ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return lv->GetScrollPos(TRUE) >= 3 * 22; }));
    kittest::qt::MouseRelease(hwnd, CPoint(40, 220));
    ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return !lv->IsBoxSelecting(); }));
    EXPECT_FALSE(lv->IsAutoScrolling());
    const int scroll = lv->GetScrollPos(TRUE);
    const std::vector<int>& selection = adapter->GetSelection();
    ASSERT_FALSE(selection.empty());
    EXPECT_EQ(selection.front(), 2);
    EXPECT_GE(selection.back(), 2 + scroll / 22);
    EXPECT_NE(lv->GetItemPanel(selection.back()), nullptr) << "the box ends at a visible row";
    // Nothing scrolls once the button is up.
    kittest::qt::ProcessPending();
    EXPECT_EQ(lv->GetScrollPos(TRUE), scroll);
}

}  // namespace
