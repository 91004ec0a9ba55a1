// Row locators: positions, rows at positions, total heights and dividers of
// fixed and flexible rows, at 100 % and 200 %, and the flexible locator
// against a plain running sum over a long list of measured rows.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kit/list/adapter.h"
#include "kit/list/item_locator.h"

namespace {

using namespace kit;

// Adapter whose row count the test changes directly through the public field; binding does
// nothing, because the locators here only read the count.
class CountAdapter : public SAdapterBase {
public:
    explicit CountAdapter(int count) : count(count) {}
    int GetItemCount() override { return count; }
    void BindItemView(int, SWindow*, SXmlNode) override {}
    int count;
};

// Shorthand for SAutoRefPtr<T>::Adopt that deduces T from the pointer, so each test can wrap a
// freshly allocated object in one call.
template <typename T>
SAutoRefPtr<T> Adopt(T* p) {
    return SAutoRefPtr<T>::Adopt(p);
}

// A pixel position and the row expected there, with -1 meaning no row.
struct PosCase {
    int position;
    int item;
};

// Five rows of 20 px with a 2 px divider start every 22 px, so row i starts at i * 22. The total
// is 108 because the last row has no divider below it.
TEST(ListLocator, FixedRowsAndDividers) {
    auto adapter = Adopt(new CountAdapter(5));
    auto fix = Adopt(new SListViewItemLocatorFix(SLayoutSize(20, LayoutUnit::px),
                                                 SLayoutSize(2, LayoutUnit::px)));
    fix->SetAdapter(adapter);
    EXPECT_TRUE(fix->IsFixHeight());
    EXPECT_EQ(fix->GetTotalHeight(), 5 * 20 + 4 * 2) << "no divider after the last row";
    EXPECT_EQ(fix->GetDividerSize(), 2);
    EXPECT_EQ(fix->GetScrollLineSize(), 20);
    // Item2Position(5), one past the last row, gives 110, where a sixth row would start; that is
    // beyond the total height of 108.
    const int positions[] = {0, 22, 44, 66, 88, 110};
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(fix->Item2Position(i), positions[i]) << i;
    // Position 21 lies in the divider under row 0 and still maps to row 0. Position 107 is the
    // last pixel of row 4 (88..107), and 108 is already past the end.
    const PosCase kCases[] = {{-1, -1}, {0, 0},  {19, 0},  {21, 0},   {22, 1},
                              {43, 1},  {44, 2}, {107, 4}, {108, -1}, {5000, -1}};
    for (const PosCase& c : kCases) EXPECT_EQ(fix->Position2Item(c.position), c.item) << c.position;
    EXPECT_EQ(fix->GetItemHeight(4), 20);
    EXPECT_EQ(fix->GetItemHeight(5), 0) << "past the end";

    // The count is changed without notifying the locator, and the total is expected to drop to 0
    // at once, so the fixed locator must read the count on each call.
    adapter->count = 0;
    EXPECT_EQ(fix->GetTotalHeight(), 0);
    EXPECT_EQ(fix->Position2Item(0), -1);
    // With no adapter at all, the lookup is expected to report no row as well.
    fix->SetAdapter(nullptr);
    EXPECT_EQ(fix->Position2Item(0), -1);
}

TEST(ListLocator, SizesInDpFollowTheScale) {
    struct Case {
        int scale;
        int height, divider, total;
    };
    // Both sizes are in dp, so they follow the scale. At 125 % the row is 25 and the divider 2.5
    // is expected as 3, giving 5 * 25 + 4 * 3 = 137.
    const Case kCases[] = {
        {100, 20, 2, 108}, {125, 25, 3, 137}, {150, 30, 3, 162}, {200, 40, 4, 216}};
    auto adapter = Adopt(new CountAdapter(5));
    auto fix = Adopt(new SListViewItemLocatorFix(SLayoutSize(20, LayoutUnit::dp),
                                                 SLayoutSize(2, LayoutUnit::dp)));
    auto flex = Adopt(new SListViewItemLocatorFlex(SLayoutSize(20, LayoutUnit::dp),
                                                   SLayoutSize(2, LayoutUnit::dp)));
    fix->SetAdapter(adapter);
    flex->SetAdapter(adapter);
    for (const Case& c : kCases) {
        // One table checks both locators, because the flexible one has no measured heights yet and
        // must agree with the fixed one.
        for (IListViewItemLocator* locator : {static_cast<IListViewItemLocator*>(fix.get()),
                                              static_cast<IListViewItemLocator*>(flex.get())}) {
            locator->SetScale(c.scale);
            EXPECT_EQ(locator->GetScale(), c.scale);
            EXPECT_EQ(locator->GetItemHeight(0), c.height) << c.scale;
            EXPECT_EQ(locator->GetDividerSize(), c.divider) << c.scale;
            EXPECT_EQ(locator->GetTotalHeight(), c.total) << c.scale;
            EXPECT_EQ(locator->Item2Position(3), 3 * (c.height + c.divider)) << c.scale;
        }
    }
}

TEST(ListLocator, FlexibleRowsTakeTheirMeasuredHeights) {
    auto adapter = Adopt(new CountAdapter(4));
    auto flex = Adopt(new SListViewItemLocatorFlex(SLayoutSize(30, LayoutUnit::dp),
                                                   SLayoutSize(1, LayoutUnit::px)));
    flex->SetAdapter(adapter);
    EXPECT_FALSE(flex->IsFixHeight());
    EXPECT_EQ(flex->GetTotalHeight(), 4 * 30 + 3);
    // With rows of 30, 50, 30 and 10 px plus 1 px dividers, the rows start at 0, 31 (30 + 1), 82
    // (31 + 50 + 1), 113 and 124. The total is 120 + 3 = 123.
    flex->SetItemHeight(1, 50);
    flex->SetItemHeight(3, 10);
    flex->SetItemHeight(7, 99);  // no such row: ignored
    EXPECT_EQ(flex->GetTotalHeight(), 30 + 50 + 30 + 10 + 3);
    const int positions[] = {0, 31, 82, 113, 124};
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(flex->Item2Position(i), positions[i]) << i;
    // Position 30 is the divider under row 0, and 122 is the last pixel of row 3.
    const PosCase kCases[] = {{-5, -1}, {0, 0},   {29, 0},  {30, 0},  {31, 1},  {81, 1},
                              {82, 2},  {112, 2}, {113, 3}, {122, 3}, {123, -1}};
    for (const PosCase& c : kCases)
        EXPECT_EQ(flex->Position2Item(c.position), c.item) << c.position;
    EXPECT_EQ(flex->GetScrollLineSize(), 30);

    // Measured heights scale with the locator; dividers in px do not.
    flex->SetScale(200);
    EXPECT_EQ(flex->GetItemHeight(0), 60);
    EXPECT_EQ(flex->GetItemHeight(1), 100);
    EXPECT_EQ(flex->GetItemHeight(3), 20);
    EXPECT_EQ(flex->GetTotalHeight(), 60 + 100 + 60 + 20 + 3);

    // New rows: measured heights are forgotten.
    flex->SetScale(100);
    // After the row count grows and OnDataSetChanged runs, every row falls back to 30 px. The
    // total becomes 6 * 30 + 5 = 185, and 184, the last pixel, belongs to row 5.
    adapter->count = 6;
    flex->OnDataSetChanged();
    EXPECT_EQ(flex->GetTotalHeight(), 6 * 30 + 5);
    EXPECT_EQ(flex->Position2Item(6 * 31 - 2), 5);
}

TEST(ListLocator, FlexibleLocatorMatchesARunningSum) {
    constexpr int kRows = 2000;
    auto adapter = Adopt(new CountAdapter(kRows));
    auto flex = Adopt(new SListViewItemLocatorFlex(SLayoutSize(24, LayoutUnit::px),
                                                   SLayoutSize(3, LayoutUnit::px)));
    flex->SetAdapter(adapter);
    // The fixed seed gives the same heights on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::vector<int> heights(kRows, 24);
    for (int n = 0; n < 3000; ++n) {
        const int row = static_cast<int>(random() % kRows);
        // Zero-height rows included: they hold no position of their own.
        heights[static_cast<size_t>(row)] = static_cast<int>(random() % 60);
        flex->SetItemHeight(row, heights[static_cast<size_t>(row)]);
    }
    int top = 0;
    for (int row = 0; row < kRows; ++row) {
        ASSERT_EQ(flex->Item2Position(row), top) << row;
        const int height = heights[static_cast<size_t>(row)];
        // Every position of the row and of the divider below it.
        for (int p = top; p < top + height + 3 && p < flex->GetTotalHeight(); ++p) {
            ASSERT_EQ(flex->Position2Item(p), row) << "position " << p;
        }
        top += height + 3;
    }
    // The running sum adds a divider after every row, so the final 3 px is taken off.
    EXPECT_EQ(flex->GetTotalHeight(), top - 3);
}

}  // namespace
