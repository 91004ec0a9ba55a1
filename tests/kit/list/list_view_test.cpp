// The list view in a host on the fake backend: panels only for visible rows,
// recycled per view type while a long list scrolls; scrolling by wheel,
// keys and EnsureVisible; selection by click and keys with its events in
// order; row-panel clicks and the events of buttons inside rows reaching the
// list's subscribers; the adapter's notifications; flexible rows; hover;
// painting of rows, selection and dividers.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/list/adapter.h"
#include "tests/kit/list/list_fixture.h"

namespace {

using namespace kit;

// Rows "0", "1", ...; view type = position % viewTypes; flexible heights
// 20 + (position % 3) * 10.
class TestAdapter : public SAdapterBase {
public:
    // The optional flag is set in the destructor, letting a test see when the last reference to
    // the adapter is gone.
    TestAdapter(int count, bool* deleted = nullptr) : count(count), m_deleted(deleted) {}
    ~TestAdapter() override {
        if (m_deleted) *m_deleted = true;
    }

    int GetItemCount() override { return count; }
    // The template is applied only to an empty panel. Each bind counts itself and records, per
    // panel, the last row it showed and every view type it ever showed.
    void BindItemView(int position, SWindow* pItem, SXmlNode xmlTemplate) override {
        if (pItem->GetChildrenCount() == 0) pItem->InitFromXml(xmlTemplate);
        if (SWindow* txt = pItem->FindChildByName(L"txt")) {
            txt->SetWindowText(std::to_wstring(position));
        }
        pItem->SetUserData(static_cast<ULONG_PTR>(position));
        ++binds;
        boundTo[pItem] = position;
        typesOf[pItem].insert(GetViewType(position, 0));
    }
    int GetViewType(int position, DWORD) override { return position % viewTypes; }
    int GetViewTypeCount() override { return viewTypes; }
    CSize GetViewSize(int position, SWindow*, const CRect& rc) override {
        // Heights cycle 20, 30, 40: position 4 gives 20+1*10=30.
        return CSize(rc.Width(), 20 + (position % 3) * 10);
    }

    int count;
    int viewTypes = 1;
    int binds = 0;
    std::map<SWindow*, int> boundTo;
    std::map<SWindow*, std::set<int>> typesOf;

private:
    bool* m_deleted;
};

class ListView : public listtest::ListFixture {
protected:
    ListView() {
        lv = Find<SListView>(L"lv");
        for (int id : {EVT_LV_SELCHANGING, EVT_LV_SELCHANGED, EVT_ITEMPANEL_CLICK, int{EVT_CMD}}) {
            lv->subscribeEvent(id, [this](EventArgs* e) {
                Record(e);
                return false;
            });
        }
    }

    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // a literal + a temporary string.
    static void AddMove(std::string& line, int from, int to) {
        line += " ";
        line += std::to_string(from);
        line += "->";
        line += std::to_string(to);
    }

    // Selection lines get "old->new". A changing event whose target is cancelRow is vetoed through
    // bCancel, so that row never becomes selected. Panel clicks add the panel's row. Commands add
    // the sender's name and the row of the panel containing it, or -2 when the sender is not
    // inside a panel.
    void Record(EventArgs* e) {
        std::string line = std::to_string(e->GetID());
        if (auto* c = dynamic_cast<EventLVSelChanging*>(e)) {
            AddMove(line, c->iOldSel, c->iNewSel);
            if (c->iNewSel == cancelRow) c->bCancel = TRUE;
        }
        if (auto* c = dynamic_cast<EventLVSelChanged*>(e)) AddMove(line, c->iOldSel, c->iNewSel);
        if (auto* c = dynamic_cast<EventItemPanelClick*>(e)) {
            line += " row " + std::to_string(static_cast<SItemPanel*>(c->Sender())->GetItemIndex());
        }
        if (e->GetID() == EVT_CMD) {
            SItemPanel* panel = SItemPanel::FromChild(static_cast<SWindow*>(e->Sender()));
            line += " ";
            line += platform::WideToUtf8(e->NameFrom());
            line += " row ";
            line += std::to_string(panel ? panel->GetItemIndex() : -2);
        }
        seen.push_back(line);
    }

