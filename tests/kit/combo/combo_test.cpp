// The list box and the combo box in a host on the fake backend: rows and
// the selection through inserts and deletes, keys, hit tests, the wheel,
// the events a click fires and their order, the drop-down's opening,
// placement and closing (button, item, Esc, a press elsewhere, the
// application losing activation), and the wheel and arrows of a closed
// combo. Drop-downs watch the running loop's messages, so the steps that
// open one run inside the application's loop.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/combo/scombo_box.h"
#include "kit/combo/slist_box.h"
#include "kit/edit/srich_edit.h"
#include "kit/registry/register_combo.h"
#include "kit/wnd/event_args.h"
#include "platform/utf.h"
#include "tests/kit/combo/combo_fixture.h"

namespace {

using namespace kit;

// A combo whose placement maths the tests call directly.
class PlacedCombo : public SComboBox {
    // Registers the subclass under the element name "placedcombo", so the layout's <placedcombo>
    // builds one once the fixture registers the class. The using-declarations open two protected
    // helpers to the tests.
    SOUI_CLASS_NAME(SComboBox, L"placedcombo")

public:
    using SComboBox::CalcPopupRect;
    using SComboBox::GetListBoxHeight;
};

// A tooltip that draws nothing and counts each message the loop offers it; returning FALSE lets
// every message carry on to its window.
class StubTip : public IToolTip {
public:
    void UpdateTip(const TIPID&, const CRect&, LPCWSTR, int) override {}
    void ClearTip() override {}
    void RelayEvent(const MSG*) override {}
    BOOL PreTranslateMessage(MSG*) override {
        ++filtered;
        return FALSE;
    }
    int filtered = 0;
};

// Records each host it is asked for and owns every tip it hands out, so a tip outlives
// DestroyToolTip, which only counts.
class StubTipFactory : public TObjRefImpl<IToolTipFactory> {
public:
    IToolTip* CreateToolTip(HWND host) override {
        hosts.push_back(host);
        tips.push_back(std::make_unique<StubTip>());
        return tips.back().get();
    }
    void DestroyToolTip(IToolTip*) override { ++destroyed; }
    std::vector<HWND> hosts;
    std::vector<std::unique_ptr<StubTip>> tips;
    int destroyed = 0;
};

// cb has 20dp rows and starts on Beta. cb_nowheel turns the wheel off. cb_tall has no rows and
// dropHeight -1. cb_placed's list has an 8-unit bottom margin. dropDown="0" gives cb_edit an edit.
// lb_items is 40 high, so it shows two rows, and it selects its last row.
constexpr char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<SOUI title="Combo" width="400" height="300">
  <root name="root" colorBkgnd="#FFFFFF">
    <listbox name="lb" pos="10,10" size="150,100" itemHeight="20"/>
    <combobox name="cb" pos="200,10" size="120,24" curSel="1">
      <liststyle itemHeight="20dp"/>
      <items><item text="Alpha" data="10"/><item text="Beta" data="20"/><item text="Gamma" data="30"/></items>
    </combobox>
    <combobox name="cb_nowheel" pos="200,50" size="120,24" curSel="1" canWheel="0">
      <items><item text="One"/><item text="Two"/><item text="Three"/></items>
    </combobox>
    <combobox name="cb_tall" pos="200,90" size="120,24" dropHeight="-1">
      <liststyle itemHeight="20"/>
    </combobox>
    <placedcombo name="cb_placed" pos="200,130" size="120,24">
      <liststyle itemHeight="20" margin="0,0,0,8"/>
    </placedcombo>
    <combobox name="cb_edit" pos="200,170" size="120,24" dropDown="0" curSel="0">
      <items><item text="Alpha"/><item text="Beta"/><item text="Gamma"/></items>
    </combobox>
    <listbox name="lb_items" pos="10,120" size="150,40" itemHeight="20" curSel="3">
      <items><item text="a"/><item text="b" icon="1" data="7"/><item>c</item><item text="d"/></items>
    </listbox>
    <button name="other" pos="10,200" size="80,30"/>
  </root>
</SOUI>
)";

// Two skins, matching the count the fixture expects. sk_btn's four state colours differ only in
// the blue byte, so the colour of a fill names the state that was drawn.
constexpr wchar_t kSkins[] =
    L"<skin><imglist name='sk_strip' src='PNG:STATES' states='4'/>"
    L"<colorrect name='sk_btn' normal='#000001' hover='#000002' pushdown='#000003'"
    L" disable='#000004'/></skin>";

// Where the host sits on the screen.
constexpr CPoint kHostAt(100, 100);

using kittest::Seen;

// Records combo selection changes as (id, new index, 0), list selection changes as (id, old, new),
// and the name of each command's source. Returning FALSE leaves each event to its usual handling.
class Host : public SHostWnd {
public:
    Host() : SHostWnd(L"LAYOUT:XML_COMBO") {}
    std::vector<Seen> events;
    std::vector<std::wstring> commands;
    BOOL HandleEvent(EventArgs* evt) override {
        if (evt->GetID() == EVT_CMD) commands.push_back(evt->NameFrom());
        if (evt->GetID() == EVT_CB_SELCHANGE) {
            events.push_back({EVT_CB_SELCHANGE, static_cast<EventCBSelChange*>(evt)->nCurSel, 0});
        }
        if (evt->GetID() == EVT_LB_SELCHANGED) {
            auto* lb = static_cast<EventLBSelChanged*>(evt);
            events.push_back({EVT_LB_SELCHANGED, lb->nOldSel, lb->nNewSel});
        }
        return FALSE;
    }
};

