/*
 * Sample adapter and helpers for the multi-selection list view. The adapter keeps rows as original
 * row numbers in display order; it binds them into item views, makes every third row taller, and
 * reorders them in MoveItems. CreateSampleMcList builds a list from inline XML. RowPoint turns a
 * row into a point using the list's current rectangle, scroll position and locator.
 * ShowMcListState attaches a fresh adapter and replays mouse messages to reach a named state.
 * RowPoint's points are valid only for the layout at the time of the call, so scrolling afterwards
 * moves rows away from them.
 */
#include "tests/uiext/list/mclist_gallery.h"

#include <algorithm>
#include <memory>

namespace mclisttest {

using namespace kit;

// Row i starts with the name i, so a name equals the row's first position.
SampleMcAdapter::SampleMcAdapter(int count) {
    for (int i = 0; i < count; ++i) rows.push_back(i);
}

void SampleMcAdapter::BindItemView(int position, SWindow* item, SXmlNode xmlTemplate) {
    // The template is inflated only on the first bind; a reused item keeps the children it already
    // has.
    if (item->GetChildrenCount() == 0) item->InitFromXml(xmlTemplate);
    // The name follows the row when it moves. A row at position 3 that holds name 7 shows "Row 7"
    // and "70 MB".
    const int name = rows[static_cast<size_t>(position)];
    if (SWindow* c0 = item->FindChildByName(L"c0"))
        c0->SetWindowText(L"Row " + std::to_wstring(name));
    if (SWindow* c1 = item->FindChildByName(L"c1")) {
        c1->SetWindowText(std::to_wstring(name * 10) + L" MB");
    }
    if (SWindow* c2 = item->FindChildByName(L"c2")) c2->SetWindowText(L"Open");
    // The background depends on whether the position is selected, not the name.
    item->SetAttribute(L"colorBkgnd", IsSelected(position) ? L"#DCE8FD" : L"#FFFFFF", FALSE);
}

CSize SampleMcAdapter::GetViewSize(int position, SWindow*, const CRect& rc) {
    // Rows 2, 5, 8, … (position % 3 == 2) are 30 pixels high and the others 20; the width follows
    // rc.
    return CSize(rc.Width(), position % 3 == 2 ? 30 : 20);
}

// For example, selection {4, 2} with target 0 on six rows: picked {2, 4}, moved {2, 4}, before 0,
// at 0. rows becomes {2, 4, 0, 1, 3, 5} and selection {0, 1}.
bool SampleMcAdapter::MoveItems(int target, std::vector<int>& selection) {
    std::vector<int> picked = selection;
    std::sort(picked.begin(), picked.end());
    // Duplicates are dropped so that no row is read or erased twice.
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    const int count = GetItemCount();
    // Rejects an empty selection, any row outside 0..count-1 (a -1 entry included), and a target
    // outside 0..count. A target equal to count appends at the end. On rejection, rows, selection
    // and moves are left untouched.
    if (picked.empty() || picked.front() < 0 || picked.back() >= count || target < 0 ||
        target > count) {
        return false;
    }
    std::vector<int> moved;
    for (int row : picked) moved.push_back(rows[static_cast<size_t>(row)]);
    const int before = static_cast<int>(
        std::count_if(picked.begin(), picked.end(), [target](int row) { return row < target; }));
    // Erases from the highest index down, so the indices still to be erased stay valid.
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) rows.erase(rows.begin() + *it);
    // Removing the picked rows above the target shifts it up by their number. For example, target
    // 5 with picked {1, 2} gives at = 3.
    const int at = target - before;
    rows.insert(rows.begin() + at, moved.begin(), moved.end());
    // The selection is rewritten to the moved rows' new, consecutive positions.
    selection.clear();
    for (int i = 0; i < static_cast<int>(moved.size()); ++i) selection.push_back(at + i);
    ++moves;
    return true;
}

