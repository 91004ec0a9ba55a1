// The extended combo box and list box in a host on the fake backend: the
// inner list from "listStyle", the drop-down's height and its placement near
// every edge of the screen (always inside the work area), the events a pick
// fires and their order, attribute refusals, row drawing by image type, the
// natural width of the widest row, item tips through the drop-down's own
// tooltip, and the button's disabled state.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/combo/scombo_box.h"
#include "platform/utf.h"
#include "tests/kit/combo/combo_fixture.h"
#include "tests/uiext/combo/combo_ex_states.h"
#include "uiext/combo/register_combo_ex.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/combo/slistbox_ex.h"

namespace {

using namespace kit;

// Four controls: "cb" with three items, where the first has image 2 and data 10 and "Beta" is
// selected; "cb_plain" with a plain "listbox" inner list; "cb_none" whose inner list class is
// unknown; and a standalone "lb".
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="ComboEx" width="400" height="300">
  <root name="root" colorBkgnd="#FFFFFF">
    <comboboxEx name="cb" pos="10,10" size="120,24" curSel="1">
      <listStyle itemHeight="20"/>
      <items><item text="Alpha" icon="2" data="10"/><item text="Beta"/><item text="Gamma"/></items>
    </comboboxEx>
    <comboboxEx name="cb_plain" pos="10,50" size="120,24">
      <listStyle wndclass="listbox" itemHeight="20"/>
    </comboboxEx>
    <comboboxEx name="cb_none" pos="10,90" size="120,24">
      <listStyle wndclass="nosuchclass"/>
    </comboboxEx>
    <listboxEx name="lb" pos="150,10" size="200,100" itemHeight="20"/>
  </root>
</SOUI>
)";

// Row-drawing tests read sk_icons as a 40-wide strip of four 10-pixel cells. sk_btn has a distinct
// colour per state, so a fill colour identifies the state: 1 normal, 2 hover, 3 pushed, 4
// disabled.
constexpr wchar_t kSkins[] =
    L"<skin><imglist name='sk_icons' src='PNG:STATES' states='4'/>"
    L"<imglist name='sk_check' src='PNG:VSTATES' states='2' vertical='1'/>"
    L"<colorrect name='sk_btn' normal='#000001' hover='#000002' pushdown='#000003'"
    L" disable='#000004'/></skin>";

// Records every tip text it is given; clearing, relaying and message filtering do nothing.
class RecordingTip : public IToolTip {
public:
    void UpdateTip(const TIPID&, const CRect&, LPCWSTR text, int) override {
        texts.push_back(text);
    }
    void ClearTip() override {}
    void RelayEvent(const MSG*) override {}
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }
    std::vector<std::wstring> texts;
};

// Owns every tooltip it creates for the whole test; DestroyToolTip only counts calls, so recorded
// texts can still be read after a tooltip is given back.
class RecordingTipFactory : public TObjRefImpl<IToolTipFactory> {
public:
    IToolTip* CreateToolTip(HWND host) override {
        hosts.push_back(host);
        tips.push_back(std::make_unique<RecordingTip>());
        return tips.back().get();
    }
    void DestroyToolTip(IToolTip*) override { ++destroyed; }
    // Counts the tooltips created for one host window, including repeated creations.
    int Made(HWND host) const {
        int n = 0;
        for (HWND h : hosts) n += h == host ? 1 : 0;
        return n;
    }
    std::vector<HWND> hosts;
    std::vector<std::unique_ptr<RecordingTip>> tips;
    int destroyed = 0;
};

using kittest::Seen;

