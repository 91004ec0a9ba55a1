// The multi-selection list view in a host on the fake backend, driven
// through the host's hit test and input path: selection by click, Ctrl,
// Shift and box; dragging rows with the drop line; automatic scrolling
// during a box selection; keys; scroll bars; columns placed by the header;
// painting of the box and the drop line; the rows' area for the list
// helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kit/core/color.h"
#include "platform/utf.h"
#include "tests/kit/kit_host_fixture.h"
#include "tests/kit/kit_test_support.h"
#include "tests/uiext/list/mclist_gallery.h"
#include "uiext/header/sheader_ctrl_ex.h"
#include "uiext/helpers/window_text.h"
#include "uiext/list/smc_list_view_ex.h"

KIT_DECLARE_EMBEDDED_FILES(UiextListTestResources);

namespace {

using namespace kit;
using mclisttest::McListState;
using mclisttest::SampleMcAdapter;

class ListHost : public SHostWnd {
public:
    // The host is built from the layout resource named here, which the fixture's provider
    // supplies.
    ListHost() : SHostWnd(L"LAYOUT:XML_MCLIST") {}
};

// "lv": 300 x 245 at 0,0, header 30 high, fixed 20-pixel rows with 2-pixel
// dividers (row i starts at y 30 + 22 i), three equal columns c0..c2;
// "lv_wide" at 320,0: a 400-pixel header of two columns and flexible rows.
class McListView : public kittest::HostFixture {
public:
    // Public: the tables' gestures drive the fixture from lambdas.
    McListView() {
        // The window classes are registered, and the provider added, before host.Create, so the
        // layout can find its resource and create both controls.
        app->RegisterWindowClass<SMCListViewEx>();
        app->RegisterWindowClass<SHeaderCtrlEx>();
        resources = CreateResProvider(RES_PE);
        resources->Init(reinterpret_cast<WPARAM>(&UiextListTestResources()), 0);
        app->AddResProvider(resources, nullptr);
        // Created and shown inside the constructor, so every test starts with a laid-out host.
        hwnd = host.Create();
        host.ShowWindow(SW_SHOW);
        lv = Find(L"lv");
        wide = Find(L"lv_wide");
        // Each handler only appends a line such as "changing 0->-1"; tests clear events before the
        // gesture they check.
        lv->subscribeEvent(EVT_LV_SELCHANGING, [this](EventArgs* e) {
            auto* c = static_cast<EventLVSelChanging*>(e);
            events.push_back("changing " + std::to_string(c->iOldSel) + "->" +
                             std::to_string(c->iNewSel));
            return false;
        });
        lv->subscribeEvent(EVT_LV_SELCHANGED, [this](EventArgs* e) {
            auto* c = static_cast<EventLVSelChanged*>(e);
            events.push_back("changed " + std::to_string(c->iOldSel) + "->" +
                             std::to_string(c->iNewSel));
            return false;
        });
    }
    ~McListView() override {
        // Destroys the window only if it is still alive.
        if (IsWindow(hwnd)) host.DestroyWindow();
    }

    SMCListViewEx* Find(const wchar_t* name) {
        SWindow* w = host.FindChildByName(name);
        // EXPECT rather than ASSERT, so a missing child is reported and a null pointer is
        // returned.
        EXPECT_TRUE(w != nullptr && w->IsClass(SMCListViewEx::GetClassName()))
            << platform::WideToUtf8(name);
        return static_cast<SMCListViewEx*>(w);
    }

    // A new adapter of `count` rows on the list, and the manual clock.
    SampleMcAdapter* Attach(int count, SMCListViewEx* list = nullptr) {
        list = list ? list : lv;
        // Attaches with no gesture and then swaps in a tick source that returns now. Time moves
        // only when a test adds to now. Each Attach replaces the list's previous adapter and its
        // selection.
        SampleMcAdapter* adapter = mclisttest::ShowMcListState(list, McListState::Rows, count);
        list->SetTickSource([this] { return now; });
        return adapter;
    }

    // x 40 lies inside lv's first column.
    CPoint Pt(int row, int x = 40) const { return mclisttest::RowPoint(lv, row, x); }
    // A point in row `row` at `dy` pixels below its top.
    CPoint At(int row, int dy) const {
        const CPoint pt = Pt(row);
        // Pt is 5 pixels below the row's top, hence the -5. On a 20-pixel row, At(r, 3) is in the
        // upper half and At(r, 15) in the lower.
        return CPoint(pt.x, pt.y - 5 + dy);
    }
    // Below the rows of a short list, inside the list.
    static CPoint Below() { return CPoint(40, 220); }