    // Sets a new adapter of `count` rows; the list keeps the only reference.
    TestAdapter* Attach(int count, int viewTypes = 1, SListView* list = nullptr) {
        // Adopt takes the new object's reference, so after SetAdapter the list holds the only one.
        auto adapter = SAutoRefPtr<TestAdapter>::Adopt(new TestAdapter(count));
        adapter->viewTypes = viewTypes;
        EXPECT_TRUE((list ? list : lv)->SetAdapter(adapter));
        return adapter;
    }

    // Row `i` in host coordinates with the current scroll position.
    CRect RowRect(int i) const {
        const CRect client = lv->GetClientRect();
        // Fixed 20-pixel rows plus 2-pixel dividers give a 22-pixel stride. For example, row 3 at
        // scroll 40 starts 66-40=26 below the client top.
        const int top = client.top + i * 22 - lv->GetScrollPos(TRUE);
        return CRect(client.left, top, client.right, top + 20);
    }

    // Every visible row shows its own index in order, at its place.
    void ExpectRowsInPlace(TestAdapter* adapter, const std::string& label) {
        const CRect client = lv->GetClientRect();
        const int scroll = lv->GetScrollPos(TRUE);
        // The expected first visible row is the one the locator maps the scroll offset to.
        const int first = lv->GetItemLocator()->Position2Item(scroll);
        ASSERT_EQ(lv->GetFirstVisibleItem(), first) << label;
        int expected = first;
        for (int i = first; i < adapter->count; ++i) {
            SItemPanel* panel = lv->GetItemPanel(i);
            // The walk stops at the first row without a panel.
            if (!panel) break;
            ASSERT_EQ(panel->GetItemIndex(), expected) << label;
            ASSERT_EQ(adapter->boundTo[panel], i) << label;
            ASSERT_EQ(panel->FindChildByName(L"txt")->GetWindowText(), std::to_wstring(i)) << label;
            ASSERT_EQ(panel->GetWindowRect(), RowRect(i)) << label;
            ASSERT_TRUE(panel->IsVisible(FALSE)) << label;
            ++expected;
        }
        // Every visible panel must have been walked, with no stray extra ones.
        ASSERT_EQ(expected - first, lv->GetVisiblePanelCount()) << label;
        // The rows reach the bottom edge unless the list ends.
        if (expected < adapter->count) {
            // The last shown row plus its divider must reach the bottom edge.
            ASSERT_GE(RowRect(expected - 1).bottom + 2, client.bottom) << label;
        }
    }

