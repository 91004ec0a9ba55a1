#pragma once

// The multi-selection list view in its typical states, for the tests and
// the gallery of the program's windows: a sample adapter (rows named by a
// number that follows them when they move; the template's "c0", "c1", ...
// are the columns; selected rows get a light blue background) and a
// function that puts a list into a state by sending
// it the mouse messages a user's gesture would.

#include <cstdint>
#include <string>
#include <vector>

#include "uiext/list/smc_list_view_ex.h"

namespace mclisttest {

class SampleMcAdapter : public kit::SMcAdapterBaseEx {
public:
    explicit SampleMcAdapter(int count);

    int GetItemCount() override { return static_cast<int>(rows.size()); }
    void BindItemView(int position, kit::SWindow* item, kit::SXmlNode xmlTemplate) override;
    std::wstring GetColumnName(int iCol) const override { return L"c" + std::to_wstring(iCol); }
    // Flexible rows: 20 pixels, every third row 30.
    kit::CSize GetViewSize(int position, kit::SWindow* item, const kit::CRect& rc) override;
    bool MoveItems(int target, std::vector<int>& selection) override;

    // Row names (their original positions) in display order.
    std::vector<int> rows;
    int moves = 0;
};

enum class McListState { Rows, Selection, Box, Drag };
const char* McListStateName(McListState state);

// Where a user points at row `row` of `list` (x at `x` pixels into the row).
kit::CPoint RowPoint(kit::SMCListViewEx* list, int row, int x = 40);

// A 300 x 200 list (at 100 %) with a weighted header of two columns and
// fixed 20-pixel rows, created from XML inside `parent` at its top-left
// corner; no skins needed.
kit::SMCListViewEx* CreateSampleMcList(kit::SWindow* parent);

// Gives `list` a sample adapter of `count` rows and puts it into `state`;
// the list keeps the only reference to the adapter.
SampleMcAdapter* ShowMcListState(kit::SMCListViewEx* list, McListState state, int count = 30);

}  // namespace mclisttest