    void Press(CPoint pt) {
        // The hover move comes first, so the press lands after the hit test has seen the point.
        backend.MouseMove(hwnd, pt);
        backend.Mouse(hwnd, WM_LBUTTONDOWN, pt, MK_LBUTTON);
    }
    void Move(CPoint pt) { backend.Mouse(hwnd, WM_MOUSEMOVE, pt, MK_LBUTTON); }
    // The release carries no key flags.
    void Release(CPoint pt) { backend.Mouse(hwnd, WM_LBUTTONUP, pt); }
    void Click(CPoint pt) {
        Press(pt);
        Release(pt);
    }
    void Click(int row) { Click(Pt(row)); }
    // A click with a modifier held throughout, release included.
    void ClickWith(UINT vk, CPoint pt) {
        // The key stays held through both press and release.
        backend.HoldKey(vk, true);
        Click(pt);
        backend.HoldKey(vk, false);
    }
    void Hold(UINT vk, bool down) { backend.HoldKey(vk, down); }
    void CtrlClick(int row) { ClickWith(VK_CONTROL, Pt(row)); }
    void ShiftClick(int row) { ClickWith(VK_SHIFT, Pt(row)); }
    // Sends the autoscroll timer message directly, so a test scrolls one step at a time without
    // waiting on real timers.
    void Tick() { lv->SendSwndMessage(WM_TIMER, SMCListViewEx::TIMER_AUTOSCROLL); }

    std::vector<int> Selection() const {
        // A sorted copy, for comparison with the tables' sorted expectations.
        std::vector<int> selection = lv->GetAdapter()->GetSelection();
        std::sort(selection.begin(), selection.end());
        return selection;
    }
    static std::vector<int> Span(int from, int to) {
        // Inclusive at both ends: Span(0, 5) is {0, …, 5}. It is empty when from > to.
        std::vector<int> rows;
        for (int i = from; i <= to; ++i) rows.push_back(i);
        return rows;
    }
    // The last row whose top is inside the rows' area.
    int LastVisible() const {
        const int scroll = lv->GetScrollPos(TRUE);
        int row = 0;
        while (30 + 22 * (row + 1) - scroll < lv->GetListRect().bottom) ++row;
        return row;
    }

    // The recorded calls of a fresh paint of the whole host.
    std::vector<SDrawOp> Paint() {
        // Ops are cleared first, so only this paint's calls are returned.
        backend.Native(hwnd)->Buffer().ClearOps();
        host.InvalidateAll();
        backend.PaintAll();
        return backend.Native(hwnd)->Buffer().Ops();
    }

    SAutoRefPtr<IResProvider> resources;
    ListHost host;
    HWND hwnd = nullptr;
    SMCListViewEx* lv = nullptr;
    SMCListViewEx* wide = nullptr;
    // The manual clock's start; tests add to it to pass the drag delay.
    std::uint64_t now = 1000;
    std::vector<std::string> events;
};

TEST_F(McListView, SelectionByClickCtrlShiftAndBox) {
    using Fx = McListView;
    struct Case {
        const char* label;
        int rows;
        std::function<void(Fx*)> gesture;
        std::vector<int> selection;  // sorted
        int current;
    };
    const Case kCases[] = {
        {"click", 10, [](Fx* t) { t->Click(2); }, {2}, 2},
        {"click again elsewhere",
         10,
         [](Fx* t) {
             t->Click(2);
             t->Click(5);
         },
         {5},
         5},
        {"ctrl toggles, the current row stays",
         10,
         [](Fx* t) {
             t->Click(1);
             t->CtrlClick(3);
             t->CtrlClick(5);
             t->CtrlClick(3);
         },
         {1, 5},
         1},
        {"ctrl beside the rows does nothing",
         5,
         [](Fx* t) {
             t->Click(1);
             t->ClickWith(VK_CONTROL, Below());
         },
         {1},
         1},
        {"shift with nothing selected does nothing", 10, [](Fx* t) { t->ShiftClick(3); }, {}, -1},
        {"shift selects from the last row",
         10,
         [](Fx* t) {
             t->Click(2);
             t->ShiftClick(5);
         },
         {2, 3, 4, 5},
         2},
        {"shift ranges chain", 10,
         [](Fx* t) {
             t->Click(2);
             t->ShiftClick(5);
             t->ShiftClick(0);
         },
         Span(0, 5), 2},
        {"shift after a click beside the rows starts at the first row",
         5,
         [](Fx* t) {
             t->Click(Below());
             t->ShiftClick(3);
         },
         {0, 1, 2, 3},
         -1},
        {"click beside the rows selects none",
         5,
         [](Fx* t) {
             t->Click(1);
             t->Click(Below());
         },
         {-1},
         -1},
        {"box down",
         10,
         [](Fx* t) {
             t->Press(t->Pt(1));
             t->Move(t->Pt(2));
             t->Move(t->Pt(4));
             t->Release(t->Pt(4));
         },
         {1, 2, 3, 4},
         1},
        {"box up and back",
         10,
         [](Fx* t) {
             t->Press(t->Pt(4));
             t->Move(t->Pt(0));
             t->Move(t->Pt(2));
             t->Release(t->Pt(2));
         },
         {2, 3, 4},
         4},
        {"box from below the rows",
         5,
         [](Fx* t) {
             t->Press(Below());
             t->Move(t->Pt(2));
             t->Release(t->Pt(2));
         },
         {2, 3, 4},
         -1},
        {"box from below the rows to the last row",
         5,
         [](Fx* t) {
             t->Press(Below());
             t->Move(t->Pt(4));
             t->Release(t->Pt(4));
         },
         {4},
         -1},
        // Outside the list, level with row 3: the row in the box's column.
        {"box beside the list",
         10,
         [](Fx* t) {
             t->Press(t->Pt(1));
             t->Move(CPoint(350, t->Pt(3).y));
             t->Release(CPoint(350, t->Pt(3).y));
         },
         {1, 2, 3},
         1},
        {"click on a selected row that is not current selects it alone",
         10,
         [](Fx* t) {
             t->Click(1);
             t->ShiftClick(3);
             t->Click(3);
         },
         {3},
         3},
        {"click on the current row of a selection keeps the selection",
         10,
         [](Fx* t) {
             t->Click(1);
             t->ShiftClick(3);
             t->Click(1);
         },
         {1, 2, 3},
         1},
    };
    // Each case attaches a fresh adapter, so selections do not carry over. The fixture's events
    // still accumulate.
    for (const Case& c : kCases) {
        Attach(c.rows);
        c.gesture(this);
        EXPECT_EQ(Selection(), c.selection) << c.label;
        EXPECT_EQ(lv->GetSel(), c.current) << c.label;
        // No gesture in the table ends with a box still in progress.
        EXPECT_FALSE(lv->IsBoxSelecting()) << c.label;
        // Every visible row shows whether it is selected.
        Paint();
        // With at most ten rows every row has a panel: row 9's top, at 228, is inside the
        // 245-pixel list.
        for (int row = 0; row < c.rows; ++row) {
            const bool selected = std::count(c.selection.begin(), c.selection.end(), row) > 0;
            ASSERT_NE(lv->GetItemPanel(row), nullptr) << c.label;
            // WndState_Check is how a panel shows that its row is selected.
            EXPECT_EQ((lv->GetItemPanel(row)->GetState() & WndState_Check) != 0, selected)
                << c.label << " row " << row;
        }
    }
}

TEST_F(McListView, PlainClickFiresTheSelectionEventsTwice) {
    Attach(10);
    Click(0);
    events.clear();
    Click(2);
    // A plain click first clears to -1 and then selects row 2, so each event fires twice.
    EXPECT_EQ(events, (std::vector<std::string>{"changing 0->-1", "changed 0->-1", "changing -1->2",
                                                "changed -1->2"}));
    events.clear();
    // A press on the current, selected row may start a drag: nothing
    // changes.
    Click(2);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Selection(), (std::vector<int>{2}));
}