class Host : public SHostWnd {
public:
    Host() : SHostWnd(L"LAYOUT:XML_COMBOEX") {}
    std::vector<Seen> events;
    // Stores each selection event as a triple. EVT_CB_SELCHANGE has only the new index, so its
    // third value is 0. Every event is reported as not handled.
    BOOL HandleEvent(EventArgs* evt) override {
        switch (evt->GetID()) {
            case EVT_CB_SELCHANGE:
                events.push_back(
                    {EVT_CB_SELCHANGE, static_cast<EventCBSelChange*>(evt)->nCurSel, 0});
                break;
            case EVT_CB_SELCHANGING: {
                auto* e = static_cast<EventCBSelChanging*>(evt);
                events.push_back({EVT_CB_SELCHANGING, e->nOldSel, e->nNewSel});
                break;
            }
            case EVT_LB_SELCHANGED: {
                auto* e = static_cast<EventLBSelChanged*>(evt);
                events.push_back({EVT_LB_SELCHANGED, e->nOldSel, e->nNewSel});
                break;
            }
            default:
                break;
        }
        return FALSE;
    }
};

class UiextCombo : public kittest::ComboFixture {
protected:
    // The extended controls are registered and the recording tooltip factory is installed before
    // any test creates the host, so the layout's comboboxEx and listboxEx elements and every
    // drop-down tooltip use them.
    UiextCombo() : ComboFixture("XML_COMBOEX", kLayout, kSkins, 3) {
        RegisterComboExControls(*app);
        tips = SAutoRefPtr<RecordingTipFactory>::Adopt(new RecordingTipFactory());
        SetToolTipFactory(tips.get());
    }
    ~UiextCombo() override {
        // Some tests destroy the host themselves, so the window is destroyed only if it still
        // exists.
        if (IsWindow(hwnd)) host.DestroyWindow();
    }

    void Open(CPoint at = CPoint(100, 100)) {
        hwnd = host.Create(nullptr, at.x, at.y);
        ASSERT_NE(hwnd, nullptr);
        host.ShowWindow(SW_SHOW);
        // Drops any events fired while the host was created, so each test sees only the events it
        // causes.
        host.events.clear();
    }
    SComboBoxEx* Cb(const wchar_t* name = L"cb") {
        return host.FindChildByName2<SComboBoxEx>(name);
    }
    SListBoxEx* Lb() { return host.FindChildByName2<SListBoxEx>(L"lb"); }

    // Replaces all items with text0 to text(count-1); index -1 appends.
    static void Fill(SComboBoxEx* cb, int count, const std::wstring& text = L"row") {
        cb->ResetContent();
        for (int i = 0; i < count; ++i) cb->InsertString(-1, text + std::to_wstring(i));
    }
    // The drop-down's screen rectangle after a click on the combo.
    CRect DropDownRectAfterClick(SComboBoxEx* cb) {
        CRect rc;
        InAppLoop([&] {
            backend.Click(hwnd, cb->GetWindowRect().CenterPoint());
            const HWND dd = DropDownHwnd(cb);
            ASSERT_NE(dd, nullptr);
            rc = backend.Native(dd)->GetRect();
            // Closing inside the loop lets the next call open the drop-down again from the closed
            // state.
            cb->CloseUp();
        });
        return rc;
    }

    SAutoRefPtr<RecordingTipFactory> tips;
    Host host;
    HWND hwnd = nullptr;
};

