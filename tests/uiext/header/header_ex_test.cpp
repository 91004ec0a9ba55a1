// The list view's column header in a host on the fake backend: columns from
// XML, widths shared by weight on every size change (rounding to the first
// weighted column, zero and negative weights), the "matchParent" switch,
// dividers between columns and the cursor over column borders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/core/color.h"
#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"
#include "uiext/header/sheader_ctrl_ex.h"

KIT_DECLARE_EMBEDDED_FILES(UiextHeaderTestResources);

namespace {

using namespace kit;

class HeaderHost : public SHostWnd {
public:
    HeaderHost() : SHostWnd(L"LAYOUT:XML_HEADER") {}
};

class HeaderEx : public kittest::HostFixture {
protected:
    HeaderEx() {
        app->RegisterWindowClass<SHeaderCtrlEx>();
        resources = CreateResProvider(RES_PE);
        resources->Init(reinterpret_cast<WPARAM>(&UiextHeaderTestResources()), 0);
        app->AddResProvider(resources, nullptr);
        hwnd = host.Create();
        host.ShowWindow(SW_SHOW);
    }
    ~HeaderEx() override {
        if (IsWindow(hwnd)) host.DestroyWindow();
    }

    SHeaderCtrlEx* Find(const wchar_t* name) {
        SWindow* w = host.FindChildByName(name);
        EXPECT_TRUE(w != nullptr && w->IsClass(SHeaderCtrlEx::GetClassName()))
            << platform::WideToUtf8(name);
        return static_cast<SHeaderCtrlEx*>(w);
    }

    static std::vector<int> Widths(const SHeaderCtrlEx* hd) {
        std::vector<int> widths;
        for (int i = 0; i < hd->GetItemCount(); ++i) widths.push_back(hd->GetItemWidth(i));
        return widths;
    }

    // Left edges of the one-pixel strips painted in `color` inside `area`.
    std::vector<int> StripsOf(COLORREF color, const CRect& area) {
        backend.Native(hwnd)->Buffer().ClearOps();
        host.InvalidateAll();
        backend.PaintAll();
        std::vector<int> xs;
        for (const SDrawOp& op : backend.Native(hwnd)->Buffer().Ops()) {
            const bool fill =
                op.kind == SDrawOp::Kind::FillRect || op.kind == SDrawOp::Kind::FillRoundRect;
            if (fill && op.color == color && op.rect.Width() == 1 && (op.rect & area) == op.rect) {
                xs.push_back(op.rect.left);
            }
        }
        return xs;
    }

