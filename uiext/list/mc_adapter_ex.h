#pragma once

// Adapters of the multi-selection list view ("mclistviewex"): the kit's
// multi-column adapter plus a selection of any number of rows, which the
// adapter keeps so that it survives scrolling and rebinding.
//
// The selection is a list of row indexes in the order they were added. An
// entry -1 stands for "no row" (after SelectOnly(-1), or a box selection
// started below the last row); readers of GetSelection skip negative
// entries. The anchor is the row a box selection started on (-1 below the
// rows, or before any box selection).
//
// Changes that the list view must show (ranges, SelectOnly, the anchor, a
// successful drop) notify the observers with "data set invalidated", so the
// rows' checked states are recomputed at the next paint; ToggleSelect and
// ClearSelection do not notify (the list updates the toggled row itself).
//
// A derived adapter implements MoveItems: move the listed rows to `target`
// (a row index, the row count for the end), renumber the selection's
// entries to the rows' new places and answer whether the order may have
// changed. UI thread only.

#include <vector>

#include "kit/list/adapter.h"

namespace kit {

class IMcAdapterEx : public IMcAdapter {
public:
    // Removes the row when selected, else appends it.
    virtual void ToggleSelect(int row) = 0;
    // Selects from the last entry to `row` (inclusive, in that direction);
    // nothing with an empty selection.
    virtual void SelectRangeFromLast(int row) = 0;
    virtual void ClearSelection() = 0;
    virtual void SelectOnly(int row) = 0;
    virtual bool IsSelected(int row) const = 0;
    // Starts a box selection on `row` (-1: below the rows).
    virtual void SetAnchorAndSelect(int row) = 0;
    // Selects from the anchor to `row` while a box selection runs.
    virtual void ExtendSelectionTo(int row) = 0;
    // A selection gesture ended (a hook for derived adapters).
    virtual void OnSelectionCommitted() = 0;
    // Drops the selected rows at `target` (-1: nowhere).
    virtual void DropSelectionAt(int target) = 0;
    virtual bool MoveItems(int target, std::vector<int>& selection) = 0;
    virtual const std::vector<int>& GetSelection() const = 0;
};

class SMcAdapterBaseEx : public LvAdatperImpl<IMcAdapterEx> {
public:
    std::wstring GetColumnName(int /*iCol*/) const override { return {}; }

    void ToggleSelect(int row) override;
    void SelectRangeFromLast(int row) override;
    void ClearSelection() override;
    void SelectOnly(int row) override;
    bool IsSelected(int row) const override;
    void SetAnchorAndSelect(int row) override;
    void ExtendSelectionTo(int row) override;
    void OnSelectionCommitted() override {}
    void DropSelectionAt(int target) override;
    const std::vector<int>& GetSelection() const override { return m_selection; }

    int GetAnchor() const { return m_anchor; }

protected:
    std::vector<int> m_selection;
    int m_anchor = -1;

private:
    // Replaces the selection with every row from `from` to `to`.
    void SelectSpan(int from, int to);
};

}  // namespace kit