// The combo classes and PlacedCombo must be registered before Create, which builds the layout. The
// three combos with curSel fire as they are created, in layout order: cb and cb_nowheel with 1,
// cb_edit with 0. lb_items' curSel reaches the host as no event. The events are then cleared so
// each test starts from none.
class KitCombo : public kittest::ComboFixture {
protected:
    KitCombo() : ComboFixture("XML_COMBO", kLayout, kSkins, 2) {
        RegisterComboControls(*app);
        app->RegisterWindowClass<PlacedCombo>();
        // The host sits at kHostAt on the screen, so every screen rectangle below is a host
        // rectangle plus this offset.
        hwnd = host.Create(nullptr, kHostAt.x, kHostAt.y);
        host.ShowWindow(SW_SHOW);
        // The layout's "curSel" selected as the combos were made.
        EXPECT_EQ(host.events, (std::vector<Seen>{{EVT_CB_SELCHANGE, 1, 0},
                                                  {EVT_CB_SELCHANGE, 1, 0},
                                                  {EVT_CB_SELCHANGE, 0, 0}}));
        host.events.clear();
    }
    // One test destroys the host itself, so the window is destroyed here only if it still exists.
    ~KitCombo() override {
        if (IsWindow(hwnd)) host.DestroyWindow();
    }

    // Looks a control up by name and checks its class with IsClass, so a typo or a changed element
    // type shows as a failure naming the control.
    template <typename T>
    T* Find(const wchar_t* name) {
        SWindow* w = host.FindChildByName(name);
        EXPECT_NE(w, nullptr) << platform::WideToUtf8(name);
        EXPECT_TRUE(w == nullptr || w->IsClass(T::GetClassName())) << platform::WideToUtf8(name);
        return static_cast<T*>(w);
    }
    SListBox* List() { return Find<SListBox>(L"lb"); }
    SComboBox* Cb(const wchar_t* name = L"cb") { return Find<SComboBox>(name); }

    // Fills the list box with rows "r0", "r1", ...
    void Fill(SListBox* lb, int count) {
        // Each row's data is its index, so GetItemData(i) == i until changed.
        lb->ResetContent();
        for (int i = 0; i < count; ++i) lb->AddString(L"r" + std::to_wstring(i), -1, i);
    }
    // The centre of a row, in host client coordinates.
    static CPoint RowPoint(SListBox* lb, int index) { return lb->GetItemRect(index).CenterPoint(); }

    Host host;
    HWND hwnd = nullptr;
};

// --- list box ---

TEST_F(KitCombo, ListRowsKeepTheSelectionOnItsRow) {
    // Each case applies one change to four rows with r2 selected and gives the expected selection,
    // row count and selected text. Inserting at or before the selection moves it down one, while
    // inserting after leaves it alone. An index past the end appends at 4. Deleting the selected
    // row or resetting clears the selection to -1, and GetText(-1) reads as the empty string.
    struct Case {
        const char* name;
        std::function<void(SListBox*)> change;
        int sel;
        int count;
        const wchar_t* selText;
    };
    // Rows r0..r3 with r2 selected before each change.
    const Case kCases[] = {
        {"insert before", [](SListBox* lb) { lb->InsertString(0, L"x"); }, 3, 5, L"r2"},
        {"insert at the selection", [](SListBox* lb) { lb->InsertString(2, L"x"); }, 3, 5, L"r2"},
        {"insert after", [](SListBox* lb) { lb->InsertString(3, L"x"); }, 2, 5, L"r2"},
        {"append", [](SListBox* lb) { lb->AddString(L"x"); }, 2, 5, L"r2"},
        {"insert past the end appends",
         [](SListBox* lb) { EXPECT_EQ(lb->InsertString(99, L"x"), 4); }, 2, 5, L"r2"},
        {"delete before", [](SListBox* lb) { EXPECT_TRUE(lb->DeleteString(0)); }, 1, 3, L"r2"},
        {"delete the selected", [](SListBox* lb) { EXPECT_TRUE(lb->DeleteString(2)); }, -1, 3, L""},
        {"delete after", [](SListBox* lb) { EXPECT_TRUE(lb->DeleteString(3)); }, 2, 3, L"r2"},
        {"delete outside", [](SListBox* lb) { EXPECT_FALSE(lb->DeleteString(4)); }, 2, 4, L"r2"},
        {"reset", [](SListBox* lb) { lb->ResetContent(); }, -1, 0, L""},
        {"select outside", [](SListBox* lb) { EXPECT_FALSE(lb->SetCurSel(4)); }, 2, 4, L"r2"},
        {"clear the selection", [](SListBox* lb) { EXPECT_TRUE(lb->SetCurSel(-1)); }, -1, 4, L""},
    };
    // Fill rebuilds the rows for every case, so no case builds on the one before.
    SListBox* lb = List();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fill(lb, 4);
        ASSERT_TRUE(lb->SetCurSel(2));
        c.change(lb);
        EXPECT_EQ(lb->GetCurSel(), c.sel);
        EXPECT_EQ(lb->GetCount(), c.count);
        EXPECT_EQ(lb->GetText(lb->GetCurSel()), c.selText);
    }
    // Out-of-range SetItemData fails, and GetText past the last row gives an empty string.
    Fill(lb, 3);
    EXPECT_EQ(lb->GetItemData(1), 1);
    EXPECT_TRUE(lb->SetItemData(1, 77));
    EXPECT_EQ(lb->GetItemData(1), 77);
    EXPECT_FALSE(lb->SetItemData(3, 1));
    EXPECT_EQ(lb->GetText(3), L"");
    EXPECT_TRUE(host.events.empty()) << "changes from code fire nothing";
}

