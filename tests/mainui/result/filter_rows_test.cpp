// Rejected files grouped by reason: reason rows in ascending order, each
// followed by its paths in the order they were reported.

#include "mainui/result/filter_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reason builds a row whose first field is true, the group header; Path builds the row with false
// listing one reported path beneath it.
FilterRow Reason(std::wstring text) {
    return FilterRow{true, std::move(text)};
}
FilterRow Path(std::wstring text) {
    return FilterRow{false, std::move(text)};
}

// Each case feeds messages of the form reason, line break, path and compares the whole row list at
// once, e.g. B\nx, A\ny, B\nz gives A, y, then B, x, z: reasons ascend while paths keep their
// reported order.
TEST(FilterRows, GroupsByReasonInOrder) {
    struct Case {
        const char* what;
        std::vector<std::wstring> messages;
        std::vector<FilterRow> rows;
    };
    // A message with no line break still gets a path row, an empty one, and only the first line
    // break splits reason from path.
    const Case cases[] = {
        {"reasons B, A, B with paths x, y, z",
         {L"B\nx", L"A\ny", L"B\nz"},
         {Reason(L"A"), Path(L"y"), Reason(L"B"), Path(L"x"), Path(L"z")}},
        {"no messages: no rows", {}, {}},
        {"no line break: the reason with an empty path",
         {L"Unknown error."},
         {Reason(L"Unknown error."), Path(L"")}},
        {"an empty reason sorts first and keeps its path",
         {L"Invalid file format\n/a.txt", L"\n/b.mp4"},
         {Reason(L""), Path(L"/b.mp4"), Reason(L"Invalid file format"), Path(L"/a.txt")}},
        {"reasons compare by character, capitals first",
         {L"b\n/1", L"B\n/2", L"a\n/3"},
         {Reason(L"B"), Path(L"/2"), Reason(L"a"), Path(L"/3"), Reason(L"b"), Path(L"/1")}},
        {"the same path under two reasons is listed under each",
         {L"R2\n/same", L"R1\n/same"},
         {Reason(L"R1"), Path(L"/same"), Reason(L"R2"), Path(L"/same")}},
        // A Linux file name may hold a line break; the path is not cut there.
        {"a line break inside the path",
         {L"Invalid file format\n/videos/two\nlines.txt"},
         {Reason(L"Invalid file format"), Path(L"/videos/two\nlines.txt")}},
        {"source-language reasons group like any other",
         {L"错误信息：主动暂停\n/a.mp4", L"错误信息：主动暂停\n/b.mp4"},
         {Reason(L"错误信息：主动暂停"), Path(L"/a.mp4"), Path(L"/b.mp4")}},
    };
    for (const Case& c : cases) {
        // All cases share one check, so the trace names the case that failed.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GroupFilterMessages(c.messages), c.rows);
    }
}

}  // namespace