TEST_F(UiextCombo, InnerListComesFromListStyle) {
    Open();
    SComboBoxEx* cb = Cb();
    ASSERT_NE(cb, nullptr);
    ASSERT_NE(cb->GetListBox(), nullptr);
    EXPECT_TRUE(cb->GetListBox()->IsClass(SListBoxEx::GetClassName())) << "listboxEx by default";
    EXPECT_EQ(cb->GetListBox()->GetID(), IDC_DROPDOWN_LIST);
    EXPECT_EQ(cb->GetCount(), 3);
    EXPECT_EQ(cb->GetCurSel(), 1);
    EXPECT_EQ(cb->GetWindowText(), L"Beta");
    EXPECT_EQ(cb->GetListBox()->GetItemImage(0), 2);
    EXPECT_EQ(cb->GetItemData(0), 10);
    // Items without "icon" or "data" attributes default both to 0.
    EXPECT_EQ(cb->GetListBox()->GetItemImage(1), 0) << "an item without icon gets 0";
    EXPECT_EQ(cb->GetItemData(1), 0);

    SComboBoxEx* plain = Cb(L"cb_plain");
    ASSERT_NE(plain->GetListBox(), nullptr);
    EXPECT_FALSE(plain->GetListBox()->IsClass(SListBoxEx::GetClassName()));

    // A class the factory does not know leaves the combo without a list;
    // every forwarder then does nothing.
    SComboBoxEx* none = Cb(L"cb_none");
    EXPECT_EQ(none->GetListBox(), nullptr);
    EXPECT_EQ(none->InsertString(-1, L"x"), -1);
    EXPECT_EQ(none->GetCount(), 0);
    EXPECT_FALSE(none->SetCurSel(0));
    EXPECT_FALSE(none->DeleteString(0));
    none->ResetContent();
    // The click and CloseUp need only return, since there is no list to drop down.
    InAppLoop([&] {
        backend.Click(hwnd, none->GetWindowRect().CenterPoint());
        none->CloseUp();
    });
}

TEST_F(UiextCombo, DropDownHeightFollowsRowsAndDropHeight) {
    Open();
    SComboBoxEx* cb = Cb();
    cb->GetListBox()->SetAttribute(L"itemHeight", L"34", FALSE);
    cb->GetListBox()->SetAttribute(L"margin", L"0,0,0,8", FALSE);
    Fill(cb, 5);
    // Five rows of 34 plus the list's bottom margin of 8 make 178.
    EXPECT_EQ(DropDownRectAfterClick(cb).Height(), 5 * 34 + 8) << "dropHeight -1: every row";
    // A fixed drop height replaces the row-based height.
    cb->SetAttribute(L"dropHeight", L"120", FALSE);
    EXPECT_EQ(DropDownRectAfterClick(cb).Height(), 120);
}