TEST_F(KitCombo, ListKeysMoveTheSelectionAndKeepItInView) {
    // 100 high, rows of 20: five rows a page; 20 rows need the bar.
    struct Case {
        int from;
        UINT key;
        int to;
    };
    // Up and Down move one row. PageDown and PageUp move five (5 to 10, 8 to 3) and stop at the
    // ends (17 to 19, 2 to 0). Home and End jump to the ends. With no selection, either arrow
    // selects row 0.
    const Case kCases[] = {
        {5, VK_DOWN, 6},  {5, VK_UP, 4},     {0, VK_UP, 0},    {19, VK_DOWN, 19},
        {5, VK_NEXT, 10}, {17, VK_NEXT, 19}, {8, VK_PRIOR, 3}, {2, VK_PRIOR, 0},
        {7, VK_HOME, 0},  {7, VK_END, 19},   {-1, VK_DOWN, 0}, {-1, VK_UP, 0},
    };
    SListBox* lb = List();
    Fill(lb, 20);
    EXPECT_TRUE(lb->HasScrollBar(TRUE));
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " key " << c.key);
        lb->SetCurSel(c.from);
        // EnsureVisible needs a real row, so the no-selection cases scroll to row 0.
        lb->EnsureVisible(std::max(c.from, 0));
        lb->SetFocus();
        host.events.clear();
        backend.Key(hwnd, c.key);
        EXPECT_EQ(lb->GetCurSel(), c.to);
        // A key that leaves the selection where it was fires nothing; a move fires one change
        // carrying the old and new index.
        if (c.to != c.from) {
            EXPECT_EQ(host.events, (std::vector<Seen>{{EVT_LB_SELCHANGED, c.from, c.to}}));
        } else {
            EXPECT_TRUE(host.events.empty());
        }
        // The selected row is in view, whole.
        const CRect row = lb->GetItemRect(c.to);
        const CRect client = lb->GetClientRect();
        EXPECT_GE(row.top, client.top);
        EXPECT_LE(row.bottom, client.bottom);
    }
}

TEST_F(KitCombo, ListHitTestFollowsTheScrollPosition) {
    SListBox* lb = List();
    Fill(lb, 20);
    const CRect client = lb->GetClientRect();
    // Points are in host client coordinates; with rows of 20, an offset of 45 from the top falls
    // in row 2 (45 / 20).
    EXPECT_EQ(lb->HitTest(CPoint(client.left + 5, client.top + 5)), 0);
    EXPECT_EQ(lb->HitTest(CPoint(client.left + 5, client.top + 45)), 2);
    EXPECT_EQ(lb->HitTest(CPoint(client.left - 5, client.top + 5)), -1) << "left of the list";
    EXPECT_EQ(lb->HitTest(lb->GetScrollBarRect(TRUE).CenterPoint()), -1) << "on the bar";
    Fill(lb, 3);
    // Three rows end at offset 60, so offset 70 hits no row.
    EXPECT_EQ(lb->HitTest(CPoint(client.left + 5, client.top + 70)), -1) << "below the rows";

    Fill(lb, 20);
    lb->SetFocus();
    const CPoint at(client.left + 5, client.top + 5);
    // A negative delta scrolls towards the end. The first visible row is the pixel offset divided
    // by the row height. A hit test adds that offset to the point, so at offset 5 the row is (5 +
    // pos) / 20.
    backend.Wheel(hwnd, at, -WHEEL_DELTA);
    const int pos = lb->GetScrollPos(TRUE);
    EXPECT_GT(pos, 0) << "a notch towards the user scrolls down";
    EXPECT_EQ(lb->GetTopIndex(), pos / 20);
    EXPECT_EQ(lb->HitTest(at), (5 + pos) / 20);
    backend.Wheel(hwnd, at, -20 * WHEEL_DELTA);
    // Twenty rows of 20 are 400 high, so the furthest scroll is 400 minus the visible height;
    // twenty notches the other way bring it back to 0.
    EXPECT_EQ(lb->GetScrollPos(TRUE), 20 * 20 - lb->GetClientRect().Height()) << "stops at the end";
    EXPECT_EQ(lb->HitTest(CPoint(client.left + 5, client.bottom - 2)), 19);
    backend.Wheel(hwnd, at, 20 * WHEEL_DELTA);
    EXPECT_EQ(lb->GetScrollPos(TRUE), 0);
}

TEST_F(KitCombo, ListClickFiresSelectionThenCommand) {
    struct Case {
        const char* name;
        bool hotTrack;
        int sel;
        int clicked;
        std::vector<Seen> events;
    };
    // Without hot tracking the press already selects; with it, the selection waits for the
    // release. Either way the change comes before the command, a click on the selected row fires
    // only the command, and the hover index ends on the clicked row.
    const Case kCases[] = {
        {"press selects", false, 1, 3, {{EVT_LB_SELCHANGED, 1, 3}, {EVT_CMD, 0, 0}}},
        {"same row: only the command", false, 3, 3, {{EVT_CMD, 0, 0}}},
        {"hot tracking selects at the release",
         true,
         -1,
         2,
         {{EVT_LB_SELCHANGED, -1, 2}, {EVT_CMD, 0, 0}}},
    };
    SListBox* lb = List();
    std::vector<Seen> seen;
    const Subscriber record = [&seen](EventArgs* evt) {
        if (evt->GetID() == EVT_LB_SELCHANGED) {
            auto* e = static_cast<EventLBSelChanged*>(evt);
            seen.push_back({EVT_LB_SELCHANGED, e->nOldSel, e->nNewSel});
        } else {
            seen.push_back({evt->GetID(), 0, 0});
        }
        return false;
    };
    lb->subscribeEvent(EVT_LB_SELCHANGED, record);
    lb->subscribeEvent(EVT_CMD, record);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Fill(lb, 5);
        // Each case switches the mode without a redraw before setting its starting selection.
        lb->SetAttribute(L"hotTrack", c.hotTrack ? L"1" : L"0", FALSE);
        lb->SetCurSel(c.sel);
        seen.clear();
        // The pointer moves onto the row first, so hover tracking sees it before the press.
        const CPoint pt = RowPoint(lb, c.clicked);
        backend.MouseMove(hwnd, pt);
        backend.Mouse(hwnd, WM_LBUTTONDOWN, pt, MK_LBUTTON);
        const int atPress = lb->GetCurSel();
        backend.Mouse(hwnd, WM_LBUTTONUP, pt);
        EXPECT_EQ(seen, c.events);
        EXPECT_EQ(atPress, c.hotTrack ? c.sel : c.clicked);
        EXPECT_EQ(lb->GetCurSel(), c.clicked);
        EXPECT_EQ(lb->GetHoverIndex(), c.clicked);
    }
}

