#pragma once

// The rows of the filter-result list: messages "reason\npath" grouped by
// reason. The groups come in ascending order of the reason (compared
// character by character); each is one reason row followed by its paths
// in the order of the messages.
//
//   GroupFilterMessages({L"B\nx", L"A\ny", L"B\nz"})
//     -> A, y, B, x, z   (reason rows A and B, path rows y, x, z)
//
// The reason is the text before the first line break, the path everything
// after it (a path may hold a line break of its own); a message without a
// line break is a reason with an empty path.

#include <string>
#include <vector>

struct FilterRow {
    bool title = false;  // a reason row; otherwise a path row
    std::wstring text;

    bool operator==(const FilterRow&) const = default;
};

std::vector<FilterRow> GroupFilterMessages(const std::vector<std::wstring>& messages);