    SListView* lv = nullptr;
    std::vector<std::string> seen;
    int cancelRow = -100;
};

TEST_F(ListView, PanelsAreRecycledWhileALongListScrolls) {
    TestAdapter* adapter = Attach(1000);
    const CRect client = lv->GetClientRect();
    EXPECT_TRUE(lv->HasScrollBar(TRUE));
    EXPECT_EQ(client.Height(), 200);
    // 1000 rows at a 22-pixel stride minus the divider after the last row gives 21998.
    EXPECT_EQ(lv->GetItemLocator()->GetTotalHeight(), 1000 * 22 - 2);
    ExpectRowsInPlace(adapter, "start");
    // Row 9 starts at 198 of the 200-pixel client, so it is partly shown and makes the tenth
    // panel.
    EXPECT_EQ(lv->GetVisiblePanelCount(), 10);

    // Through the whole list by the wheel over the rows.
    const CPoint over(100, 150);
    backend.MouseMove(hwnd, over);
    const int maxPos = lv->GetMaxScrollPos(TRUE);
    // The scroll range is the total height minus the 200-pixel client.
    EXPECT_EQ(maxPos, 1000 * 22 - 2 - 200);
    int steps = 0;
    std::set<SWindow*> panels;
    // The step cap ends the loop even if scrolling stops moving.
    while (lv->GetScrollPos(TRUE) < maxPos && steps < 1000) {
        const int before = lv->GetScrollPos(TRUE);
        backend.Wheel(hwnd, over, -WHEEL_DELTA);
        // Each notch scrolls 40 pixels, clamped at the end of the range.
        ASSERT_EQ(lv->GetScrollPos(TRUE), std::min(before + 40, maxPos));
        ExpectRowsInPlace(adapter, "step " + std::to_string(steps));
        ASSERT_LE(lv->GetVisiblePanelCount(), 11);
        // Partial rows at the top and bottom allow 11 visible panels, and only a couple more are
        // kept cached.
        ASSERT_LE(lv->GetVisiblePanelCount() + lv->GetCachedPanelCount(), 13);
        for (const auto& [panel, row] : adapter->boundTo) panels.insert(panel);
        ++steps;
    }
    EXPECT_EQ(lv->GetScrollPos(TRUE), maxPos);
    EXPECT_NE(lv->GetItemPanel(999), nullptr);
    EXPECT_EQ(lv->GetItemPanel(999)->GetWindowRect().bottom, client.bottom);
    EXPECT_LE(panels.size(), 13u) << "panels are made once and reused";
    // Each of the 1000 rows is bound at least once on the way down.
    EXPECT_GT(adapter->binds, 1000) << "every row was bound on its way through";
}

TEST_F(ListView, PanelsArePooledPerViewType) {
    TestAdapter* adapter = Attach(300, 3);
    const CPoint over(100, 150);
    backend.MouseMove(hwnd, over);
    for (int i = 0; i < 60; ++i) {
        // Forty notches down, then twenty double notches back up, so the view passes the top
        // again.
        backend.Wheel(hwnd, over, i < 40 ? -WHEEL_DELTA : 2 * WHEEL_DELTA);
        ExpectRowsInPlace(adapter, "step " + std::to_string(i));
    }
    for (const auto& [panel, types] : adapter->typesOf) {
        EXPECT_EQ(types.size(), 1u) << "a panel only ever shows rows of one view type";
    }
    // Allows at most six panels per view type.
    EXPECT_LE(adapter->typesOf.size(), 3u * 6u);
    EXPECT_LE(lv->GetVisiblePanelCount() + lv->GetCachedPanelCount(),
              static_cast<int>(adapter->typesOf.size()));
}

TEST_F(ListView, WheelKeysAndEnsureVisibleScroll) {
    Attach(1000);
    backend.Click(hwnd, CPoint(50, 85));  // row 0, gives the list the focus
    ASSERT_TRUE(lv->IsFocused());
    ASSERT_EQ(lv->GetSel(), 0);
    const int maxPos = lv->GetMaxScrollPos(TRUE);
    struct Step {
        const char* label;
        UINT key;    // 0: no key
        int wheel;   // notches, down positive
        int ensure;  // -1: none
        int sel, pos;
    };
    // A page down selects row 18 and scrolls until its bottom, 18*22+20=416, meets the 200-pixel
    // edge: 216. Ensuring row 50 scrolls to 50*22+20-200=920. Row 45 starts at 990, inside
    // 920..1120, so nothing moves. Row 10 at 220 is above the view, so it moves to the top. Row
    // 1000 does not exist, and nothing changes. EnsureVisible never changes the selection.
    const Step kSteps[] = {
        {"wheel down", 0, 1, -1, 0, 40},
        {"wheel up past the top", 0, -2, -1, 0, 0},
        {"down", VK_DOWN, 0, -1, 1, 0},
        {"down", VK_DOWN, 0, -1, 2, 0},
        {"up", VK_UP, 0, -1, 1, 0},
        {"end", VK_END, 0, -1, 999, maxPos},
        {"down at the end", VK_DOWN, 0, -1, 999, maxPos},
        {"home", VK_HOME, 0, -1, 0, 0},
        {"up at the top", VK_UP, 0, -1, 0, 0},
        // A page down; the last visible row (18, partly shown) is made whole.
        {"page down", VK_NEXT, 0, -1, 18, 18 * 22 + 20 - 200},
        {"page up", VK_PRIOR, 0, -1, 0, 0},
        {"down to a row below the view", 0, 0, 50, 0, 50 * 22 + 20 - 200},
        {"a visible row", 0, 0, 45, 0, 50 * 22 + 20 - 200},
        {"up to a row above the view", 0, 0, 10, 0, 10 * 22},
        {"no such row", 0, 0, 1000, 0, 10 * 22},
    };
    for (const Step& s : kSteps) {
        if (s.key) backend.Key(hwnd, s.key);
        if (s.wheel) backend.Wheel(hwnd, CPoint(100, 150), -s.wheel * WHEEL_DELTA);
        if (s.ensure >= 0) lv->EnsureVisible(s.ensure);
        EXPECT_EQ(lv->GetSel(), s.sel) << s.label;
        EXPECT_EQ(lv->GetScrollPos(TRUE), s.pos) << s.label;
    }
    lv->EnsureVisible(50);
    ASSERT_NE(lv->GetItemPanel(50), nullptr);
    // From 220, row 50 lies below the view and is aligned to the bottom.
    EXPECT_EQ(lv->GetItemPanel(50)->GetWindowRect().bottom, lv->GetClientRect().bottom)
        << "a row below the view ends at the bottom edge";
    lv->EnsureVisible(3);
    // Row 3 lies above the view and is aligned to the top.
    EXPECT_EQ(lv->GetItemPanel(3)->GetWindowRect().top, lv->GetClientRect().top);
}

TEST_F(ListView, TheScrollBarMovesTheRows) {
    TestAdapter* adapter = Attach(1000);
    const CRect down = lv->GetSbPartRect(TRUE, SbPart::LineDown);
    ASSERT_FALSE(down.IsRectEmpty());
    backend.Click(hwnd, down.CenterPoint());
    // The line-down arrow scrolls by exactly one line.
    EXPECT_EQ(lv->GetScrollPos(TRUE), lv->GetScrollLineSize(TRUE));
    ExpectRowsInPlace(adapter, "arrow");
    // Dragging the thumb tracks the rows as it goes.
    const CPoint thumb = lv->GetSbPartRect(TRUE, SbPart::Thumb).CenterPoint();
    backend.MouseMove(hwnd, thumb);
    backend.Mouse(hwnd, WM_LBUTTONDOWN, thumb, MK_LBUTTON);
    // Over a 21800-pixel range, a 50-pixel thumb move carries the rows more than 1000 pixels.
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(thumb.x, thumb.y + 50), MK_LBUTTON);
    const int tracked = lv->GetScrollPos(TRUE);
    EXPECT_GT(tracked, 1000);
    ExpectRowsInPlace(adapter, "thumb");
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(thumb.x, thumb.y + 50));
    // Releasing the thumb keeps the tracked position.
    EXPECT_EQ(lv->GetScrollPos(TRUE), tracked);
    // Setting the position from code shows the rows there too.
    lv->SetScrollPos(TRUE, 5000, TRUE);
    ExpectRowsInPlace(adapter, "code");
    // At 5000 the first visible row is 5000/22=227.
    EXPECT_EQ(lv->GetFirstVisibleItem(), 5000 / 22);
}