TEST_F(KitCombo, ListRowsPaintByEvennessSelectionAndHover) {
    SListBox* lb = List();
    Fill(lb, 5);
    lb->SetAttribute(L"colorItemBkgnd", L"#000001", FALSE);
    lb->SetAttribute(L"colorItemBkgnd2", L"#000002", FALSE);
    lb->SetAttribute(L"colorItemSelBkgnd", L"#000003", FALSE);
    lb->SetAttribute(L"colorItemHotBkgnd", L"#000004", FALSE);
    lb->SetAttribute(L"colorText", L"#000005", FALSE);
    lb->SetAttribute(L"colorSelText", L"#000006", FALSE);
    lb->SetAttribute(L"hotTrack", L"1", FALSE);
    lb->SetCurSel(1);
    backend.MouseMove(hwnd, RowPoint(lb, 2));
    ASSERT_EQ(lb->GetHoverIndex(), 2);
    // The target records draw operations, so fills and texts are found by rectangle and string
    // rather than by pixel.
    auto rt = NewTarget();
    lb->RedrawRegion(rt, lb->GetWindowRect());
    // Rows 0, 2 and 4 take colorItemBkgnd and row 3 takes colorItemBkgnd2. Row 1 is selected and
    // uses the selection colours instead of its parity colour. Row 2 is hovered, so it takes the
    // hot fill but keeps the normal text colour.
    const COLORREF fills[] = {RGBOPAQUE(0, 0, 1), RGBOPAQUE(0, 0, 3), RGBOPAQUE(0, 0, 4),
                              RGBOPAQUE(0, 0, 2), RGBOPAQUE(0, 0, 1)};
    const COLORREF texts[] = {RGBOPAQUE(0, 0, 5), RGBOPAQUE(0, 0, 6), RGBOPAQUE(0, 0, 5),
                              RGBOPAQUE(0, 0, 5), RGBOPAQUE(0, 0, 5)};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const CRect row = lb->GetItemRect(i);
        COLORREF fill = 0;
        // The last fill drawn over exactly the row's rectangle is the one that shows, so the loop
        // keeps the latest match; 0 marks a row with no fill.
        for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::FillRect)) {
            if (op.rect == row) fill = op.color;
        }
        EXPECT_EQ(fill, fills[i]);
        COLORREF text = 0;
        for (const SDrawOp& op : rt->OpsOf(SDrawOp::Kind::Text)) {
            if (op.text == L"r" + std::to_wstring(i)) text = op.color;
        }
        EXPECT_EQ(text, texts[i]);
    }
}

TEST_F(KitCombo, ListDesiredSizeIsTheWidestRow) {
    SListBox* lb = List();
    lb->SetAttribute(L"iconSkin", L"sk_strip", FALSE);
    lb->SetAttribute(L"margin", L"1,2,3,4", FALSE);
    lb->ResetContent();
    // The longer text is not the wider row: the image widens the other.
    lb->AddString(L"abcde");
    // The second argument gives this row image 0 of sk_strip; the first row has no image.
    lb->AddString(L"abcd", 0);
    auto rt = NewTarget();
    const int five = rt->MeasureText(L"abcde").cx;
    const int four = rt->MeasureText(L"abcd").cx;
    const int image = 10;  // a state of sk_strip
    // If the plain text were wider, the result could not show that the image counts.
    ASSERT_GT(image + four, five) << "the case needs the image to decide";
    const CSize desired = lb->GetDesiredSize(-1, -1);
    // Gaps of 4 before and after the text, margins 1 + 3 and 2 + 4.
    EXPECT_EQ(desired.cx, image + 4 + four + 4 + 1 + 3);
    EXPECT_EQ(desired.cy, 2 * 20 + 2 + 4);
}

TEST_F(KitCombo, ListRowsComeFromTheLayout) {
    SComboBox* cb = Cb();
    // The combo's list exists from creation; until it drops down it stays hidden, tracks hover and
    // has no parent.
    ASSERT_NE(cb->GetListBox(), nullptr);
    EXPECT_EQ(cb->GetCount(), 3);
    EXPECT_EQ(cb->GetCurSel(), 1);
    EXPECT_EQ(cb->GetLBText(2), L"Gamma");
    EXPECT_EQ(cb->GetItemData(2), 30);
    EXPECT_EQ(cb->GetWindowText(), L"Beta");
    EXPECT_EQ(cb->GetListBox()->GetID(), IDC_DROPDOWN_LIST);
    EXPECT_TRUE(cb->GetListBox()->IsHotTrack());
    EXPECT_FALSE(cb->GetListBox()->IsVisible(FALSE));
    EXPECT_EQ(cb->GetListBox()->GetParent(), nullptr) << "the list is lent, not a child";

    // An <item> takes its text from the attribute or from the element's body; icon sets the row's
    // image, which is -1 when absent.
    auto* lb = Find<SListBox>(L"lb_items");
    EXPECT_EQ(lb->GetCount(), 4);
    EXPECT_EQ(lb->GetText(2), L"c");
    EXPECT_EQ(lb->GetItemImage(1), 1);
    EXPECT_EQ(lb->GetItemImage(0), -1);
    EXPECT_EQ(lb->GetItemData(1), 7);
    // Two rows fit in 40, so showing the selected row 3 puts row 2 at the top.
    EXPECT_EQ(lb->GetCurSel(), 3);
    EXPECT_EQ(lb->GetTopIndex(), 2) << "the layout's selection is in view";
}