// With ten rows, SetSel(10) and SetSel(25) are ignored. Only the call with TRUE is expected to
// record events; SetSel(4) records none.
TEST_F(McListView, SetSelBounds) {
    SampleMcAdapter* adapter = Attach(10);
    lv->SetSel(4);
    lv->SetSel(10);
    lv->SetSel(25);
    EXPECT_EQ(lv->GetSel(), 4);
    EXPECT_EQ(adapter->GetSelection(), (std::vector<int>{4}));
    lv->SetSel(-5, TRUE);
    EXPECT_EQ(lv->GetSel(), -1);
    EXPECT_EQ(adapter->GetSelection(), (std::vector<int>{-1}));
    EXPECT_EQ(events, (std::vector<std::string>{"changing 4->-1", "changed 4->-1"}));
}

TEST_F(McListView, DraggingRowsDropsThemAtTheLine) {
    using Fx = McListView;
    struct Case {
        const char* label;
        int rows;
        std::function<void(Fx*)> gesture;
        std::vector<int> order;      // empty: unchanged
        std::vector<int> selection;  // sorted
    };
    // Presses, advances the manual clock by wait, then moves and releases. 150 ms is enough to
    // start a drag and 60 is not.
    auto drag = [](Fx* t, int from, CPoint to, std::uint64_t wait) {
        t->Press(t->Pt(from));
        t->now += wait;
        t->Move(to);
        t->Release(to);
    };
    const Case kCases[] = {
        {"two rows above row 5",
         10,
         [&](Fx* t) {
             t->Click(1);
             t->ShiftClick(2);
             // Upper half of row 5, so the rows land before it: {0, 3, 4, 1, 2, 5, …}, now at
             // positions 3 and 4.
             drag(t, 1, t->At(5, 3), 150);
         },
         {0, 3, 4, 1, 2, 5, 6, 7, 8, 9},
         {3, 4}},
        {"one row below row 5",
         10,
         [&](Fx* t) {
             t->Click(1);
             // Lower half of row 5, so the target is 6. One picked row lies above it, so at = 5.
             drag(t, 1, t->At(5, 15), 150);
         },
         {0, 2, 3, 4, 5, 1, 6, 7, 8, 9},
         {5}},
        {"up to the top",
         10,
         [&](Fx* t) {
             t->Click(6);
             drag(t, 6, t->At(0, 2), 150);
         },
         {6, 0, 1, 2, 3, 4, 5, 7, 8, 9},
         {0}},
        {"onto a selected row",
         10,
         [&](Fx* t) {
             t->Click(1);
             t->ShiftClick(3);
             // Row 2 is selected, so nothing moves and the selection stays.
             drag(t, 1, t->At(2, 15), 150);
         },
         {},
         {1, 2, 3}},
        {"onto no row",
         5,
         [&](Fx* t) {
             t->Click(1);
             t->ShiftClick(2);
             drag(t, 1, Below(), 150);
         },
         {},
         {1, 2}},
        {"too soon after the press",
         10,
         [&](Fx* t) {
             t->Click(1);
             t->ShiftClick(2);
             drag(t, 1, t->At(6, 3), 60);
         },
         {},
         {1, 2}},
        // The press makes row 3 current, which leaves it alone selected.
        {"a selected row that is not current goes alone",
         10,
         [&](Fx* t) {
             t->Click(1);
             t->ShiftClick(3);
             drag(t, 3, t->At(6, 3), 150);
         },
         {0, 1, 2, 4, 5, 3, 6, 7, 8, 9},
         {5}},
        {"ctrl-selected rows go together from a ctrl press",
         10,
         [&](Fx* t) {
             t->Click(1);
             t->CtrlClick(4);
             t->Hold(VK_CONTROL, true);
             // The Ctrl press adds row 7 to {1, 4}. The lower half of row 8 gives target 9. The
             // three picked rows lie above it, so at = 6: rows {0, 2, 3, 5, 6, 8, 1, 4, 7, 9},
             // selection {6, 7, 8}.
             t->Press(t->Pt(7));
             t->now += 150;
             t->Move(t->At(8, 15));
             t->Release(t->At(8, 15));
             t->Hold(VK_CONTROL, false);
         },
         {0, 2, 3, 5, 6, 8, 1, 4, 7, 9},
         {6, 7, 8}},
        {"without canSwapItem a press on a selection starts a box",
         10,
         [&](Fx* t) {
             // Restored at the end of the lambda, so the later cases swap again. Meanwhile the
             // press on the selection starts a box from 1 to 5.
             t->lv->SetAttribute(L"canSwapItem", L"0", FALSE);
             t->Click(1);
             t->ShiftClick(2);
             drag(t, 1, t->At(5, 3), 150);
             t->lv->SetAttribute(L"canSwapItem", L"1", FALSE);
         },
         {},
         {1, 2, 3, 4, 5}},
    };
    for (const Case& c : kCases) {
        SampleMcAdapter* adapter = Attach(c.rows);
        // A copy taken before the gesture, for the cases that expect no change.
        std::vector<int> unchanged = adapter->rows;
        c.gesture(this);
        EXPECT_EQ(adapter->rows, c.order.empty() ? unchanged : c.order) << c.label;
        EXPECT_EQ(Selection(), c.selection) << c.label;
        EXPECT_FALSE(lv->IsDragging()) << c.label;
    }
}