const char* McListStateName(McListState state) {
    switch (state) {
        case McListState::Rows:
            return "rows";
        case McListState::Selection:
            return "selection";
        case McListState::Box:
            return "box";
        case McListState::Drag:
            return "drag";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

SMCListViewEx* CreateSampleMcList(SWindow* parent) {
    constexpr const wchar_t* kXml =
        L"<mclistviewex name='lv' pos='0,0' size='300,200' headerHeight='24' dividerSize='2'"
        L" colorDropBk='#3366FF' droplineheight='2' scrollSpeed='22'>"
        L"<header2 matchParent='1'><items><item width='2'>Name</item>"
        L"<item width='1'>Size</item></items></header2>"
        L"<template itemHeight='20'><text name='c0' pos='0,0' size='10,20'/>"
        L"<text name='c1' pos='0,0' size='10,20'/></template>"
        L"</mclistviewex>";
    SWindow* created = parent->CreateChildrenFromXml(kXml);
    // Returns null when the XML creates nothing or something of another class; the class check
    // comes before the static_cast.
    if (!created || !created->IsClass(SMCListViewEx::GetClassName())) return nullptr;
    return static_cast<SMCListViewEx*>(created);
}

CPoint RowPoint(SMCListViewEx* list, int row, int x) {
    const CRect rows = list->GetListRect();
    // Item2Position gives the row's top within the content, and subtracting the vertical scroll
    // position makes it relative to the list's current view.
    const int top =
        rows.top + list->GetItemLocator()->Item2Position(row) - list->GetScrollPos(TRUE);
    // Five pixels below the top lands inside any row of 20 or 30 pixels.
    return CPoint(rows.left + x, top + 5);
}

namespace {

void Send(SMCListViewEx* list, UINT msg, WPARAM keys, const CPoint& pt) {
    // The point is packed into LPARAM as x in the low word and y in the high word.
    list->SendSwndMessage(msg, keys, MAKELPARAM(pt.x, pt.y));
}

// Moves, presses and releases at one point, with the given key flags on each message.
void Click(SMCListViewEx* list, int row, WPARAM keys) {
    const CPoint pt = RowPoint(list, row);
    Send(list, WM_MOUSEMOVE, keys, pt);
    Send(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, pt);
    Send(list, WM_LBUTTONUP, keys, pt);
}

}  // namespace

// Returns a raw pointer: the local SAutoRefPtr releases its reference at return, so the adapter
// lives only as long as the list keeps it.
SampleMcAdapter* ShowMcListState(SMCListViewEx* list, McListState state, int count) {
    auto adapter = SAutoRefPtr<SampleMcAdapter>::Adopt(new SampleMcAdapter(count));
    list->SetAdapter(adapter);
    // A clock that moves on by 200 ms whenever it is read, so that every
    // move after a press counts as a drag.
    auto ticks = std::make_shared<std::uint64_t>(1000);
    // The shared_ptr keeps the counter alive inside the lambda after this function returns. The
    // first read gives 1200, the next 1400, and so on.
    list->SetTickSource([ticks] { return *ticks += 200; });
    switch (state) {
        case McListState::Rows:
            break;
        case McListState::Selection:
            // Row 1 alone, then Ctrl adds rows 3 and 4.
            Click(list, 1, 0);
            Click(list, 3, MK_CONTROL);
            Click(list, 4, MK_CONTROL);
            break;
        case McListState::Box:
            // Pressed in row 2 at x 60 and moved with the button held to row 5 at x 180. There is
            // no release, so the box is still in progress.
            Send(list, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(list, 2, 60));
            Send(list, WM_MOUSEMOVE, MK_LBUTTON, RowPoint(list, 5, 180));
            break;
        case McListState::Drag:
            // Selects rows 1 and 2, then presses on row 1 and moves to row 5 without releasing,
            // leaving the drag in progress.
            Click(list, 1, 0);
            Click(list, 2, MK_SHIFT);
            Send(list, WM_LBUTTONDOWN, MK_LBUTTON, RowPoint(list, 1));
            Send(list, WM_MOUSEMOVE, MK_LBUTTON, RowPoint(list, 5));
            break;
    }
    return adapter;
}

}  // namespace mclisttest