TEST_F(ListView, ClicksSelectRowsWithEventsInOrder) {
    Attach(6);
    struct Step {
        const char* label;
        CPoint at;
        std::vector<std::string> events;
        int sel;
    };
    // A first click gives changing, changed and then the panel click. Clicking the selected row
    // again only gives the panel click. Row 4's button at x 220 adds its command after the panel
    // click. Row 5 is vetoed, so only the changing line fires and the selection stays 4. The six
    // rows end at y 210, so y 250 hits no row. The label fires its own command without any
    // selection change.
    const std::vector<Step> kSteps = {
        {"click row 2",
         CPoint(170, 80 + 2 * 22 + 10),
         {"15100 -1->2", "15101 -1->2", "10007 row 2"},
         2},
        {"again", CPoint(175, 80 + 2 * 22 + 5), {"10007 row 2"}, 2},
        {"row 4's button",
         CPoint(220, 80 + 4 * 22 + 10),
         {"15100 2->4", "15101 2->4", "10007 row 4", "10000 btn row 4"},
         4},
        {"cancelled", CPoint(170, 80 + 5 * 22 + 10), {"15100 4->5", "10007 row 5"}, 4},
        {"below the rows", CPoint(50, 250), {}, 4},
        {"a label fires its own command",
         CPoint(20, 80 + 4 * 22 + 10),
         {"10007 row 4", "10000 txt row 4"},
         4},
    };
    cancelRow = 5;
    for (const Step& s : kSteps) {
        seen.clear();
        backend.Click(hwnd, s.at);
        EXPECT_EQ(seen, s.events) << s.label;
        EXPECT_EQ(lv->GetSel(), s.sel) << s.label;
    }
    // A panel's checked state follows the selection.
    EXPECT_TRUE(lv->GetItemPanel(4)->IsChecked());
    EXPECT_FALSE(lv->GetItemPanel(2)->IsChecked());
    // The row's button command went on to the host too.
    bool hostSawButton = false;
    // After the list's subscribers, the button's command still reaches the host.
    for (const listtest::Seen& e : host.events)
        hostSawButton |= e.id == EVT_CMD && e.from == L"btn";
    EXPECT_TRUE(hostSawButton);

    // From code: rows past the end are refused, negative rows mean none.
    seen.clear();
    // Row 6 is past the six rows and is refused. -7 clears the selection, firing both selection
    // lines because notification is on.
    lv->SetSel(6, TRUE);
    EXPECT_EQ(lv->GetSel(), 4);
    lv->SetSel(-7, TRUE);
    EXPECT_EQ(lv->GetSel(), -1);
    EXPECT_EQ(seen, (std::vector<std::string>{"15100 4->-1", "15101 4->-1"}));
    EXPECT_FALSE(lv->GetItemPanel(4)->IsChecked());
    seen.clear();
    // Without the notify argument nothing is recorded.
    lv->SetSel(3);
    EXPECT_TRUE(seen.empty()) << "no events without notify";
}