TEST_F(McListView, AStalePressTimeDoesNotTurnABoxIntoADrop) {
    SampleMcAdapter* adapter = Attach(12);
    Click(1);
    // The Shift press records its time and a release with Shift held keeps
    // it.
    ShiftClick(3);
    now += 500;
    // Row 6 is not selected, so the press starts a box even though 500 ms have passed since the
    // earlier press time.
    Press(Pt(6));
    Move(Pt(7));
    Move(Pt(8));
    EXPECT_TRUE(lv->IsBoxSelecting());
    EXPECT_FALSE(lv->IsDragging());
    Release(Pt(8));
    EXPECT_EQ(adapter->moves, 0);
    EXPECT_EQ(Selection(), (std::vector<int>{6, 7, 8}));
}

TEST_F(McListView, DragScrollsAtTheEdgesAndShowsTheDropLine) {
    // Forty rows overflow the view, so edge scrolling has room.
    SampleMcAdapter* adapter = Attach(40);
    Click(1);
    Press(Pt(1));
    now += 150;
    // Row 4, lower half: the line goes along its bottom, 2 pixels high.
    Move(At(4, 15));
    ASSERT_TRUE(lv->IsDragging());
    EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
    // Opaque black, with the alpha in the high byte.
    const COLORREF black = 0xFF000000;
    // Collects the black fills, the drop line's colour, from a fresh paint.
    auto lines = [&] {
        std::vector<CRect> found;
        for (const SDrawOp& op : Paint()) {
            if (op.kind == SDrawOp::Kind::FillRect && op.color == black) found.push_back(op.rect);
        }
        return found;
    };
    const CRect row4 = lv->GetItemPanel(4)->GetWindowRect();
    EXPECT_EQ(lines(), (std::vector<CRect>{CRect(0, row4.bottom - 2, row4.right, row4.bottom)}));
    Move(At(4, 3));
    EXPECT_EQ(lines(), (std::vector<CRect>{CRect(0, row4.top, row4.right, row4.top + 2)}));
    // Row 9 reaches the bottom edge: each move over it scrolls a line.
    Move(At(9, 3));
    EXPECT_EQ(lv->GetScrollPos(TRUE), 22);
    // Row 10 is still at the bottom edge after one scroll, so a second line scrolls: 44.
    Move(Pt(10));
    EXPECT_EQ(lv->GetScrollPos(TRUE), 44);
    // Back to the top edge: a line up.
    Move(CPoint(40, 31));
    EXPECT_EQ(lv->GetScrollPos(TRUE), 22);
    Release(At(5, 3));
    // The release performs exactly one move, and the line disappears.
    EXPECT_EQ(adapter->moves, 1);
    EXPECT_TRUE(lines().empty());
}

