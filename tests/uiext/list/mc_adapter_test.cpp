// The selection operations of the multi-selection adapter, without a list:
// each table row runs operations from a given selection and checks the
// selection, the anchor and how often the observers were told.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/uiext/list/mclist_gallery.h"

namespace {

using namespace kit;
using mclisttest::SampleMcAdapter;

class CountingObserver : public TObjRefImpl<ILvDataSetObserver> {
public:
    void OnChanged() override { ++changed; }
    void OnInvalidated() override { ++invalidated; }
    void OnItemChanged(int) override { ++itemChanged; }
    int changed = 0;
    int invalidated = 0;
    int itemChanged = 0;
};

// selection is compared in the adapter's own order, not sorted. invalidated is the expected number
// of OnInvalidated calls during ops.
struct Case {
    const char* label;
    std::function<void(SampleMcAdapter&)> ops;
    std::vector<int> selection;
    int anchor;
    int invalidated;
};

TEST(McAdapterEx, SelectionOperations) {
    using A = SampleMcAdapter;
    const Case kCases[] = {
        {"toggle adds and removes without telling",
         [](A& a) {
             // Toggles 3, 5, 3, 1 give {5, 1}: the second toggle of 3 removes it, and 1 is
             // appended after 5. No toggle notifies.
             a.ToggleSelect(3);
             a.ToggleSelect(5);
             a.ToggleSelect(3);
             a.ToggleSelect(1);
         },
         {5, 1},
         -1,
         0},
        {"select only", [](A& a) { a.SelectOnly(4); }, {4}, -1, 1},
        {"select only none keeps an entry for no row", [](A& a) { a.SelectOnly(-1); }, {-1}, -1, 1},
        {"clear does not tell",
         [](A& a) {
             // SelectOnly notifies once; ClearSelection then empties the selection without a
             // second notification, so the count stays at 1.
             a.SelectOnly(2);
             a.ClearSelection();
         },
         {},
         -1,
         1},
        {"range from an empty selection does nothing",
         [](A& a) { a.SelectRangeFromLast(4); },
         {},
         -1,
         0},
        {"range up from the last entry",
         [](A& a) {
             // Each call notifies once. The range runs from the last entry, 2, to 5, giving {2, 3,
             // 4, 5}.
             a.SelectOnly(2);
             a.SelectRangeFromLast(5);
         },
         {2, 3, 4, 5},
         -1,
         2},
        {"ranges chain from the previous end, downwards too",
         [](A& a) {
             // The second range starts at the last entry, 5, and replaces the selection with 5
             // down to 1 in that order. Three calls, three notifications.
             a.SelectOnly(2);
             a.SelectRangeFromLast(5);
             a.SelectRangeFromLast(1);
         },
         {5, 4, 3, 2, 1},
         -1,
         3},
        // An entry for no row would start the range at -1.
        {"range after no row starts at the first row",
         [](A& a) {
             // The range starts at row 0 instead of the -1 entry, giving {0, 1, 2}.
             a.SelectOnly(-1);
             a.SelectRangeFromLast(2);
         },
         {0, 1, 2},
         -1,
         2},
        {"anchor", [](A& a) { a.SetAnchorAndSelect(3); }, {3}, 3, 1},
        {"extend from the anchor both ways",
         [](A& a) {
             // Each extension replaces the selection with the span from anchor 3 to the target, so
             // 6 then 1 leaves {3, 2, 1}. The anchor stays 3, and there are three notifications in
             // all.
             a.SetAnchorAndSelect(3);
             a.ExtendSelectionTo(6);
             a.ExtendSelectionTo(1);
         },
         {3, 2, 1},
         3,
         3},
        {"extend to the anchor itself",
         [](A& a) {
             // Extending to the anchor leaves {3} but still notifies, which makes two.
             a.SetAnchorAndSelect(3);
             a.ExtendSelectionTo(3);
         },
         {3},
         3,
         2},
        {"extend to no row does nothing",
         [](A& a) {
             // A target of -1 changes nothing and does not notify, so the count stays at 1.
             a.SetAnchorAndSelect(3);
             a.ExtendSelectionTo(-1);
         },
         {3},
         3,
         1},
        // Ten rows: a box from below the last row grows up from row 9.
        {"box from below the rows over row 6",
         [](A& a) {
             // With an anchor of -1 on ten rows, the span grows upward from the last row, 9, to
             // the target, in the order 9, 8, 7, 6. The anchor stays -1.
             a.SetAnchorAndSelect(-1);
             a.ExtendSelectionTo(6);
         },
         {9, 8, 7, 6},
         -1,
         2},
        {"box from below the rows over the last row",
         [](A& a) {
             // The target is the last row itself, so only {9}.
             a.SetAnchorAndSelect(-1);
             a.ExtendSelectionTo(9);
         },
         {9},
         -1,
         2},
        {"box from below the rows, last row, then up",
         [](A& a) {
             // The second extension again starts from row 9, replacing {9} with {9, 8, 7}.
             a.SetAnchorAndSelect(-1);
             a.ExtendSelectionTo(9);
             a.ExtendSelectionTo(7);
         },
         {9, 8, 7},
         -1,
         3},
        {"committing tells nobody", [](A& a) { a.OnSelectionCommitted(); }, {}, -1, 0},
    };
    // A fresh ten-row adapter and observer for each row of the table, so no case sees another's
    // selection.
    for (const Case& c : kCases) {
        // Adopt takes over the new object's initial reference without adding one.
        auto adapter = SAutoRefPtr<SampleMcAdapter>::Adopt(new SampleMcAdapter(10));
        auto observer = SAutoRefPtr<CountingObserver>::Adopt(new CountingObserver);
        adapter->RegisterDataSetObserver(observer);
        c.ops(*adapter);
        EXPECT_EQ(adapter->GetSelection(), c.selection) << c.label;
        EXPECT_EQ(adapter->GetAnchor(), c.anchor) << c.label;
        EXPECT_EQ(observer->invalidated, c.invalidated) << c.label;
        EXPECT_EQ(observer->changed + observer->itemChanged, 0) << c.label;
        // Every expected entry must also answer IsSelected, including the -1 entry of the "select
        // only none" case.
        for (int row : c.selection) EXPECT_TRUE(adapter->IsSelected(row)) << c.label;
        // Unregistered before either smart pointer releases its object.
        adapter->UnregisterDataSetObserver(observer);
    }
}

// Rows that are selected move so that they come before the target position. For example, {1, 2}
// dropped at 5 on six rows: MoveItems finds two picked rows above 5, inserts them at 3, and gives
// rows {0, 3, 4, 1, 2, 5} and selection {3, 4}. A target of 6 (the row count) means the end.
TEST(McAdapterEx, DropMovesTheSelectionOnlyOntoAnUnselectedRow) {
    struct Drop {
        const char* label;
        std::vector<int> selected;  // toggled in this order
        int target;
        std::vector<int> rows;
        std::vector<int> selection;
        int invalidated;
    };
    const Drop kDrops[] = {
        {"down past others", {1, 2}, 5, {0, 3, 4, 1, 2, 5}, {3, 4}, 1},
        {"up to the top", {4, 2}, 0, {2, 4, 0, 1, 3, 5}, {0, 1}, 1},
        {"to the end", {0}, 6, {1, 2, 3, 4, 5, 0}, {5}, 1},
        {"onto a selected row", {1, 2}, 2, {0, 1, 2, 3, 4, 5}, {1, 2}, 0},
        {"nowhere", {1, 2}, -1, {0, 1, 2, 3, 4, 5}, {1, 2}, 0},
        {"nothing selected", {}, 3, {0, 1, 2, 3, 4, 5}, {}, 0},
    };
    // The selection is toggled before the observer registers, so only DropSelectionAt's
    // notifications are counted.
    for (const Drop& d : kDrops) {
        auto adapter = SAutoRefPtr<SampleMcAdapter>::Adopt(new SampleMcAdapter(6));
        auto observer = SAutoRefPtr<CountingObserver>::Adopt(new CountingObserver);
        for (int row : d.selected) adapter->ToggleSelect(row);
        adapter->RegisterDataSetObserver(observer);
        adapter->DropSelectionAt(d.target);
        EXPECT_EQ(adapter->rows, d.rows) << d.label;
        auto selection = adapter->GetSelection();
        // Sorted, because only which rows are selected is checked, not their order.
        std::sort(selection.begin(), selection.end());
        EXPECT_EQ(selection, d.selection) << d.label;
        EXPECT_EQ(observer->invalidated, d.invalidated) << d.label;
        adapter->UnregisterDataSetObserver(observer);
    }
}

// moves counts only the MoveItems calls that succeeded.
TEST(McAdapterEx, AnEntryForNoRowNeverReachesMoveItems) {
    auto adapter = SAutoRefPtr<SampleMcAdapter>::Adopt(new SampleMcAdapter(6));
    adapter->SelectOnly(-1);
    adapter->ToggleSelect(4);
    adapter->DropSelectionAt(1);
    // The -1 entry is left out and only row 4 moves: it is inserted at 1, and the selection
    // becomes {1}.
    EXPECT_EQ(adapter->rows, (std::vector<int>{0, 4, 1, 2, 3, 5}));
    EXPECT_EQ(adapter->GetSelection(), (std::vector<int>{1}));
    // Only the entry for no row: nothing moves.
    adapter->SelectOnly(-1);
    adapter->DropSelectionAt(3);
    // Still 1, so the second drop, with only the -1 entry, moved nothing.
    EXPECT_EQ(adapter->moves, 1);
}

}  // namespace
