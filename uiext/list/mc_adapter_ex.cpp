#include "uiext/list/mc_adapter_ex.h"

#include <algorithm>

namespace kit {

void SMcAdapterBaseEx::SelectSpan(int from, int to) {
    m_selection.clear();
    const int step = to >= from ? 1 : -1;
    for (int row = from;; row += step) {
        m_selection.push_back(row);
        if (row == to) break;
    }
}

void SMcAdapterBaseEx::ToggleSelect(int row) {
    const auto found = std::find(m_selection.begin(), m_selection.end(), row);
    if (found != m_selection.end()) {
        m_selection.erase(found);
    } else {
        m_selection.push_back(row);
    }
}

void SMcAdapterBaseEx::SelectRangeFromLast(int row) {
    if (m_selection.empty() || row < 0) return;
    // A last entry of "no row" starts the range at the first row, so that
    // no -1 reaches the rows' readers.
    SelectSpan(std::max(0, m_selection.back()), row);
    notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::ClearSelection() {
    m_selection.clear();
}

void SMcAdapterBaseEx::SelectOnly(int row) {
    m_selection.assign(1, row);
    notifyDataSetInvalidated();
}

bool SMcAdapterBaseEx::IsSelected(int row) const {
    return std::find(m_selection.begin(), m_selection.end(), row) != m_selection.end();
}

void SMcAdapterBaseEx::SetAnchorAndSelect(int row) {
    m_anchor = row;
    m_selection.clear();
    m_selection.insert(m_selection.begin(), row);
    notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::ExtendSelectionTo(int row) {
    if (row < 0) return;
    if (!m_selection.empty() && m_selection.front() == -1) {
        // The box started below the last row: it grows up from there.
        const int last = GetItemCount() - 1;
        if (last < 0) return;
        if (row >= last) {
            m_selection.front() = row;
            notifyDataSetInvalidated();
            return;
        }
        m_selection.front() = last;
    }
    int from = m_anchor;
    if (from == -1) from = m_selection.empty() ? row : m_selection.front();
    SelectSpan(from, row);
    notifyDataSetInvalidated();
}

void SMcAdapterBaseEx::DropSelectionAt(int target) {
    if (target < 0 || IsSelected(target)) return;
    // Entries for "no row" are no rows to move.
    m_selection.erase(
        std::remove_if(m_selection.begin(), m_selection.end(), [](int row) { return row < 0; }),
        m_selection.end());
    if (m_selection.empty()) return;
    if (MoveItems(target, m_selection)) notifyDataSetInvalidated();
}

}  // namespace kit