TEST_F(ListView, AdapterNotificationsReachTheView) {
    bool deleted = false;
    auto owned = SAutoRefPtr<TestAdapter>::Adopt(new TestAdapter(5, &deleted));
    TestAdapter* adapter = owned;
    ASSERT_TRUE(lv->SetAdapter(owned));
    // Setting the adapter registers the list as its single observer.
    EXPECT_EQ(adapter->ObserverCount(), 1u);
    owned.Reset();
    EXPECT_FALSE(deleted) << "the list keeps its own reference";
    // Five rows fit into 200 pixels, so there is no scroll bar.
    EXPECT_EQ(lv->GetVisiblePanelCount(), 5);
    EXPECT_FALSE(lv->HasScrollBar(TRUE));

    adapter->count = 50;
    adapter->notifyDataSetChanged();
    // With 50 rows, ten panels are visible and the range is 50*22-2-200=898.
    EXPECT_EQ(lv->GetVisiblePanelCount(), 10);
    EXPECT_TRUE(lv->HasScrollBar(TRUE));
    EXPECT_EQ(lv->GetMaxScrollPos(TRUE), 50 * 22 - 2 - 200);

    lv->SetSel(30);
    adapter->count = 2;
    // Shrinking to two rows drops the selection on row 30.
    adapter->notifyDataSetChanged();
    EXPECT_EQ(lv->GetSel(), -1) << "the current row is gone";
    EXPECT_EQ(lv->GetVisiblePanelCount(), 2);
    EXPECT_FALSE(lv->HasScrollBar(TRUE));

    // Invalidated: nothing now, the rows are bound again at the next paint.
    int binds = adapter->binds;
    // Invalidation rebinds nothing at once; the next paint rebinds both rows.
    adapter->notifyDataSetInvalidated();
    EXPECT_EQ(adapter->binds, binds);
    backend.PaintAll();
    EXPECT_EQ(adapter->binds, binds + 2);

    binds = adapter->binds;
    // A shown row is rebound. Row 40 is past the two rows and causes no bind.
    adapter->notifyItemDataChanged(1);
    EXPECT_GT(adapter->binds, binds);
    binds = adapter->binds;
    adapter->notifyItemDataChanged(40);
    EXPECT_EQ(adapter->binds, binds) << "a row that is not shown";

    // Removing the adapter drops the list's reference, which destroys the adapter and frees the
    // panels.
    ASSERT_TRUE(lv->SetAdapter(nullptr));
    EXPECT_TRUE(deleted) << "the list dropped its reference";
    EXPECT_EQ(lv->GetVisiblePanelCount(), 0);
}