TEST_F(UiextCombo, DropDownStaysInsideTheWorkAreaNearEveryEdge) {
    // The work area is (0,0)-(1920,1040); the combo sits at (10,10) in its
    // host, 120 x 24, rows of 20.
    struct Case {
        const char* name;
        CPoint hostAt;
        int rows;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> attrs;
        CRect expected;
    };
    // Combo on screen is (110,110)-(230,134) for a host at (100,100). Near the bottom, a host at
    // 980 puts the combo at 990-1014; 1014 + 60 passes 1040, so the list goes above at 930 and
    // then 6 higher, at 924. At x 1770 the combo starts at 1780, and 300 wide would end at 2080,
    // so it moves to 1620. Margins 5 and 7 give 105 to 237.
    const Case kCases[] = {
        {"below, moved by both offsets",
         {100, 100},
         3,
         {{L"dropDwonOffsetX", L"3"}, {L"dropDwonOffsetY", L"6"}},
         {113, 140, 233, 200}},
        {"above near the bottom, moved up by the y offset",
         {100, 980},
         3,
         {{L"dropDwonOffsetY", L"6"}},
         {110, 924, 230, 984}},
        {"wider than the combo at the right edge, shifted left",
         {1770, 100},
         3,
         {{L"dropDwonMinWidth", L"300"}},
         {1620, 134, 1920, 194}},
        {"offset past the left edge, held at it",
         {-5, 100},
         3,
         {{L"dropDwonOffsetX", L"-20"}},
         {0, 134, 120, 194}},
        {"offset past the top edge, held at it",
         {100, 975},
         3,
         {{L"dropDwonOffsetY", L"2000"}},
         {110, 0, 230, 60}},
        {"more rows than the screen holds, cut to the work area",
         {100, 100},
         80,
         {},
         {110, 134, 230, 1040}},
        {"list margins widen it on both sides",
         {100, 100},
         2,
         {{L"listMargin", L"5,0,7,0"}},
         {105, 134, 237, 174}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Open(c.hostAt);
        SComboBoxEx* cb = Cb();
        Fill(cb, c.rows);
        for (const auto& [name, value] : c.attrs) {
            // "listMargin" is not a combo attribute; it is applied as the inner list's margin,
            // while every other entry must be accepted by the combo.
            if (std::wstring(name) == L"listMargin") {
                cb->GetListBox()->SetAttribute(L"margin", value, FALSE);
            } else {
                EXPECT_TRUE(SUCCEEDED(cb->SetAttribute(name, value, FALSE))) << name;
            }
        }
        EXPECT_EQ(DropDownRectAfterClick(cb), c.expected);
        // Each case opens a fresh host at its own position.
        host.DestroyWindow();
    }
}

TEST_F(UiextCombo, WrapContentTakesTheWidestRowNotTheLongestText) {
    Open(CPoint(100, 100));
    SComboBoxEx* cb = Cb();
    cb->ResetContent();
    // Six narrow characters against four wide ones.
    cb->InsertString(-1, L"abcdef");
    cb->InsertString(-1, L"中文中文");
    // Measured on a fresh target to compare with the list's own measurement of the same texts.
    auto rt = NewTarget();
    const int narrow = rt->MeasureText(L"abcdef").cx;
    const int wide = rt->MeasureText(L"中文中文").cx;
    ASSERT_GT(wide, narrow);
    ASSERT_GT(wide, 0);
    cb->SetAttribute(L"dropDwonWrapContent", L"1", FALSE);
    // A combo narrower than both texts, so the drop-down width can only come from the rows'
    // measured width.
    cb->SetAttribute(L"width", L"20", FALSE);
    host.UpdateLayout();
    const CRect rc = DropDownRectAfterClick(cb);
    EXPECT_EQ(rc.Width(), wide);
    EXPECT_EQ(cb->GetListBox()->GetDesiredSize(-1, -1).cx, wide);
}

TEST_F(UiextCombo, PickingARowFiresTheKitEventThenTheChangingEvent) {
    Open();
    SComboBoxEx* cb = Cb();
    std::vector<int> subscribed;
    cb->subscribeEvent(L"on_combobox_sel_changing", [&](EventArgs* e) {
        auto* changing = static_cast<EventCBSelChanging*>(e);
        subscribed.push_back(changing->nNewSel);
        return false;
    });
    InAppLoop([&] {
        backend.Click(hwnd, cb->GetWindowRect().CenterPoint());
        const HWND dd = DropDownHwnd(cb);
        ASSERT_NE(dd, nullptr);
        // y = 2 x 20 + 10 is the middle of the third row, index 2.
        backend.Click(dd, CPoint(30, 2 * 20 + 10));
        EXPECT_EQ(DropDownHwnd(cb), nullptr) << "the pick closes the drop-down";
    });
    EXPECT_EQ(cb->GetCurSel(), 2);
    EXPECT_EQ(cb->GetWindowText(), L"Gamma");
    // The combo's change event comes before the changing event, and the inner list's
    // EVT_LB_SELCHANGED never reaches the host.
    EXPECT_EQ(host.events,
              (std::vector<Seen>{{EVT_CB_SELCHANGE, 2, 0}, {EVT_CB_SELCHANGING, 1, 2}}))
        << "the list's own event stays inside the combo";
    EXPECT_EQ(subscribed, (std::vector<int>{2}));

    // From code: the kit's event only, also for the index already selected.
    host.events.clear();
    // Reselecting the current index still fires the change event; the out-of-range index 7 returns
    // false and fires nothing.
    EXPECT_TRUE(cb->SetCurSel(2));
    EXPECT_FALSE(cb->SetCurSel(7));
    EXPECT_EQ(host.events, (std::vector<Seen>{{EVT_CB_SELCHANGE, 2, 0}}));
}

TEST_F(UiextCombo, ListAttributesRefuseBadValuesAndKeepTheOld) {
    Open();
    SListBoxEx* lb = Lb();
    // Known good values are set first, so each refusal below can be checked against them.
    ASSERT_TRUE(SUCCEEDED(lb->SetAttribute(L"imageType", L"check", FALSE)));
    ASSERT_TRUE(SUCCEEDED(lb->SetAttribute(L"iconSize", L"16,12", FALSE)));
    ASSERT_TRUE(SUCCEEDED(lb->SetAttribute(L"itemPadding", L"1,2,3,4", FALSE)));
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT result;
    };
    const Case kCases[] = {
        {L"imageType", L"Icon", E_FAIL},
        {L"imageType", L"AUTOICON", E_FAIL},
        {L"iconSize", L"16", E_INVALIDARG},
        {L"iconSize", L"1,2,3", E_INVALIDARG},
        {L"iconSize", L"a,b", E_INVALIDARG},
        {L"itemPadding", L"1,2,3", E_INVALIDARG},
        {L"itemPadding", L"1,2,3,4,5", E_INVALIDARG},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(platform::WideToUtf8(std::wstring(c.name) + L"=" + c.value));
        // Each bad value must return the listed error and leave all three settings unchanged.
        // Value words are case-sensitive, so "Icon" and "AUTOICON" fail.
        EXPECT_EQ(lb->SetAttribute(c.name, c.value, FALSE), c.result);
        EXPECT_EQ(lb->GetImageType(), SListBoxEx::kCheck);
        EXPECT_EQ(lb->GetIconSize(), CSize(16, 12));
        EXPECT_EQ(lb->GetItemPadding(), CRect(1, 2, 3, 4));
    }
    EXPECT_TRUE(SUCCEEDED(lb->SetAttribute(L"ImageType", L"autoIcon", FALSE)))
        << "names match without case";
    EXPECT_EQ(lb->GetImageType(), SListBoxEx::kAutoIcon);
    // An index outside the list yields icon 0 rather than failing.
    EXPECT_EQ(lb->GetItemIcon(5), 0) << "outside the list";
}

