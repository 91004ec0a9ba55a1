// The header and the list view in real windows on the offscreen platform:
// the flat look in pixels at 100 % and 200 % (header background and
// separators, the selected and the hovered row, dividers), a click that
// selects a row and the wheel scrolling the rows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/list/sheader_ctrl.h"
#include "kit/list/slist_view.h"
#include "kit/registry/register_controls.h"
#include "kit/registry/register_list.h"
#include "tests/kit/list/list_qt_fixture.h"

namespace {

using namespace kit;

// Flat-look colours that the probes compare against rendered pixels.
constexpr COLORREF kHeaderBack = RGBOPAQUE(0xF7, 0xF8, 0xFA);
constexpr COLORREF kHeaderLine = RGBOPAQUE(0xD9, 0xDD, 0xE3);
constexpr COLORREF kSelected = RGBOPAQUE(0xDC, 0xE8, 0xFD);
constexpr COLORREF kHover = RGBOPAQUE(0xF0, 0xF4, 0xFA);
constexpr COLORREF kDivider = RGBOPAQUE(0xC0, 0xC0, 0xC0);

// Two hundred rows. The template is applied only to a panel with no children yet, so recycled
// panels keep their children, and each bind sets the label to "Row n".
class RowsAdapter : public SAdapterBase {
public:
    int GetItemCount() override { return 200; }
    void BindItemView(int position, SWindow* pItem, SXmlNode xmlTemplate) override {
        if (pItem->GetChildrenCount() == 0) pItem->InitFromXml(xmlTemplate);
        pItem->FindChildByName(L"txt")->SetWindowText(L"Row " + std::to_wstring(position));
    }
};

// A 24-high header with items of 120 and 100, and the list below it at y 24 with 20-high rows and
// 1-pixel dividers.
constexpr const wchar_t* kLayout =
    L"<window pos='0,0,-0,-0' colorBkgnd='#FFFFFF'>"
    L"<header name='hd' pos='0,0' size='300,24'><items>"
    L"<item width='120'>Name</item><item width='100' sortFlag='2'>Size</item></items></header>"
    L"<listview name='lv' pos='0,24' size='300,176' dividerSize='1' dividerColor='#C0C0C0'>"
    L"<template itemHeight='20'><text name='txt' pos='4,0' size='60,20'/></template>"
    L"</listview></window>";

class ListQt : public kittest::qt::ListHostQt {
protected:
    ListQt() : ListHostQt(L"KitListTest") {
        RegisterBasicControls(*app);
        RegisterListControls(*app);
    }

    // A shown 300 x 200 host (at 100 %) with the header and the list.
    void Open(int scale) {
        CreateHost(300, 200, scale);
        ASSERT_NE(host->GetRoot()->CreateChildrenFromXml(kLayout), nullptr);
        ShowHost();
        lv = host->FindChildByName2<SListView>(L"lv");
        ASSERT_NE(lv, nullptr);
        // The adapter is set after the host has been shown and laid out.
        ASSERT_TRUE(lv->SetAdapter(SAutoRefPtr<RowsAdapter>::Adopt(new RowsAdapter())));
        // Runs queued work so the rows are built before the test looks at them.
        kittest::qt::ProcessPending();
    }

    SListView* lv = nullptr;
};

// Parameterised by the scale percentage.
class ListQtScale : public ListQt, public ::testing::WithParamInterface<int> {};

TEST_P(ListQtScale, FlatLookInPixels) {
    const int scale = GetParam();
    // Converts a 100 % coordinate to device pixels by integer scaling, e.g. px(24)=48 at 200. The
    // band is one row plus its divider: 21 at 100 and 42 at 200.
    auto px = [scale](int v) { return v * scale / 100; };
    Open(scale);
    const int rowTop = px(24);
    const int band = px(20) + px(1);
    lv->SetSel(1);
    // Hovers over the middle of row 3 and waits up to 3000 ms for its panel to report hover before
    // rendering.
    kittest::qt::MouseMove(host->GetHwnd(), CPoint(px(200), rowTop + 3 * band + px(10)));
    ASSERT_TRUE(kittest::qt::ProcessUntil(
        [&] { return lv->GetItemPanel(3) && (lv->GetItemPanel(3)->GetState() & WndState_Hover); },
        3000));
    const QImage image = kittest::qt::RenderHost(host->GetHwnd());
    struct Probe {
        const char* what;
        int x, y;
        COLORREF color;
    };
    // The separator is checked on the last pixel of the 120-wide first item, and the bottom line
    // on the header's last pixel row. The divider sits right under row 0 at rowTop+px(20). Row 2
    // is neither selected nor hovered, so it stays white.
    const Probe kProbes[] = {
        {"header background", px(5), px(3), kHeaderBack},
        {"header separator", px(120) - 1, px(12), kHeaderLine},
        {"header bottom line", px(200), px(24) - 1, kHeaderLine},
        {"selected row", px(200), rowTop + band + px(10), kSelected},
        {"hovered row", px(200), rowTop + 3 * band + px(10), kHover},
        {"divider below row 0", px(200), rowTop + px(20), kDivider},
        {"plain row", px(200), rowTop + 2 * band + px(10), RGBOPAQUE(0xFF, 0xFF, 0xFF)},
    };
    for (const Probe& p : kProbes) {
        EXPECT_EQ(kittest::qt::PixelAt(image, p.x, p.y), p.color) << p.what << " at " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ListQtScale, ::testing::Values(100, 200));

TEST_F(ListQt, ClickSelectsAndTheWheelScrolls) {
    Open(100);
    // 24+2*21+10 is the middle of row 2.
    kittest::qt::Click(host->GetHwnd(), CPoint(150, 24 + 2 * 21 + 10));
    ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return lv->GetSel() == 2; }, 3000));
    kittest::qt::MouseMove(host->GetHwnd(), CPoint(150, 100));
    // A negative delta is one notch downward.
    kittest::qt::Wheel(host->GetHwnd(), CPoint(150, 100), -120);
    ASSERT_TRUE(kittest::qt::ProcessUntil([&] { return lv->GetScrollPos(TRUE) > 0; }, 3000));
    const int scroll = lv->GetScrollPos(TRUE);
    // The selected row moved up by the scrolled distance.
    const int selTop = 24 + 2 * 21 - scroll;
    const QImage image = kittest::qt::RenderHost(host->GetHwnd());
    // The colour is checked only while the middle of the selected row is still below the header
    // and has not been scrolled under it.
    if (selTop + 10 > 24) {
        EXPECT_EQ(kittest::qt::PixelAt(image, 200, selTop + 10), kSelected);
    }
    // The first visible row must be the row the locator maps the scroll offset to.
    EXPECT_EQ(lv->GetFirstVisibleItem(), lv->GetItemLocator()->Position2Item(scroll));
}

}  // namespace