TEST_F(ListView, FlexibleRowsTakeTheAdaptersHeights) {
    auto* flex = Find<SListView>(L"lv_flex");
    TestAdapter* adapter = Attach(40, 1, flex);
    IListViewItemLocator* locator = flex->GetItemLocator();
    ASSERT_FALSE(locator->IsFixHeight());
    const CRect client = flex->GetClientRect();
    int top = client.top;
    // Rows stack with 1-pixel gaps: the next top is the previous bottom plus one, and the heights
    // cycle 20, 30, 40.
    for (int i = 0; flex->GetItemPanel(i); ++i) {
        const CRect rc = flex->GetItemPanel(i)->GetWindowRect();
        EXPECT_EQ(rc.top, top) << i;
        EXPECT_EQ(rc.Height(), 20 + (i % 3) * 10) << i;
        top = rc.bottom + 1;
    }
    EXPECT_GE(top, client.bottom);
    // Rows never shown keep the default height until they are bound.
    EXPECT_EQ(locator->GetItemHeight(39), 30);
    flex->EnsureVisible(39);
    // Binding row 39 measures it: 39%3=0, so 20.
    EXPECT_EQ(locator->GetItemHeight(39), 20);
    EXPECT_EQ(flex->GetItemPanel(39)->GetWindowRect().bottom, client.bottom);
    // A row in the middle, measured only on the way: still at the edge.
    flex->EnsureVisible(0);
    adapter->notifyDataSetChanged();  // heights measured so far are forgotten
    flex->EnsureVisible(20);
    // 20%3=2 gives 40, and the row is still placed at the bottom edge.
    EXPECT_EQ(locator->GetItemHeight(20), 20 + (20 % 3) * 10);
    EXPECT_EQ(flex->GetItemPanel(20)->GetWindowRect().bottom, client.bottom);
    EXPECT_EQ(adapter->count, 40);
}

TEST_F(ListView, HoverFollowsThePointerAndTheRows) {
    Attach(100);
    // Hover moves from row 3 to row 4 as the pointer does.
    backend.MouseMove(hwnd, CPoint(50, 80 + 3 * 22 + 5));
    EXPECT_TRUE(lv->GetItemPanel(3)->GetState() & WndState_Hover);
    backend.MouseMove(hwnd, CPoint(50, 80 + 4 * 22 + 5));
    EXPECT_FALSE(lv->GetItemPanel(3)->GetState() & WndState_Hover);
    EXPECT_TRUE(lv->GetItemPanel(4)->GetState() & WndState_Hover);
    // The wheel moves the rows under the resting pointer.
    backend.Wheel(hwnd, CPoint(50, 80 + 4 * 22 + 5), -WHEEL_DELTA);
    // The wheel moves other rows under the resting pointer, the hover follows to that row, and
    // only one panel stays hovered.
    const int under = lv->HitTest(CPoint(50, 80 + 4 * 22 + 5));
    EXPECT_NE(under, 4);
    EXPECT_TRUE(lv->GetItemPanel(under)->GetState() & WndState_Hover);
    int hovered = 0;
    for (int i = 0; i < 100; ++i) {
        if (SItemPanel* p = lv->GetItemPanel(i))
            hovered += (p->GetState() & WndState_Hover) ? 1 : 0;
    }
    EXPECT_EQ(hovered, 1);
    backend.MouseMove(hwnd, CPoint(500, 20));
    EXPECT_FALSE(lv->GetItemPanel(under)->GetState() & WndState_Hover);

    // The cursor of a window inside a row.
    SItemPanel* row = lv->GetItemPanel(under + 1);
    // The cursor attribute is set at run time on the button in the row below the hovered one.
    row->FindChildByName(L"btn")->SetAttribute(L"cursor", L"hand", FALSE);
    const CRect btn = row->FindChildByName(L"btn")->GetWindowRect();
    backend.MouseMove(hwnd, btn.CenterPoint());
    EXPECT_EQ(backend.Native(hwnd)->Cursor(), L"hand");
    // And its tooltip.
    row->FindChildByName(L"btn")->SetAttribute(L"tip", L"Remove", FALSE);
    SwndToolTipInfo info;
    // Over the button the tooltip gives its text, its rectangle and its own handle. At x 20 there
    // is neither tooltip nor hand cursor.
    ASSERT_TRUE(lv->UpdateToolTip(btn.CenterPoint(), info));
    EXPECT_EQ(info.strTip, L"Remove");
    EXPECT_EQ(info.rcTarget, btn);
    EXPECT_EQ(info.swnd, row->FindChildByName(L"btn")->GetSwnd());
    backend.MouseMove(hwnd, CPoint(20, btn.CenterPoint().y));
    EXPECT_EQ(backend.Native(hwnd)->Cursor(), L"arrow");
    EXPECT_FALSE(lv->UpdateToolTip(CPoint(20, btn.CenterPoint().y), info));
}