TEST_F(UiextCombo, RowsDrawTheImageColumnByType) {
    Open();
    SListBoxEx* lb = Lb();
    lb->SetAttribute(L"iconSkin", L"sk_icons", FALSE);
    lb->SetAttribute(L"checkSkin", L"sk_icons", FALSE);
    lb->SetAttribute(L"itemPadding", L"2,1,2,1", FALSE);
    lb->SetAttribute(L"textPos", L"3,", FALSE);
    // Row 0 uses image index 3, row 1 index 1, and row 2 its own 8 x 8 bitmap with index 0; row 1
    // is selected.
    lb->AddString(L"zero", 3);
    lb->AddString(L"one", 1);
    SAutoRefPtr<IBitmap> own = factory->CreateBitmap();
    ASSERT_EQ(own->Init(8, 8, nullptr), S_OK);
    lb->InsertIconString(-1, L"two", own.get(), 0);
    lb->SetCurSel(1);

    const auto paint = [&] {
        auto rt = NewTarget();
        lb->RedrawRegion(rt, lb->GetWindowRect());
        return rt;
    };
    const CRect list = lb->GetClientRect();
    const auto row = [&](int i) {
        // Rows are 20 high from the list's top and inset by the 2,1,2,1 item padding, so each
        // padded row is 18 high.
        CRect rc(list.left, list.top + 20 * i, list.right, list.top + 20 * (i + 1));
        rc.DeflateRect(2, 1, 2, 1);
        return rc;
    };
    const auto textLeft = [](const SRecordingRenderTarget& rt, const wchar_t* text) {
        for (const SDrawOp& op : rt.OpsOf(SDrawOp::Kind::DrawText)) {
            if (op.text == text) return static_cast<int>(op.rect.left);
        }
        // -1 means the text was not drawn.
        return -1;
    };
    const auto bitmapsIn = [](const SRecordingRenderTarget& rt, const CRect& rc) {
        std::vector<SDrawOp> found;
        for (const SDrawOp& op : rt.OpsOf(SDrawOp::Kind::Bitmap)) {
            // Keeps only non-empty bitmap draws that fall entirely inside the given rectangle.
            if ((op.rect & rc) == op.rect && !op.rect.IsRectEmpty()) found.push_back(op);
        }
        return found;
    };

    {
        SCOPED_TRACE("icon: the skin by the item's image index");
        auto rt = paint();
        const auto zero = bitmapsIn(*rt, row(0));
        ASSERT_EQ(zero.size(), 1u);
        EXPECT_EQ(zero[0].src.left, 30) << "state 3 of a 40-wide strip of four";
        // Centred across the item height (20), from the padded row's top.
        EXPECT_EQ(zero[0].rect,
                  CRect(row(0).left, row(0).top + 5, row(0).left + 10, row(0).top + 15));
        EXPECT_EQ(textLeft(*rt, L"zero"), row(0).left + 10 + 3);
    }
    {
        SCOPED_TRACE("check: the skin by the row's state (an item skin gives it states)");
        lb->SetAttribute(L"imageType", L"check", FALSE);
        lb->SetAttribute(L"itemSkin", L"sk_btn", FALSE);
        auto rt = paint();
        const auto zero = bitmapsIn(*rt, row(0));
        const auto one = bitmapsIn(*rt, row(1));
        ASSERT_EQ(zero.size(), 1u);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(zero[0].src.left, 0) << "not selected: state 0";
        // Cell 2 of 10-pixel cells starts at x 20; row 1's image index 1 is ignored in check mode.
        EXPECT_EQ(one[0].src.left, 20) << "selected: state 2, whatever its image index";
        // Removes the item skin so the autoIcon case draws rows without states.
        lb->SetAttribute(L"itemSkin", L"", FALSE);
    }
    {
        SCOPED_TRACE("autoIcon: the item's own icon at iconSize, nothing for image indices");
        lb->SetAttribute(L"imageType", L"autoIcon", FALSE);
        lb->SetAttribute(L"iconSize", L"12,12", FALSE);
        auto rt = paint();
        EXPECT_TRUE(bitmapsIn(*rt, row(0)).empty());
        EXPECT_EQ(textLeft(*rt, L"zero"), row(0).left + 3) << "text from the row's left edge";
        const auto two = bitmapsIn(*rt, row(2));
        ASSERT_EQ(two.size(), 1u);
        EXPECT_EQ(two[0].bitmap, own.get());
        EXPECT_EQ(two[0].rect.Size(), CSize(12, 12));
        // Text begins after the 12-pixel icon plus textPos 3; without an icon, as in row 0, it
        // starts at the row's left + 3.
        EXPECT_EQ(textLeft(*rt, L"two"), row(2).left + 12 + 3);
    }
}

