#pragma once

// Row locators: where the rows of a list view lie along its content. Rows
// are stacked from position 0 with a divider gap between neighbours (none
// after the last row), so with n rows the content is
//   sum(row heights) + (n - 1) * divider
// pixels high. A locator reads the row count from the adapter it is given
// and works in pixels at its scale; sizes given as layout sizes follow the
// scale.
//
//   SListViewItemLocatorFix: every row has the same height ("itemHeight").
//   SListViewItemLocatorFlex: rows start at a default height ("defHeight",
//     30 dp) and the list sets each row's measured height after binding it.

#include <vector>

#include "kit/core/layout_size.h"
#include "kit/core/obj_ref.h"
#include "kit/core/winshim.h"

namespace kit {

class ILvAdapter;

class IListViewItemLocator : public IObjRef {
public:
    // The adapter whose rows are located (the locator keeps no reference;
    // the list view that owns both does). Null: no rows.
    virtual void SetAdapter(ILvAdapter* adapter) = 0;
    // The adapter's rows changed: the row count is read again and measured
    // heights are forgotten.
    virtual void OnDataSetChanged() = 0;
    virtual bool IsFixHeight() const = 0;

    // Height of row `item` in pixels (0 for a row that does not exist).
    virtual int GetItemHeight(int item) const = 0;
    // The measured height of a row (flexible locators; fixed ones ignore it).
    virtual void SetItemHeight(int item, int height) = 0;
    // Height of all rows and the gaps between them.
    virtual int GetTotalHeight() const = 0;
    // Top of row `item` (the row count gives the end of the content).
    virtual int Item2Position(int item) const = 0;
    // The row at `position`; the divider gap below a row belongs to that
    // row. -1 before the first row, at or after the end, or without rows.
    virtual int Position2Item(int position) const = 0;
    // One line of scrolling.
    virtual int GetScrollLineSize() const = 0;
    virtual int GetDividerSize() const = 0;

    virtual void SetScale(int scale) = 0;
    virtual int GetScale() const = 0;
};

class SListViewItemLocatorFix : public TObjRefImpl<IListViewItemLocator> {
public:
    SListViewItemLocatorFix(SLayoutSize itemHeight, SLayoutSize dividerSize);

    void SetAdapter(ILvAdapter* adapter) override { m_adapter = adapter; }
    void OnDataSetChanged() override {}
    bool IsFixHeight() const override { return true; }
    int GetItemHeight(int item) const override;
    void SetItemHeight(int, int) override {}
    int GetTotalHeight() const override;
    int Item2Position(int item) const override;
    int Position2Item(int position) const override;
    int GetScrollLineSize() const override { return FixHeight(); }
    int GetDividerSize() const override;
    void SetScale(int scale) override { m_scale = scale; }
    int GetScale() const override { return m_scale; }

    int FixHeight() const;

private:
    int Count() const;

    ILvAdapter* m_adapter = nullptr;
    SLayoutSize m_itemHeight;
    SLayoutSize m_dividerSize;
    int m_scale = 100;
};

class SListViewItemLocatorFlex : public TObjRefImpl<IListViewItemLocator> {
public:
    SListViewItemLocatorFlex(SLayoutSize defHeight, SLayoutSize dividerSize);

    void SetAdapter(ILvAdapter* adapter) override;
    void OnDataSetChanged() override;
    bool IsFixHeight() const override { return false; }
    int GetItemHeight(int item) const override;
    void SetItemHeight(int item, int height) override;
    int GetTotalHeight() const override;
    int Item2Position(int item) const override;
    int Position2Item(int position) const override;
    int GetScrollLineSize() const override { return DefHeight(); }
    int GetDividerSize() const override;
    // Measured heights scale with the locator; the next bind measures again.
    void SetScale(int scale) override;
    int GetScale() const override { return m_scale; }

    int DefHeight() const;

private:
    // Rebuilds the row table for the adapter's current count (all rows at
    // the default height).
    void Reset();
    // Sum of the bands (row + divider) of rows [0, item).
    long long BandSum(int item) const;
    void AddBand(int item, long long delta);
    int Count() const { return static_cast<int>(m_heights.size()); }

    ILvAdapter* m_adapter = nullptr;
    SLayoutSize m_defHeight;
    SLayoutSize m_dividerSize;
    int m_scale = 100;
    // Measured height per row; -1 until measured.
    std::vector<int> m_heights;
    // Fenwick tree over the row bands, so that positions stay cheap for
    // long lists whose rows are measured one by one.
    std::vector<long long> m_tree;
};

}  // namespace kit