// --- combo box ---

TEST_F(KitCombo, ClickOpensBelowWithoutActivation) {
    SComboBox* cb = Cb();
    InAppLoop([&] {
        backend.Click(hwnd, cb->GetWindowRect().CenterPoint());
        const HWND dd = DropDownHwnd(cb);
        ASSERT_NE(dd, nullptr);
        SFakeHostNative* native = backend.Native(dd);
        ASSERT_NE(native, nullptr);
        EXPECT_TRUE(native->IsVisible());
        // The extended styles keep the pop-up from activating and keep it topmost, and the host
        // owns it.
        const DWORD ex = native->Params().exStyle;
        EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
        EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
        EXPECT_TRUE(ex & WS_EX_TOPMOST);
        EXPECT_EQ(native->Params().owner, hwnd);
        EXPECT_NE(backend.GetActiveWindow(), dd) << "the drop-down never becomes the active window";
        // Combo width, three rows of 20 (less than dropHeight 200).
        const CRect combo = cb->GetWindowRect();
        // Host coordinates plus kHostAt give screen coordinates; 20dp rows at scale 100 are 20
        // pixels, so three rows make 60.
        EXPECT_EQ(native->GetRect(), CRect(kHostAt.x + combo.left, kHostAt.y + combo.bottom,
                                           kHostAt.x + combo.right, kHostAt.y + combo.bottom + 60));
        // The list fills the drop-down's root.
        SListBox* list = cb->GetListBox();
        EXPECT_EQ(list->GetParent(), cb->GetDropDownWnd()->GetRoot());
        EXPECT_TRUE(list->IsVisible(TRUE));
        EXPECT_EQ(list->GetWindowRect(), CRect(0, 0, combo.Width(), 60));
        EXPECT_TRUE(list->IsFocused());
        // Esc goes to the host window yet closes the drop-down. Afterwards the list is detached
        // again, hidden and back in the combo's container.
        backend.Key(hwnd, VK_ESCAPE);
        EXPECT_EQ(DropDownHwnd(cb), nullptr);
        EXPECT_FALSE(IsWindow(dd));
        EXPECT_EQ(cb->GetListBox()->GetParent(), nullptr);
        EXPECT_EQ(cb->GetListBox()->GetContainer(), cb->GetContainer());
        EXPECT_FALSE(cb->GetListBox()->IsVisible(FALSE));
    });
    EXPECT_EQ(cb->GetCurSel(), 1) << "Esc keeps the selection";
    EXPECT_TRUE(host.events.empty());
}

TEST_F(KitCombo, DropDownTakesTheOwnersScale) {
    // At scale 200 each 20dp row is 40 pixels, so three rows give 120; the list keeps the
    // drop-down's scale after closing.
    host.SetScale(200);
    SComboBox* cb = Cb();
    InAppLoop([&] {
        cb->DropDown();
        ASSERT_NE(cb->GetDropDownWnd(), nullptr);
        EXPECT_EQ(cb->GetDropDownWnd()->GetRoot()->GetScale(), 200);
        EXPECT_EQ(cb->GetListBox()->GetScale(), 200);
        EXPECT_EQ(backend.Native(DropDownHwnd(cb))->GetRect().Height(), 3 * 40);
        cb->CloseUp();
    });
    EXPECT_EQ(cb->GetListBox()->GetScale(), 200);
}

TEST_F(KitCombo, PickingAnItemSelectsAndCloses) {
    SComboBox* cb = Cb();
    std::vector<Seen> order;
    // Both subscriptions write into one vector to show the order: the list's change from 1 to 2
    // comes before the combo's change.
    cb->GetListBox()->subscribeEvent(EVT_LB_SELCHANGED, [&](EventArgs* evt) {
        auto* e = static_cast<EventLBSelChanged*>(evt);
        order.push_back({EVT_LB_SELCHANGED, e->nOldSel, e->nNewSel});
        return false;
    });
    cb->subscribeEvent(EVT_CB_SELCHANGE, [&](EventArgs* evt) {
        order.push_back({EVT_CB_SELCHANGE, static_cast<EventCBSelChange*>(evt)->nCurSel, 0});
        return false;
    });
    InAppLoop([&] {
        backend.Click(hwnd, cb->GetWindowRect().CenterPoint());
        const HWND dd = DropDownHwnd(cb);
        ASSERT_NE(dd, nullptr);
        // In drop-down coordinates the list starts at 0, so y = 50 is the middle of row 2 and y =
        // 5 lies in row 0.
        const CPoint row2(30, 2 * 20 + 10);
        backend.MouseMove(dd, CPoint(30, 5));
        EXPECT_EQ(cb->GetListBox()->GetHoverIndex(), 0) << "hover follows the pointer";
        backend.Click(dd, row2);
        // A pick closes and destroys the drop-down at once, while still inside the loop.
        EXPECT_EQ(DropDownHwnd(cb), nullptr);
        EXPECT_FALSE(IsWindow(dd));
    });
    EXPECT_EQ(cb->GetCurSel(), 2);
    EXPECT_EQ(cb->GetWindowText(), L"Gamma");
    EXPECT_EQ(order, (std::vector<Seen>{{EVT_LB_SELCHANGED, 1, 2}, {EVT_CB_SELCHANGE, 2, 0}}));
    // The host hears the combo's event, not the list's nor its command.
    EXPECT_EQ(host.events, (std::vector<Seen>{{EVT_CB_SELCHANGE, 2, 0}}));
    EXPECT_TRUE(host.commands.empty());
}