TEST_F(McListView, BoxSelectionScrollsWhileThePointerRestsOutside) {
    Attach(50);
    // Row 1 is pressed and the pointer leaves below the list, which is 245 high. Each Tick scrolls
    // 22 and the box grows to the last visible row.
    Press(Pt(1));
    // Below the list: nothing under the pointer, the list scrolls down.
    Move(CPoint(40, 280));
    EXPECT_TRUE(lv->IsAutoScrolling());
    EXPECT_EQ(Selection(), (std::vector<int>{1}));
    for (int tick = 1; tick <= 3; ++tick) {
        Tick();
        EXPECT_EQ(lv->GetScrollPos(TRUE), 22 * tick);
        EXPECT_EQ(Selection(), Span(1, LastVisible())) << "tick " << tick;
    }
    // The box's start stays on row 1 while the rows move, out of view by
    // now; the row that had the press is gone, the gesture keeps the mouse.
    EXPECT_EQ(lv->GetBoxRect().top, Pt(1).y);
    EXPECT_EQ(lv->GetItemPanel(1), nullptr);
    Release(CPoint(40, 280));
    EXPECT_FALSE(lv->IsBoxSelecting());
    EXPECT_FALSE(lv->IsAutoScrolling());
    Tick();
    // 66 is the three ticks before the release; the later Tick adds nothing.
    EXPECT_EQ(lv->GetScrollPos(TRUE), 66) << "no scrolling after the release";

    // Above the rows at the top of the range: the first row joins.
    Attach(50);
    Press(Pt(3));
    // y 10 is in the header, above the rows.
    Move(CPoint(40, 10));
    EXPECT_EQ(Selection(), (std::vector<int>{3}));
    Tick();
    // Already at 0, so it cannot scroll further, yet the tick still extends the box to row 0.
    EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
    EXPECT_EQ(Selection(), Span(0, 3));
    Release(CPoint(40, 10));
}

TEST_F(McListView, FocusLossEndsABoxAndTheNextOneStillScrolls) {
    Attach(50);
    Press(Pt(8));
    Move(CPoint(40, 280));
    ASSERT_TRUE(lv->IsAutoScrolling());
    // Moving focus to another control ends both the box and the autoscroll.
    host.FindChildByName(L"other")->SetFocus();
    EXPECT_FALSE(lv->IsBoxSelecting());
    EXPECT_FALSE(lv->IsAutoScrolling());
    // The release after the focus loss is expected to have no effect on the next gesture.
    Release(CPoint(40, 280));

    Press(Pt(2));
    Move(CPoint(40, 280));
    EXPECT_TRUE(lv->IsAutoScrolling());
    const int before = lv->GetScrollPos(TRUE);
    Tick();
    // The second box scrolls 22 per tick, as the first did.
    EXPECT_EQ(lv->GetScrollPos(TRUE), before + 22);
    Release(CPoint(40, 280));
}

TEST_F(McListView, KeysMoveTheCurrentRow) {
    Attach(50);
    Click(0);
    struct Step {
        UINT key;
        int current;
        int scroll;
    };
    // 883: the content is 50 rows of 22 minus the last divider (1098), less the 215-pixel rows'
    // area (245 − 30).
    const int maxPos = 50 * 22 - 2 - 215;
    const Step kSteps[] = {
        {VK_DOWN, 1, 0},
        {VK_DOWN, 2, 0},
        {VK_UP, 1, 0},
        {VK_UP, 0, 0},
        {VK_UP, 0, 0},
        {VK_END, 49, maxPos},
        {VK_HOME, 0, 0},
        // A page down shows rows 9..19; row 19 is then scrolled into full view.
        {VK_NEXT, 19, 19 * 22 + 20 - 215},
        {VK_PRIOR, 0, 0},
    };
    for (const Step& s : kSteps) {
        // After each key the current row is the only one selected and is fully in view.
        backend.Key(hwnd, s.key);
        EXPECT_EQ(lv->GetSel(), s.current) << s.key;
        EXPECT_EQ(lv->GetScrollPos(TRUE), s.scroll) << s.key;
        // The chosen row is the only selected one, in full view.
        EXPECT_EQ(Selection(), (std::vector<int>{lv->GetSel()})) << s.key;
        const CRect row = lv->GetItemPanel(lv->GetSel())->GetWindowRect();
        EXPECT_GE(row.top, lv->GetListRect().top) << s.key;
        EXPECT_LE(row.bottom, lv->GetListRect().bottom) << s.key;
    }
}

TEST_F(McListView, WantTabDecidesWhichKeysTheListTakes) {
    struct Case {
        const wchar_t* wantTab;
        UINT key;
        bool keepsFocus;
    };
    const Case kCases[] = {
        {L"0", VK_TAB, false},   {L"1", VK_TAB, true},    {L"0", VK_ESCAPE, true},
        {L"1", VK_ESCAPE, true}, {L"1", VK_RETURN, true},
    };
    for (const Case& c : kCases) {
        // Set before Attach and the click that focuses the list.
        lv->SetAttribute(L"wantTab", c.wantTab, FALSE);
        Attach(10);
        Click(3);
        ASSERT_TRUE(lv->IsFocused());
        // With wantTab 1 the list asks for all keys, otherwise only arrows. Only Tab with wantTab
        // 0 lets the focus leave. The current row stays at 3 throughout.
        EXPECT_EQ(lv->SendSwndMessage(WM_GETDLGCODE, c.key),
                  c.wantTab[0] == L'1' ? DLGC_WANTALLKEYS : DLGC_WANTARROWS);
        // Esc and Return go on to the host: no loop back into the list.
        backend.Key(hwnd, c.key);
        EXPECT_EQ(lv->IsFocused() != FALSE, c.keepsFocus)
            << c.key << " wantTab " << platform::WideToUtf8(c.wantTab);
        EXPECT_EQ(lv->GetSel(), 3);
    }
}