    SAutoRefPtr<IResProvider> resources;
    HeaderHost host;
    HWND hwnd = nullptr;
};

TEST_F(HeaderEx, WeightedColumnsFillTheWidth) {
    struct Case {
        const wchar_t* name;
        int width;  // -1: as laid out
        std::vector<int> widths;
    };
    const Case kCases[] = {
        // 333 x 20 / 100 = 66, 333 x 30 / 100 = 99, the rest to the first.
        {L"hd_fit", -1, {168, 99, 66}},
        {L"hd_fit", 200, {100, 60, 40}},
        {L"hd_fit", 7, {4, 2, 1}},
        {L"hd_fit", 0, {0, 0, 0}},
        // One column of weight 0: the sum is 0 and it still takes it all.
        {L"hd_empty", -1, {250}},
        {L"hd_empty", 91, {91}},
        // A weight of 0 keeps its own width (here 0, as created).
        {L"hd_zero_mid", -1, {150, 0, 150}},
        // "-30" counts as 0: the other column takes the width, nothing
        // divides by the zero sum of -30 and 30.
        {L"hd_negative", -1, {0, 300}},
        {L"hd_hex", -1, {100, 200}},
        // Only the value 1 switches the mode on.
        {L"hd_two", -1, {50, 50}},
        {L"hd_true", -1, {50, 50}},
        {L"hd_two", 120, {50, 50}},
    };
    for (const Case& c : kCases) {
        SHeaderCtrlEx* hd = Find(c.name);
        ASSERT_NE(hd, nullptr);
        if (c.width >= 0) {
            hd->SetAttribute(L"size", std::to_wstring(c.width) + L",30", FALSE);
            host.UpdateLayout();
            ASSERT_EQ(hd->GetClientRect().Width(), c.width);
        }
        EXPECT_EQ(Widths(hd), c.widths) << platform::WideToUtf8(c.name) << " at " << c.width;
    }
}

TEST_F(HeaderEx, AZeroWeightColumnKeepsAWidthSetFromCode) {
    SHeaderCtrlEx* hd = Find(L"hd_zero_mid");
    ASSERT_TRUE(hd->SetItemWidth(1, 40));
    hd->SetAttribute(L"size", L"200,30", FALSE);
    host.UpdateLayout();
    // The kept 40 pixels are not taken off the others' share.
    EXPECT_EQ(Widths(hd), (std::vector<int>{100, 40, 100}));
}

TEST_F(HeaderEx, ColumnsFromXml) {
    SHeaderCtrlEx* fit = Find(L"hd_fit");
    EXPECT_TRUE(fit->IsMatchParent());
    EXPECT_TRUE(fit->IsFixWidth()) << "shared widths cannot be dragged";
    EXPECT_EQ(fit->GetColumnWeights(), (std::vector<int>{50, 30, 20}));
    EXPECT_EQ(fit->GetItemText(0), L"Name") << "text is trimmed";
    EXPECT_EQ(fit->GetItemData(0), 7);
    EXPECT_EQ(fit->GetItemSort(0), ST_UP);

    SHeaderCtrlEx* plain = Find(L"hd_plain");
    EXPECT_FALSE(plain->IsMatchParent());
    EXPECT_FALSE(plain->IsFixWidth());
    EXPECT_TRUE(plain->GetColumnWeights().empty());
    // Pixels as written; missing gives 50, empty 0, negative 0.
    EXPECT_EQ(Widths(plain), (std::vector<int>{100, 50, 0, 0}));
    EXPECT_EQ(Find(L"hd_negative")->GetColumnWeights(), (std::vector<int>{0, 30}));
}

TEST_F(HeaderEx, DividersBetweenColumnsAndAfterTheLast) {
    const COLORREF red = RGBOPAQUE(0xFF, 0, 0);
    const COLORREF green = RGBOPAQUE(0, 0xFF, 0);
    // Columns 0-168, 168-267, 267-333; the first column has no left strip.
    EXPECT_EQ(StripsOf(red, CRect(0, 0, 333, 30)), (std::vector<int>{168, 267, 332}));
    // Without "dividerRight" the last column has none; empty columns draw
    // nothing.
    EXPECT_EQ(StripsOf(red, CRect(0, 40, 400, 70)), (std::vector<int>{100}));
    // A divider takes its column's state: the hovered column's is green.
    backend.MouseMove(hwnd, CPoint(200, 15));
    EXPECT_EQ(StripsOf(green, CRect(0, 0, 333, 30)), (std::vector<int>{168}));
    EXPECT_EQ(StripsOf(red, CRect(0, 0, 333, 30)), (std::vector<int>{267, 332}));
}

TEST_F(HeaderEx, BordersKeepTheWindowsCursor) {
    SFakeHostNative* native = backend.Native(hwnd);
    struct Case {
        CPoint at;
        const wchar_t* cursor;
    };
    const Case kCases[] = {
        {CPoint(168, 15), L"hand"},  {CPoint(167, 15), L"hand"}, {CPoint(50, 15), L"hand"},
        {CPoint(100, 55), L"arrow"}, {CPoint(20, 55), L"arrow"},
    };
    for (const Case& c : kCases) {
        backend.MouseMove(hwnd, c.at);
        EXPECT_EQ(native->Cursor(), c.cursor) << c.at.x << "," << c.at.y;
    }
    // A border of a plain header still drags, only the cursor differs.
    SHeaderCtrlEx* plain = Find(L"hd_plain");
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(100, 55), MK_LBUTTON);
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(130, 55), MK_LBUTTON);
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(130, 55));
    EXPECT_EQ(plain->GetItemWidth(0), 130);
}

}  // namespace