TEST_F(ListView, PaintsRowsSelectionAndDividers) {
    Attach(100);
    lv->SetSel(1);
    host.InvalidateAll();
    backend.PaintAll();
    SRecordingRenderTarget& rt = backend.Native(hwnd)->Buffer();
    std::vector<std::wstring> texts;
    std::vector<CRect> dividers;
    CRect selection;
    for (const SDrawOp& op : rt.Ops()) {
        // Only text inside the list's area is kept: x below 300 and y from 80, which leaves out
        // lv_flex at 310.
        if (op.kind == SDrawOp::Kind::Text && op.rect.left < 300 && op.rect.top >= 80) {
            texts.push_back(op.text);
        }
        if (op.kind == SDrawOp::Kind::FillRect && op.color == RGBOPAQUE(0xDD, 0xDD, 0xDD)) {
            dividers.push_back(op.rect);
        }
        if (op.kind == SDrawOp::Kind::FillRect && op.color == RGBOPAQUE(0xDC, 0xE8, 0xFD)) {
            selection = op.rect;
        }
    }
    ASSERT_GE(texts.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(texts[i], std::to_wstring(i));
    EXPECT_EQ(selection, RowRect(1));
    ASSERT_GE(dividers.size(), 9u);
    // The first divider lies under row 0, from y 80+20=100 to 102, across the client width.
    EXPECT_EQ(dividers[0], CRect(0, 100, lv->GetClientRect().right, 102));

    // Disabled: a veil over the rows.
    lv->EnableWindow(FALSE, TRUE);
    backend.PaintAll();
    bool veiled = false;
    for (const SDrawOp& op : backend.Native(hwnd)->Buffer().Ops()) {
        // When disabled, a half-alpha fill covers the whole client area.
        veiled |= op.kind == SDrawOp::Kind::FillRect && op.rect == lv->GetClientRect() &&
                  GetAValue(op.color) == 0x80;
    }
    EXPECT_TRUE(veiled);
}

TEST_F(ListView, ScaleReachesEveryPanel) {
    Attach(100);
    backend.MouseMove(hwnd, CPoint(100, 150));
    // Five notches down leave some panels in the pools before scaling.
    backend.Wheel(hwnd, CPoint(100, 150), -5 * WHEEL_DELTA);  // some panels in the pools
    lv->SendSwndMessage(UM_SETSCALE, 150);
    for (int i = 0; i < 100; ++i) {
        if (SItemPanel* p = lv->GetItemPanel(i)) {
            EXPECT_EQ(p->GetScale(), 150);
            EXPECT_EQ(p->FindChildByName(L"txt")->GetScale(), 150);
        }
    }
}

}  // namespace

namespace {

using namespace kit;

class ListViewTimers : public listtest::ListFixture {};

TEST_F(ListViewTimers, WindowsInsideRowsGetTheirTimers) {
    auto* lv = Find<SListView>(L"lv");
    // Thirty rows with no data; the template only builds each panel once.
    class Rows : public SAdapterBase {
    public:
        int GetItemCount() override { return 30; }
        void BindItemView(int, SWindow* pItem, SXmlNode xmlTemplate) override {
            if (pItem->GetChildrenCount() == 0) pItem->InitFromXml(xmlTemplate);
        }
    };
    ASSERT_TRUE(lv->SetAdapter(SAutoRefPtr<Rows>::Adopt(new Rows())));
    // The row template holds a probe window that logs the messages it gets.
    auto* probe = static_cast<kittest::ProbeWnd*>(lv->GetItemPanel(1)->FindChildByName(L"probe"));
    ASSERT_NE(probe, nullptr);
    // A 10 ms timer with id 5. The test waits for three ticks and checks that each carries the
    // window's own id.
    ASSERT_TRUE(probe->SetTimer(5, 10));
    ASSERT_TRUE(kittest::RunUntil([&] { return probe->Count(WM_TIMER) >= 3; }));
    for (const auto& s : probe->seen) {
        if (s.msg == WM_TIMER) {
            EXPECT_EQ(s.wParam, 5u) << "the window's own id";
        }
    }
    ASSERT_TRUE(probe->KillTimer(5));
    // Killing the same timer a second time reports failure.
    EXPECT_FALSE(probe->KillTimer(5));

    // Keys other than the list's own go to the current row's focused window.
    lv->SetSel(1);
    probe->SetFocus();
    EXPECT_TRUE(lv->IsFocused()) << "the list holds the focus for its rows";
    probe->seen.clear();
    // A letter reaches the probe as one key-down and one char.
    backend.Key(hwnd, 'A');
    EXPECT_EQ(probe->Count(WM_KEYDOWN), 1);
    EXPECT_EQ(probe->Count(WM_CHAR), 1);
    backend.Key(hwnd, VK_DOWN);
    // The arrow key is used by the list and never reaches the probe.
    EXPECT_EQ(probe->Count(WM_KEYDOWN), 1) << "arrows move the current row";
    EXPECT_EQ(lv->GetSel(), 2);
    EXPECT_EQ(probe->Count(WM_KILLFOCUS), 1) << "a row that stops being current loses its focus";

    // A timer ends with its panel.
    auto* other = static_cast<kittest::ProbeWnd*>(lv->GetItemPanel(2)->FindChildByName(L"probe"));
    ASSERT_TRUE(other->SetTimer(6, 10));
    // The extra reference keeps the window object alive so its tick count can be read after the
    // list drops its panels.
    SAutoRefPtr<SWindow> keep(other);
    ASSERT_TRUE(lv->SetAdapter(nullptr));
    const int ticks = other->Count(WM_TIMER);
    // Waits 60 ms with a condition that is never met, then checks that no tick arrived.
    kittest::RunUntil([] { return false; }, 60);
    EXPECT_EQ(other->Count(WM_TIMER), ticks);
}

}  // namespace