TEST_F(McListView, ScrollBarsFollowContentAndSwitches) {
    struct Case {
        const char* label;
        int rows;
        const wchar_t* hscroll;
        const wchar_t* vscroll;
        bool ver, hoz;
        int horzPage;
    };
    // lv_wide: 300 x 250, rows' area 220 high, 400 pixels of columns, bars
    // 12 wide.
    const Case kCases[] = {
        {"few rows", 5, L"1", L"1", false, true, 300},
        {"few rows, no horizontal bar", 5, L"0", L"1", false, false, 300},
        {"many rows", 50, L"1", L"1", true, true, 288},
        {"many rows, no vertical bar", 50, L"1", L"false", false, true, 300},
        {"many rows, neither", 50, L"false", L"0", false, false, 300},
    };
    // Both switches are set before each Attach.
    for (const Case& c : kCases) {
        wide->SetAttribute(L"hscrollshow", c.hscroll, FALSE);
        wide->SetAttribute(L"vscrollshow", c.vscroll, FALSE);
        Attach(c.rows, wide);
        EXPECT_EQ(wide->HasScrollBar(TRUE) != FALSE, c.ver) << c.label;
        EXPECT_EQ(wide->HasScrollBar(FALSE) != FALSE, c.hoz) << c.label;
        const SCROLLINFO hoz = wide->GetScrollInfo(FALSE);
        // 288 is 300 minus the 12-pixel vertical bar when that bar shows.
        EXPECT_EQ(static_cast<int>(hoz.nPage), c.horzPage) << c.label;
        // 399 is the 400 pixels of columns minus one. With no horizontal bar, the range is no
        // wider than the page.
        EXPECT_EQ(hoz.nMax, c.hoz ? 399 : c.horzPage - 1) << c.label;
        const SCROLLINFO ver = wide->GetScrollInfo(TRUE);
        const int content = wide->GetItemLocator()->GetTotalHeight();
        if (c.rows == 50) {
            EXPECT_EQ(ver.nMax, content - 1) << c.label;
            // 208 when the horizontal bar takes 12 of the 220 pixels.
            EXPECT_EQ(static_cast<int>(ver.nPage), c.hoz ? 220 - 12 : 220) << c.label;
        } else {
            EXPECT_EQ(static_cast<int>(ver.nPage), 220) << c.label;
            // Few rows do not scroll, so the position stays 0.
            EXPECT_EQ(ver.nPos, 0) << c.label;
        }
    }
}

TEST_F(McListView, ColumnsFollowTheHeader) {
    // Fifty rows overflow lv, so the vertical bar appears.
    Attach(50);
    // The vertical bar leaves 288 pixels; the weighted header shares them.
    ASSERT_TRUE(lv->HasScrollBar(TRUE));
    auto columnOf = [](SMCListViewEx* list, int row, const wchar_t* name) {
        const CRect rc = list->GetItemPanel(row)->FindChildByName(name)->GetWindowRect();
        return std::make_pair(rc.left, rc.right);
    };
    EXPECT_EQ(lv->GetHeaderCtrl()->GetWindowRect(), CRect(0, 0, 288, 30));
    // Three equal columns share 288 pixels, 96 each. Row 3's panel runs from 30 + 22 × 3 = 96 to
    // 116.
    EXPECT_EQ(columnOf(lv, 3, L"c0"), std::make_pair(0, 96));
    EXPECT_EQ(columnOf(lv, 3, L"c1"), std::make_pair(96, 192));
    EXPECT_EQ(columnOf(lv, 3, L"c2"), std::make_pair(192, 288));
    EXPECT_EQ(lv->GetItemPanel(3)->GetWindowRect(), CRect(0, 96, 288, 116));

    // A border dragged in a header of fixed widths moves the columns.
    Attach(5, wide);
    // lv_wide starts at x 320 and its first column is 200 wide, so c1 starts at 520.
    EXPECT_EQ(columnOf(wide, 0, L"c1"), std::make_pair(520, 720));
    backend.MouseMove(hwnd, CPoint(520, 15));
    backend.Mouse(hwnd, WM_LBUTTONDOWN, CPoint(520, 15), MK_LBUTTON);
    // Dragging the border from 520 to 470 narrows the first column by 50, so c1 moves to 470..670
    // and the columns total 350, giving nMax 349.
    backend.Mouse(hwnd, WM_MOUSEMOVE, CPoint(470, 15), MK_LBUTTON);
    backend.Mouse(hwnd, WM_LBUTTONUP, CPoint(470, 15));
    EXPECT_EQ(columnOf(wide, 0, L"c1"), std::make_pair(470, 670));
    EXPECT_EQ(wide->GetScrollInfo(FALSE).nMax, 349);
    // Scrolled sideways, header and rows move together.
    wide->SetScrollPos(FALSE, 40, TRUE);
    // A sideways scroll of 40 moves the header's left edge from 320 to 280 and c1 from 470 to 430.
    EXPECT_EQ(wide->GetHeaderCtrl()->GetWindowRect().left, 280);
    EXPECT_EQ(columnOf(wide, 0, L"c1"), std::make_pair(430, 630));
}