TEST_F(KitCombo, DropDownClosesWhenTheUserTurnsElsewhere) {
    struct Case {
        const char* name;
        std::function<void(SComboBox*, HWND dd)> act;
        int sel;
    };
    // Each way of turning away closes and destroys the drop-down. Only Enter keeps a row moved to
    // with the arrows; every other case leaves the selection at 1. In WM_ACTIVATEAPP, a wParam of
    // 0 means the application is losing activation.
    const Case kCases[] = {
        {"Esc", [this](SComboBox*, HWND) { backend.Key(hwnd, VK_ESCAPE); }, 1},
        {"Enter keeps the row picked with the arrows",
         [this](SComboBox*, HWND) {
             backend.Key(hwnd, VK_DOWN);
             backend.Key(hwnd, VK_RETURN);
         },
         2},
        {"press on another control",
         [this](SComboBox*, HWND) {
             backend.Click(hwnd, host.FindChildByName(L"other")->GetWindowRect().CenterPoint());
         },
         1},
        {"press on the combo again",
         [this](SComboBox* cb, HWND) { backend.Click(hwnd, cb->GetWindowRect().CenterPoint()); },
         1},
        {"application deactivated",
         [](SComboBox*, HWND dd) { SendMessage(dd, WM_ACTIVATEAPP, 0, 0); }, 1},
        {"closed by the window system", [this](SComboBox*, HWND dd) { backend.Close(dd); }, 1},
    };
    SComboBox* cb = Cb();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same selection and an empty command list.
        cb->SetCurSel(1);
        host.commands.clear();
        InAppLoop([&] {
            backend.Click(hwnd, cb->GetWindowRect().CenterPoint());
            const HWND dd = DropDownHwnd(cb);
            ASSERT_NE(dd, nullptr);
            // The action runs while the drop-down is open; afterwards both the combo's pointer to
            // it and the window itself must be gone.
            c.act(cb, dd);
            EXPECT_EQ(DropDownHwnd(cb), nullptr);
            EXPECT_FALSE(IsWindow(dd));
        });
        EXPECT_EQ(cb->GetCurSel(), c.sel);
        EXPECT_TRUE(host.commands.empty()) << "the closing press reaches nothing else";
        // The next click opens it again.
        InAppLoop([&] {
            backend.Click(hwnd, cb->GetWindowRect().CenterPoint());
            EXPECT_NE(DropDownHwnd(cb), nullptr);
            cb->CloseUp();
        });
    }
}