namespace {

using namespace kit;

// Rows whose look depends on the hover: view type 1 under the pointer, 0
// otherwise; the adapter asks for a rebind whenever a row's hover changes.
class HoverLookAdapter : public SAdapterBase {
public:
    int GetItemCount() override { return 30; }
    void BindItemView(int position, SWindow* pItem, SXmlNode xmlTemplate) override {
        if (pItem->GetChildrenCount() == 0) pItem->InitFromXml(xmlTemplate);
        // Subscribes to state changes of the panel at each bind.
        pItem->subscribeEvent(&HoverLookAdapter::OnStateChanged, this);
        // Records the view type the row would have at its current state.
        lastType[position] = GetViewType(position, pItem->GetState());
        ++binds;
    }
    int GetViewType(int, DWORD state) override { return (state & WndState_Hover) ? 1 : 0; }
    int GetViewTypeCount() override { return 2; }

    bool OnStateChanged(EventSwndStateChanged* evt) {
        // Every hover change reports the whole data set as changed. The rows are rebound, and the
        // hovered row can move to a panel of the other view type.
        if (evt->CheckState(WndState_Hover)) notifyDataSetChanged();
        return false;
    }

    std::map<int, int> lastType;
    int binds = 0;
};

class ListViewHoverLook : public listtest::ListFixture {};

TEST_F(ListViewHoverLook, HoveredRowSwitchesToItsOwnPanel) {
    auto* lv = Find<SListView>(L"lv");
    auto adapter = SAutoRefPtr<HoverLookAdapter>::Adopt(new HoverLookAdapter());
    ASSERT_TRUE(lv->SetAdapter(adapter));
    // Row 4 twice checks that moving within the same row keeps a single hovered row.
    for (int row : {3, 4, 4, 7}) {
        const int binds = adapter->binds;
        backend.MouseMove(hwnd, CPoint(170, 80 + row * 22 + 5));
        SItemPanel* panel = lv->GetItemPanel(row);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->GetState() & WndState_Hover) << row;
        EXPECT_EQ(adapter->lastType[row], 1) << row;
        int hovered = 0;
        for (int i = 0; i < 30; ++i) {
            SItemPanel* p = lv->GetItemPanel(i);
            if (!p) continue;
            hovered += (p->GetState() & WndState_Hover) ? 1 : 0;
            if (i != row) {
                EXPECT_EQ(adapter->lastType[i], 0) << i;
            }
        }
        EXPECT_EQ(hovered, 1);
        // Allows at most forty binds per move.
        EXPECT_LE(adapter->binds - binds, 4 * 10) << "a few passes at most";
    }
    backend.MouseMove(hwnd, CPoint(500, 20));
    // Once the pointer leaves, the last hovered row is bound as view type 0 again.
    EXPECT_EQ(adapter->lastType[7], 0);
}

}  // namespace