TEST_F(McListView, BoxIsPaintedWithItsEdgesInsideTheView) {
    Attach(20);
    // The box colour with its alpha scaled by 88/256. The pen uses the same colour at full alpha.
    const COLORREF fill = RGBA(0x33, 0x66, 0xFF, 0xFF * 88 / 256);
    const COLORREF pen = RGBA(0x33, 0x66, 0xFF, 0xFF);
    struct Painted {
        std::vector<CRect> fills;
        std::vector<CRect> lines;
    };
    auto painted = [&](COLORREF fillColor) {
        Painted p;
        for (const SDrawOp& op : Paint()) {
            if (op.kind == SDrawOp::Kind::FillRect && op.color == fillColor)
                p.fills.push_back(op.rect);
            if (op.kind == SDrawOp::Kind::Line && op.color == pen) p.lines.push_back(op.rect);
        }
        return p;
    };
    // Pressed in row 1 at x 60 and moved to row 4 at x 180. The box spans those two points.
    Press(Pt(1, 60));
    Move(Pt(4, 180));
    const CRect box(60, Pt(1).y, 180, Pt(4).y);
    EXPECT_EQ(lv->GetBoxRect(), box);
    Painted p = painted(fill);
    EXPECT_EQ(p.fills, (std::vector<CRect>{box}));
    // Lines as (from, to) rectangles: top, bottom, left, right.
    EXPECT_EQ(p.lines, (std::vector<CRect>{CRect(60, box.top, 180, box.top),
                                           CRect(61, box.bottom - 1, 179, box.bottom - 1),
                                           CRect(60, box.top, 60, box.bottom),
                                           CRect(179, box.top + 1, 179, box.bottom - 1)}));
    // Above the rows: clipped at the header, no top edge.
    Move(CPoint(180, 10));
    // The box is clipped at y 30, the header's bottom. The top edge is gone, so three lines
    // remain.
    p = painted(fill);
    const CRect clipped(60, 30, 180, Pt(1).y);
    EXPECT_EQ(p.fills, (std::vector<CRect>{clipped}));
    EXPECT_EQ(p.lines.size(), 3u);
    // An empty colour is refused; an alpha factor of 255 keeps the colour's
    // own alpha.
    const HRESULT refused = lv->SetAttribute(L"colorDropBk", L"", FALSE);
    // The empty value is expected to fail, neither S_OK nor S_FALSE.
    EXPECT_TRUE(refused != S_OK && refused != S_FALSE);
    lv->SetAttribute(L"dropBkAlpha", L"255", FALSE);
    // With dropBkAlpha 255 the fill takes the full-alpha pen colour.
    EXPECT_EQ(painted(pen).fills, (std::vector<CRect>{clipped}));
    Release(CPoint(180, 10));
    // After the release no box is painted.
    EXPECT_TRUE(painted(pen).fills.empty());
}

TEST_F(McListView, DataSetChangesKeepTheCurrentRowInRange) {
    SampleMcAdapter* adapter = Attach(30);
    Click(8);
    // Shrinking to five rows puts the current row, 8, out of range, so it becomes -1.
    adapter->rows.resize(5);
    adapter->notifyDataSetChanged();
    EXPECT_EQ(lv->GetSel(), -1);
    EXPECT_EQ(lv->GetVisiblePanelCount(), 5);
    EXPECT_FALSE(lv->HasScrollBar(TRUE));
    // A change of the selection alone repaints the checked states.
    adapter->SelectOnly(2);
    Paint();
    EXPECT_NE(lv->GetItemPanel(2)->GetState() & WndState_Check, 0u);
    // 8 % 5 is row 3, which is not selected.
    EXPECT_EQ(lv->GetItemPanel(8 % 5)->GetState() & WndState_Check, 0u);
}

TEST_F(McListView, ListHelpersScrollWithinTheRowsArea) {
    Attach(50);
    // 288 wide, because the vertical bar takes 12 pixels.
    EXPECT_EQ(lv->GetListRect(), CRect(0, 30, 288, 245));
    struct Case {
        int row;
        bool top;
        int scroll;
    };
    const Case kCases[] = {
        // 440 - (215 - 20 - 2): the row's bottom at the area's bottom.
        {20, false, 247}, {20, true, 247},  // already visible
        {15, false, 247},                   // already visible
        {0, false, 0},    {30, true, 660}, {49, false, 50 * 22 - 2 - 215},
    };
    for (const Case& c : kCases) {
        // The scrolls run in sequence: rows 20 and 15 are already in view at 247. Row 30 with top
        // alignment goes to 660 (30 × 22), and row 49 to the maximum, 883.
        EXPECT_TRUE(ShareCode::EnsureListItemVisible(lv, c.row, true, c.top));
        EXPECT_EQ(lv->GetScrollPos(TRUE), c.scroll) << c.row;
        SItemPanel* panel = lv->GetItemPanel(c.row);
        ASSERT_NE(panel, nullptr) << c.row;
        EXPECT_GE(panel->GetWindowRect().top, 30) << c.row;
        EXPECT_LE(panel->GetWindowRect().bottom, 245) << c.row;
    }
    // A row of -1 is refused.
    EXPECT_FALSE(ShareCode::EnsureListItemVisible(lv, -1, true, false));
}