TEST_F(KitCombo, WheelAndArrowsWhileClosed) {
    struct Case {
        const wchar_t* combo;
        std::function<void(SComboBox*)> act;
        int sel;
        std::vector<int> fired;
    };
    const auto wheel = [this](int delta) {
        return [this, delta](SComboBox* cb) {
            backend.Wheel(hwnd, cb->GetWindowRect().CenterPoint(), delta);
        };
    };
    const auto key = [this](UINT vk) { return [this, vk](SComboBox*) { backend.Key(hwnd, vk); }; };
    // Each case starts on row 1 of three. A full notch moves one row, with a negative delta moving
    // down. Three notches still stop at the last row, and half a notch does nothing. canWheel=0
    // ignores the wheel but not the arrows. Each move fires one change carrying the new index, and
    // no case opens the drop-down.
    const Case kCases[] = {
        {L"cb", wheel(-WHEEL_DELTA), 2, {2}},
        {L"cb", wheel(WHEEL_DELTA), 0, {0}},
        {L"cb", wheel(-3 * WHEEL_DELTA), 2, {2}},
        {L"cb", wheel(WHEEL_DELTA / 2), 1, {}},
        {L"cb_nowheel", wheel(-WHEEL_DELTA), 1, {}},
        {L"cb_nowheel", wheel(WHEEL_DELTA), 1, {}},
        {L"cb", key(VK_DOWN), 2, {2}},
        {L"cb", key(VK_UP), 0, {0}},
        {L"cb_nowheel", key(VK_DOWN), 2, {2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(platform::WideToUtf8(c.combo));
        SComboBox* cb = Cb(c.combo);
        cb->SetCurSel(1);
        cb->SetFocus();
        host.events.clear();
        c.act(cb);
        EXPECT_EQ(cb->GetCurSel(), c.sel);
        // Only combo selection changes are compared; other recorded events are skipped.
        std::vector<int> fired;
        for (const Seen& s : host.events) {
            if (s.id == EVT_CB_SELCHANGE) fired.push_back(s.a);
        }
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(cb->GetDropDownWnd(), nullptr);
    }
    // At the ends the arrows stop.
    SComboBox* cb = Cb();
    cb->SetCurSel(2);
    cb->SetFocus();
    host.events.clear();
    backend.Key(hwnd, VK_DOWN);
    EXPECT_EQ(cb->GetCurSel(), 2);
    EXPECT_TRUE(host.events.empty());
}

TEST_F(KitCombo, PopupGoesBelowOrAboveByTheWorkArea) {
    // Each case fixes the work area and the list height, then gives whether CalcPopupRect puts the
    // list below and the screen rectangle it picks. The list goes below when it fits above the
    // work area's bottom (254 + 60 = 314 fits exactly), otherwise above when it fits under the
    // top. When neither side fits, it takes the side with more room and is cut to the work area:
    // 46 below against 30 above gives 254-300, and 26 below against 80 above gives 150-230.
    struct Case {
        const char* name;
        CRect work;
        int height;
        BOOL down;
        CRect rect;  // relative to the combo's screen rectangle (left, bottom)
    };
    // The combo is at (300, 230)-(420, 254) on the screen.
    const Case kCases[] = {
        {"room below", CRect(0, 0, 1920, 1040), 60, TRUE, CRect(300, 254, 420, 314)},
        {"exactly to the bottom", CRect(0, 0, 1920, 314), 60, TRUE, CRect(300, 254, 420, 314)},
        {"above when short below", CRect(0, 0, 1920, 300), 60, FALSE, CRect(300, 170, 420, 230)},
        {"neither: the larger side below", CRect(0, 200, 1920, 300), 60, TRUE,
         CRect(300, 254, 420, 300)},
        {"neither: the larger side above", CRect(0, 150, 1920, 280), 100, FALSE,
         CRect(300, 150, 420, 230)},
    };
    auto* cb = Find<PlacedCombo>(L"cb_placed");
    // This host rectangle plus the host's (100, 100) gives the screen position the cases assume.
    ASSERT_EQ(cb->GetWindowRect(), CRect(200, 130, 320, 154));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScreenInfo screen;
        screen.rect = CRect(0, 0, 1920, 1080);
        screen.workArea = c.work;
        screen.primary = true;
        // A single fake screen with the case's work area replaces the screen service for the one
        // call, and the previous service comes back before any check.
        SFakeScreens fixed({screen});
        IScreenService* previous = SetScreenService(&fixed);
        CRect rc;
        const BOOL down = cb->CalcPopupRect(c.height, rc);
        SetScreenService(previous);
        EXPECT_EQ(down, c.down);
        EXPECT_EQ(rc, c.rect);
    }
}

TEST_F(KitCombo, DropDownHeightFollowsTheRowsAndTheWorkArea) {
    auto* placed = Find<PlacedCombo>(L"cb_placed");
    for (int i = 0; i < 5; ++i) placed->AddString(L"row");
    // 5 rows of 20 and a bottom margin of 8; dropHeight 200 is more.
    EXPECT_EQ(placed->GetListBoxHeight(), 5 * 20 + 8);
    // A dropHeight lower than the rows need caps the list at that height.
    placed->SetAttribute(L"dropHeight", L"60", FALSE);
    EXPECT_EQ(placed->GetListBoxHeight(), 60);

    // 200 rows with dropHeight -1 would be 4000 high: the drop-down keeps
    // to the work area (1040 high) and the list scrolls.
    SComboBox* tall = Cb(L"cb_tall");
    for (int i = 0; i < 200; ++i) tall->AddString(L"row " + std::to_wstring(i));
    InAppLoop([&] {
        tall->DropDown();
        const HWND dd = DropDownHwnd(tall);
        ASSERT_NE(dd, nullptr);
        const CRect rc = backend.Native(dd)->GetRect();
        EXPECT_EQ(rc.top, kHostAt.y + tall->GetWindowRect().bottom);
        EXPECT_EQ(rc.bottom, 1040) << "down to the work area's bottom";
        SListBox* list = tall->GetListBox();
        EXPECT_TRUE(list->HasScrollBar(TRUE));
        // End, sent to the host, reaches the open list: it selects the last row and scrolls it
        // into view.
        backend.Key(hwnd, VK_END);
        EXPECT_EQ(tall->GetCurSel(), 199);
        const CRect last = list->GetItemRect(199);
        EXPECT_LE(last.bottom, list->GetClientRect().bottom) << "the last row scrolled into view";
        tall->CloseUp();
    });
}

TEST_F(KitCombo, EditModeFollowsTheSelectionAndSelectsWhatIsTyped) {
    SComboBox* cb = Cb(L"cb_edit");
    // The application's own edit control.
    ASSERT_NE(cb->GetEdit(), nullptr);
    ASSERT_TRUE(cb->GetEdit()->IsClass(SRichEdit::GetClassName()));
    auto* edit = static_cast<SRichEdit*>(cb->GetEdit());
    // Counts the edit's EN_CHANGE notifications, which stand for texts set on it.
    int sets = 0;
    edit->subscribeEvent(EventRENotify::EventID, [&sets](EventArgs* evt) {
        if (static_cast<EventRENotify*>(evt)->iNotify == EN_CHANGE) ++sets;
        return false;
    });
    EXPECT_EQ(edit->GetID(), IDC_CB_EDIT);
    EXPECT_EQ(edit->GetWindowText(), L"Alpha");
    EXPECT_EQ(edit->GetWindowRect(), cb->GetTextRect()) << "the edit fills the text area";
    struct Case {
        const char* name;
        std::function<void()> act;
        const wchar_t* text;
        int sel;
        int editSets;  // texts set on the edit, the user's included
    };
    // Each case starts from row 0 and must fire exactly one combo change with the resulting index.
    // Text equal to an item selects that item, while other text stays as typed and selects -1.
    // SetCurSel copies the row's text into the edit with a single set.
    const Case kCases[] = {
        {"typing an item's text selects it", [&] { edit->SetWindowText(L"Gamma"); }, L"Gamma", 2,
         1},
        {"other text selects nothing", [&] { edit->SetWindowText(L"Gam"); }, L"Gam", -1, 1},
        {"selecting fills the edit once", [&] { cb->SetCurSel(1); }, L"Beta", 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        cb->SetCurSel(0);
        host.events.clear();
        sets = 0;
        c.act();
        EXPECT_EQ(edit->GetWindowText(), c.text);
        EXPECT_EQ(cb->GetCurSel(), c.sel);
        EXPECT_EQ(cb->GetComboText(), c.text);
        EXPECT_EQ(sets, c.editSets);
        std::vector<int> fired;
        for (const Seen& s : host.events) {
            if (s.id == EVT_CB_SELCHANGE) fired.push_back(s.a);
        }
        EXPECT_EQ(fired, std::vector<int>{c.sel});
    }
    // Only the button opens the drop-down in edit mode.
    InAppLoop([&] {
        // A click on the edit leaves the drop-down closed, while the button opens it. The click
        // near the drop-down's top picks the first row, bringing back Alpha after the last case
        // left Beta selected.
        backend.Click(hwnd, edit->GetWindowRect().CenterPoint());
        EXPECT_EQ(cb->GetDropDownWnd(), nullptr);
        backend.Click(hwnd, cb->GetDropBtnRect().CenterPoint());
        ASSERT_NE(cb->GetDropDownWnd(), nullptr);
        backend.Click(cb->GetDropDownWnd()->GetHwnd(), CPoint(20, 10));
    });
    EXPECT_EQ(cb->GetCurSel(), 0);
    EXPECT_EQ(edit->GetWindowText(), L"Alpha");
}

TEST_F(KitCombo, DropDownGetsATooltipInTheLoopItWatches) {
    // The factory is installed before the drop-down is made, so the drop-down's window gets
    // exactly one tip. That tip sees the loop's messages through PreTranslateMessage and is
    // released once when the drop-down closes.
    auto factory = SAutoRefPtr<StubTipFactory>::Adopt(new StubTipFactory());
    SetToolTipFactory(factory);
    SComboBox* cb = Cb();
    HWND dd = nullptr;
    InAppLoop([&] {
        cb->DropDown();
        dd = DropDownHwnd(cb);
        ASSERT_NE(dd, nullptr);
        ASSERT_EQ(factory->hosts, std::vector<HWND>{dd});
        backend.MouseMove(dd, CPoint(10, 10));
        EXPECT_GT(factory->tips[0]->filtered, 0) << "the tooltip filters the running loop";
        cb->CloseUp();
    });
    EXPECT_EQ(factory->destroyed, 1);
}

TEST_F(KitCombo, ButtonKeepsRightAndDrawsItsState) {
    SComboBox* cb = Cb();
    const auto paint = [&] {
        auto rt = NewTarget();
        cb->RedrawRegion(rt, cb->GetWindowRect());
        return rt;
    };
    // The flat look: a 20-unit button at the right, the chevron in it.
    CRect btn = cb->GetDropBtnRect();
    // The button takes the client's full height at the right, and the text rectangle stops where
    // the button starts; the chevron is drawn as two lines, and the first begins inside the
    // button.
    EXPECT_EQ(btn, CRect(cb->GetClientRect().right - 20, cb->GetClientRect().top,
                         cb->GetClientRect().right, cb->GetClientRect().bottom));
    EXPECT_EQ(cb->GetTextRect().right, btn.left);
    const auto lines = paint()->OpsOf(SDrawOp::Kind::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(btn.PtInRect(lines[0].rect.TopLeft()));
    // At scale 200 the 20-unit width becomes 40; the scale goes back to 100 so the skin checks
    // below compare at the usual size.
    host.SetScale(200);
    EXPECT_EQ(cb->GetDropBtnRect().Width(), 40) << "the button scales";
    host.SetScale(100);

    // A skin draws by state: normal, hover, open, disabled.
    cb->SetAttribute(L"btnSkin", L"sk_btn", FALSE);
    // Finds the fill drawn exactly over the button's rectangle, or 0 when there is none.
    const auto btnFill = [&]() -> COLORREF {
        for (const SDrawOp& op : paint()->OpsOf(SDrawOp::Kind::FillRect)) {
            if (op.rect == cb->GetDropBtnRect()) return op.color;
        }
        return 0;
    };
    // sk_btn's normal, hover, pushdown and disable colours end in 1 to 4, and an open drop-down
    // draws as pushed.
    EXPECT_EQ(btnFill(), RGBOPAQUE(0, 0, 1));
    backend.MouseMove(hwnd, cb->GetDropBtnRect().CenterPoint());
    EXPECT_EQ(btnFill(), RGBOPAQUE(0, 0, 2));
    InAppLoop([&] {
        cb->DropDown();
        EXPECT_EQ(btnFill(), RGBOPAQUE(0, 0, 3));
        cb->CloseUp();
    });
    cb->EnableWindow(FALSE, TRUE);
    EXPECT_EQ(btnFill(), RGBOPAQUE(0, 0, 4));
}

TEST_F(KitCombo, KeysOpenTheDropDown) {
    SComboBox* cb = Cb();
    cb->SetFocus();
    InAppLoop([&] {
        backend.Key(hwnd, VK_F4);
        EXPECT_NE(cb->GetDropDownWnd(), nullptr) << "F4";
        backend.Key(hwnd, VK_F4);
        EXPECT_EQ(cb->GetDropDownWnd(), nullptr);
        // Alt is held with HoldKey around the arrow keys and released before the loop ends, so no
        // later key is read as Alt plus that key.
        backend.HoldKey(VK_MENU, true);
        backend.Key(hwnd, VK_DOWN);
        EXPECT_NE(cb->GetDropDownWnd(), nullptr) << "Alt+Down";
        backend.Key(hwnd, VK_UP);
        EXPECT_EQ(cb->GetDropDownWnd(), nullptr) << "Alt+Up";
        backend.HoldKey(VK_MENU, false);
    });
    // Opening and closing with keys never changes the selection.
    EXPECT_EQ(cb->GetCurSel(), 1);
}

TEST_F(KitCombo, DisabledComboDoesNotOpen) {
    SComboBox* cb = Cb();
    cb->EnableWindow(FALSE, TRUE);
    InAppLoop([&] {
        // A disabled combo ignores DropDown even when it is called from code.
        cb->DropDown();
        EXPECT_EQ(cb->GetDropDownWnd(), nullptr);
    });
}

TEST_F(KitCombo, DestroyingTheHostClosesAnOpenDropDown) {
    SComboBox* cb = Cb();
    HWND dd = nullptr;
    InAppLoop([&] {
        cb->DropDown();
        dd = DropDownHwnd(cb);
        ASSERT_NE(dd, nullptr);
        // Destroying the host from inside the loop must also destroy the pop-up; the fixture's
        // destructor then finds the host gone and skips its own destroy.
        host.DestroyWindow();
    });
    EXPECT_FALSE(IsWindow(dd));
}

}  // namespace