TEST_F(UiextCombo, ItemTipsGoThroughTheDropDownsOwnTooltip) {
    Open();
    SComboBoxEx* cb = Cb();
    Fill(cb, 3, L"/home/user/a rather long folder name ");
    InAppLoop([&] {
        backend.Click(hwnd, cb->GetWindowRect().CenterPoint());
        const HWND dd = DropDownHwnd(cb);
        ASSERT_NE(dd, nullptr);
        // The drop-down gets two tooltips: the one made for its window and then a replacement,
        // which receives the item tips.
        EXPECT_EQ(tips->Made(dd), 2) << "the host's first tooltip is traded for a fresh one";
        RecordingTip* fresh = tips->tips.back().get();
        // y = 20 + 10 is over row 1, whose long text becomes the list's tip.
        backend.MouseMove(dd, CPoint(30, 20 + 10));
        EXPECT_EQ(cb->GetListBox()->GetToolTipText(), cb->GetLBText(1));
        ASSERT_FALSE(fresh->texts.empty());
        EXPECT_EQ(fresh->texts.back(), cb->GetLBText(1));
        cb->CloseUp();
    });
    const int destroyedWhileOpen = tips->destroyed;
    // Counted right after closing, so both drop-down tooltips must already have been given back.
    EXPECT_GE(destroyedWhileOpen, 2) << "both tooltips of the drop-down went back to the factory";

    // Without "cusToolTip" the kit's drop-down keeps the first one.
    cb->SetAttribute(L"cusToolTip", L"0", FALSE);
    InAppLoop([&] {
        backend.Click(hwnd, cb->GetWindowRect().CenterPoint());
        const HWND dd = DropDownHwnd(cb);
        ASSERT_NE(dd, nullptr);
        // The drop-down keeps the single tooltip made for its window.
        EXPECT_EQ(tips->Made(dd), 1);
        cb->CloseUp();
    });
}