TEST_F(McListView, ANewAdapterReplacesTheOld) {
    SampleMcAdapter* first = Attach(10);
    // keep holds a reference, so the first adapter outlives the list's release of it.
    SAutoRefPtr<SampleMcAdapter> keep(first);
    EXPECT_EQ(first->ObserverCount(), 1u);
    Attach(3);
    EXPECT_EQ(first->ObserverCount(), 0u) << "the list stopped listening";
    EXPECT_EQ(lv->GetVisiblePanelCount(), 3);
    // A null adapter is accepted and leaves no panels.
    EXPECT_TRUE(lv->SetAdapter(nullptr));
    EXPECT_EQ(lv->GetVisiblePanelCount(), 0);
    EXPECT_FALSE(lv->IsClass(L"mclistview"));
    EXPECT_TRUE(lv->IsClass(L"mclistviewex"));
    EXPECT_TRUE(lv->GetHeaderCtrl()->IsClass(L"header"));
}

// Sorts by reversing the rows and flipping the clicked column's mark.
class SortingAdapter : public SampleMcAdapter {
public:
    using SampleMcAdapter::SampleMcAdapter;
    bool OnSort(int iCol, SHDSORTFLAG* flags, int nCols) override {
        seen.push_back(std::to_string(iCol) + "/" + std::to_string(nCols));
        // The mark is flipped at the index the adapter receives: ST_UP becomes ST_DOWN, and
        // anything else becomes ST_UP.
        flags[iCol] = flags[iCol] == ST_UP ? ST_DOWN : ST_UP;
        // Reversing five rows puts name 4 at position 0, and a second sort restores name 0.
        std::reverse(rows.begin(), rows.end());
        return true;
    }
    std::vector<std::string> seen;
};

TEST_F(McListView, HeaderClickAsksTheAdapterToSort) {
    // The base adapter declines: nothing changes.
    Attach(5, wide);
    // x 420 lies in the first displayed column of lv_wide, which starts at 320.
    backend.Click(hwnd, CPoint(420, 15));
    EXPECT_EQ(wide->GetHeaderCtrl()->GetItemSort(0), ST_NULL);

    auto adapter = SAutoRefPtr<SortingAdapter>::Adopt(new SortingAdapter(5));
    ASSERT_TRUE(wide->SetAdapter(adapter));
    // The second column, shown first after a swap: the adapter gets its
    // display position.
    wide->GetHeaderCtrl()->SetItemOrder(1, 0);
    backend.Click(hwnd, CPoint(420, 15));
    EXPECT_EQ(adapter->seen, (std::vector<std::string>{"0/2"}));
    EXPECT_EQ(wide->GetHeaderCtrl()->GetItemSort(1), ST_UP);
    EXPECT_EQ(wide->GetHeaderCtrl()->GetItemSort(0), ST_NULL);
    EXPECT_EQ(wide->GetItemPanel(0)->FindChildByName(L"c0")->GetWindowText(), L"Row 4");
    backend.Click(hwnd, CPoint(420, 15));
    EXPECT_EQ(wide->GetHeaderCtrl()->GetItemSort(1), ST_DOWN);
    EXPECT_EQ(wide->GetItemPanel(0)->FindChildByName(L"c0")->GetWindowText(), L"Row 0");
}

TEST_F(McListView, TemplateAndHeaderAreRequired) {
    struct Case {
        const wchar_t* xml;
        bool created;
        bool takesAdapter;
    };
    const Case kCases[] = {
        {L"<mclistviewex><header2><items><item>A</item></items></header2>"
         L"<template itemHeight='20'/></mclistviewex>",
         true, true},
        {L"<mclistviewex><template itemHeight='20'/></mclistviewex>", false, true},
        {L"<mclistviewex><header2><items><item>A</item></items></header2></mclistviewex>", true,
         false},
    };
    for (const Case& c : kCases) {
        // Built without a parent, straight from XML.
        auto list = SAutoRefPtr<SMCListViewEx>::Adopt(new SMCListViewEx);
        SXmlDoc doc;
        ASSERT_TRUE(doc.LoadString(c.xml));
        // Without header2 InitFromXml fails. Without a template it succeeds, but SetAdapter is
        // refused.
        EXPECT_EQ(list->InitFromXml(doc.RootElement()) != FALSE, c.created)
            << platform::WideToUtf8(c.xml);
        auto adapter = SAutoRefPtr<SampleMcAdapter>::Adopt(new SampleMcAdapter(3));
        EXPECT_EQ(list->SetAdapter(adapter) != FALSE, c.takesAdapter)
            << platform::WideToUtf8(c.xml);
        // WM_DESTROY is sent before the list is released.
        list->SendSwndMessage(WM_DESTROY);
    }
}

}  // namespace
