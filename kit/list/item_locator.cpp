/*
 * Computes where list rows lie, in pixels, for the two locator kinds. The fixed locator works out
 * every position from one row height and the divider, and reads the row count from the adapter on
 * each call. The flexible locator keeps a measured height per row and a Fenwick tree over bands (a
 * row's height plus the divider after it). Item2Position is then a prefix sum, Position2Item is a
 * descent through the tree, and SetItemHeight adds the height change to the tree. Reset rebuilds
 * both tables from the adapter's count, so SetAdapter and OnDataSetChanged forget all
 * measurements.
 */
#include "kit/list/item_locator.h"

#include <algorithm>

#include "kit/list/adapter.h"

namespace kit {

namespace {

// Negative pixel sizes become 0, so a height or divider never moves later rows upwards.
int ToPixels(const SLayoutSize& size, int scale) {
    return std::max(0, size.ToPixelValue(scale));
}

}  // namespace

// --- fixed rows ---

SListViewItemLocatorFix::SListViewItemLocatorFix(SLayoutSize itemHeight, SLayoutSize dividerSize)
    : m_itemHeight(itemHeight), m_dividerSize(dividerSize) {}

int SListViewItemLocatorFix::FixHeight() const {
    return ToPixels(m_itemHeight, m_scale);
}

int SListViewItemLocatorFix::GetDividerSize() const {
    return ToPixels(m_dividerSize, m_scale);
}

int SListViewItemLocatorFix::Count() const {
    return m_adapter ? std::max(0, m_adapter->GetItemCount()) : 0;
}

int SListViewItemLocatorFix::GetItemHeight(int item) const {
    return (item >= 0 && item < Count()) ? FixHeight() : 0;
}

int SListViewItemLocatorFix::GetTotalHeight() const {
    const int count = Count();
    if (count == 0) return 0;
    // Example: 3 rows of 20 px with a 2 px divider give 3*20 + 2*2 = 64; no divider follows the
    // last row.
    return count * FixHeight() + (count - 1) * GetDividerSize();
}

int SListViewItemLocatorFix::Item2Position(int item) const {
    item = std::clamp(item, 0, Count());
    // Example: with 20 px rows and a 2 px divider, row 2 starts at 2*22 = 44.
    return item * (FixHeight() + GetDividerSize());
}

int SListViewItemLocatorFix::Position2Item(int position) const {
    const int band = FixHeight() + GetDividerSize();
    // A zero band would divide by zero, so it yields -1. Example with band 22: position 43 lies in
    // the gap below row 1 and gives 1; position 44 gives 2.
    if (position < 0 || band <= 0 || position >= GetTotalHeight()) return -1;
    return std::min(position / band, Count() - 1);
}

// --- flexible rows ---

SListViewItemLocatorFlex::SListViewItemLocatorFlex(SLayoutSize defHeight, SLayoutSize dividerSize)
    : m_defHeight(defHeight), m_dividerSize(dividerSize) {}

int SListViewItemLocatorFlex::DefHeight() const {
    return ToPixels(m_defHeight, m_scale);
}

int SListViewItemLocatorFlex::GetDividerSize() const {
    return ToPixels(m_dividerSize, m_scale);
}

void SListViewItemLocatorFlex::SetAdapter(ILvAdapter* adapter) {
    m_adapter = adapter;
    Reset();
}

void SListViewItemLocatorFlex::OnDataSetChanged() {
    Reset();
}

void SListViewItemLocatorFlex::Reset() {
    const int count = m_adapter ? std::max(0, m_adapter->GetItemCount()) : 0;
    // -1 marks a row as unmeasured, and GetItemHeight reads that as the default height.
    m_heights.assign(static_cast<size_t>(count), -1);
    // The tree is 1-based: slot i covers the bands ending at row i-1, and slot 0 is unused.
    m_tree.assign(static_cast<size_t>(count) + 1, 0);
    // Every band starts as default height + divider: build the tree in O(n).
    const long long band = DefHeight() + GetDividerSize();
    // Each slot pushes its finished sum into its parent i + (i & -i). Example with 4 rows and band
    // 32: the tree becomes [0, 32, 64, 32, 128].
    for (int i = 1; i <= count; ++i) {
        m_tree[static_cast<size_t>(i)] += band;
        const int parent = i + (i & -i);
        if (parent <= count) m_tree[static_cast<size_t>(parent)] += m_tree[static_cast<size_t>(i)];
    }
}

long long SListViewItemLocatorFlex::BandSum(int item) const {
    long long sum = 0;
    // Each step strips the lowest set bit. Example: item 3 sums tree[3] + tree[2] = 96, which is
    // three bands.
    for (int i = std::clamp(item, 0, Count()); i > 0; i -= i & -i) {
        sum += m_tree[static_cast<size_t>(i)];
    }
    return sum;
}

void SListViewItemLocatorFlex::AddBand(int item, long long delta) {
    // Tree slots are item + 1 because the tree is 1-based; every slot covering this row gets the
    // delta.
    for (int i = item + 1; i <= Count(); i += i & -i) m_tree[static_cast<size_t>(i)] += delta;
}

int SListViewItemLocatorFlex::GetItemHeight(int item) const {
    if (item < 0 || item >= Count()) return 0;
    const int h = m_heights[static_cast<size_t>(item)];
    return h < 0 ? DefHeight() : h;
}

void SListViewItemLocatorFlex::SetItemHeight(int item, int height) {
    if (item < 0 || item >= Count()) return;
    height = std::max(0, height);
    // The old height is read before storing, so an unmeasured row's delta is taken against the
    // default. Example: default 30 measured as 50 adds 20 to the positions of all later rows.
    const int old = GetItemHeight(item);
    m_heights[static_cast<size_t>(item)] = height;
    if (height != old) AddBand(item, static_cast<long long>(height) - old);
}

int SListViewItemLocatorFlex::GetTotalHeight() const {
    if (Count() == 0) return 0;
    // The band sum includes a divider after the last row, which the content does not have.
    return static_cast<int>(BandSum(Count()) - GetDividerSize());
}

int SListViewItemLocatorFlex::Item2Position(int item) const {
    return static_cast<int>(BandSum(item));
}

int SListViewItemLocatorFlex::Position2Item(int position) const {
    if (position < 0 || position >= GetTotalHeight()) return -1;
    // The largest prefix of bands whose sum stays <= position.
    int index = 0;
    long long rest = position;
    int step = 1;
    while (step * 2 <= Count()) step *= 2;
    for (; step > 0; step /= 2) {
        const int next = index + step;
        // Example with bands of 32 and position 70: tree[4]=128 is skipped, tree[2]=64 is taken
        // (rest 6), tree[3]=32 is skipped, so row 2 results, which starts at 64.
        if (next <= Count() && m_tree[static_cast<size_t>(next)] <= rest) {
            index = next;
            rest -= m_tree[static_cast<size_t>(next)];
        }
    }
    return std::min(index, Count() - 1);
}

void SListViewItemLocatorFlex::SetScale(int scale) {
    // Non-positive or unchanged scales are ignored.
    if (scale <= 0 || scale == m_scale) return;
    const int old = m_scale;
    m_scale = scale;
    // The heights are copied because Reset overwrites them with -1; Reset then recomputes the
    // default and the divider at the new scale.
    std::vector<int> heights = m_heights;
    Reset();
    for (size_t i = 0; i < heights.size(); ++i) {
        if (heights[i] >= 0) {
            // Measured heights keep their proportion; the multiply is done in 64 bits before
            // dividing. Example: 40 px at scale 100 becomes 50 at 125.
            SetItemHeight(static_cast<int>(i),
                          static_cast<int>(static_cast<long long>(heights[i]) * scale / old));
        }
    }
}

}  // namespace kit