TEST_F(UiextCombo, ClosedComboDrawsIconTextAndButtonByState) {
    Open();
    SComboBoxEx* cb = Cb();
    cb->GetListBox()->SetAttribute(L"iconSkin", L"sk_icons", FALSE);
    cb->SetAttribute(L"btnSkin", L"sk_btn", FALSE);
    cb->SetAttribute(L"x-offset", L"5", FALSE);
    cb->SetAttribute(L"spacing", L"7", FALSE);
    cb->SetCurSel(0);
    const auto paint = [&] {
        auto rt = NewTarget();
        cb->RedrawRegion(rt, cb->GetWindowRect());
        return rt;
    };
    const CRect client = cb->GetClientRect();
    // The 10 x 10 icon is centred in the 24-high client: (24 - 10) / 2 = 7.
    EXPECT_EQ(cb->GetIconRect(),
              CRect(client.left, client.top + 7, client.left + 10, client.top + 17));
    const CRect text = cb->GetTextRect();
    // The text area ends one spacing (7) before the drop button.
    EXPECT_EQ(text.right, cb->GetDropBtnRect().left - 7);

    auto rt = paint();
    bool iconDrawn = false;
    for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::Bitmap)) {
        // "Alpha" has image index 2, the 10-pixel cell starting at 20; only the last bitmap drawn
        // at the icon rectangle counts.
        if (op.rect == cb->GetIconRect()) iconDrawn = op.src.left == 20;  // image index 2
    }
    EXPECT_TRUE(iconDrawn);
    bool textDrawn = false;
    for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::DrawText)) {
        if (op.text == L"Alpha") textDrawn = op.rect.left == text.left;
    }
    EXPECT_TRUE(textDrawn);

    const auto btnFill = [&]() -> COLORREF {
        for (const SDrawOp& op : paint()->OpsOf(SDrawOp::Kind::FillRect)) {
            if (op.rect == cb->GetDropBtnRect()) return op.color;
        }
        // 0 means no fill matched the button; no sk_btn colour can be 0, since those colours are
        // opaque.
        return 0;
    };
    EXPECT_EQ(btnFill(), RGBOPAQUE(0, 0, 1));
    cb->EnableWindow(FALSE, TRUE);
    // The disabled button fills with sk_btn's fourth colour.
    EXPECT_EQ(btnFill(), RGBOPAQUE(0, 0, 4)) << "disabled: state 3";
}

TEST_F(UiextCombo, StatesBuildOnAHost) {
    Open();
    SWindow* combo = uiexttest::BuildComboExStates(host.GetRoot());
    ASSERT_NE(combo, nullptr);
    host.UpdateLayout();
    // curSel='1' in the builder's XML selects "MKV".
    EXPECT_EQ(static_cast<SComboBoxEx*>(combo)->GetWindowText(), L"MKV");
    auto* checks = host.FindChildByName2<SListBoxEx>(L"states_checks");
    ASSERT_NE(checks, nullptr);
    EXPECT_EQ(checks->GetImageType(), SListBoxEx::kCheck);
    EXPECT_EQ(checks->GetCount(), 3);
}

}  // namespace
