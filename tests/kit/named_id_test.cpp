/*
 * Tests SNamedIdTable lookups from name to id and from id to name on a table passed as sorted
 * although it is not. Where a name or an id appears twice, the first entry in table order must
 * win. The test also lists the names that share an id, and it checks SymbolicId's exact-case
 * mapping of dialog id names.
 */
#include "kit/res/named_id.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

using namespace kit;

TEST(NamedIds, LookupBothWaysWhateverTheCallerClaimsAboutOrder) {
    // Not sorted, although the caller says so.
    static const SNamedID kTable[] = {
        {L"_name_start", 65535},    {L"tag_video", 1},   {L"btn_ok", 1},
        {L"btn_close", 8},          {L"bg_head", 65536}, {L"btn_gif_start", 1110},
        {L"btn_video_start", 1110}, {L"bg_head", 70000}};
    SNamedIdTable table;
    // true is the "sorted" claim, which kTable does not meet. Every lookup below must still
    // succeed.
    table.Init(kTable, static_cast<int>(std::size(kTable)), true);
    EXPECT_EQ(table.IdOf(L"btn_close"), 8);
    // bg_head appears with 65536 and with 70000, and the first entry's id is the answer.
    EXPECT_EQ(table.IdOf(L"bg_head"), 65536);  // the first entry of a name wins
    EXPECT_EQ(table.IdOf(L"_name_start"), 65535);
    // Lookups are case-sensitive, so the upper-case spelling finds nothing.
    EXPECT_EQ(table.IdOf(L"BTN_CLOSE"), std::nullopt);
    EXPECT_EQ(table.IdOf(L"none"), std::nullopt);
    EXPECT_EQ(table.NameOf(8), L"btn_close");
    // Id 1 belongs to tag_video and btn_ok, and the earlier entry, tag_video, is returned.
    EXPECT_EQ(table.NameOf(1), L"tag_video");
    // An id that is not in the table gives an empty name rather than failing.
    EXPECT_EQ(table.NameOf(4242), L"");
    // Id 1 is shared by tag_video and btn_ok, and id 1110 by btn_gif_start and btn_video_start.
    // The names come back in alphabetical order. bg_head is not listed because its two entries
    // have different ids.
    EXPECT_EQ(table.SharedIdNames(), (std::vector<std::wstring>{L"btn_gif_start", L"btn_ok",
                                                                L"btn_video_start", L"tag_video"}));
}

TEST(NamedIds, SymbolicDialogIds) {
    EXPECT_EQ(SymbolicId(L"IDOK"), 1);
    EXPECT_EQ(SymbolicId(L"IDCANCEL"), 2);
    EXPECT_EQ(SymbolicId(L"IDCLOSE"), 8);
    // Only the exact upper-case names map, and a digit string is not parsed as an id.
    EXPECT_EQ(SymbolicId(L"idok"), std::nullopt);
    EXPECT_EQ(SymbolicId(L"1"), std::nullopt);
}

}  // namespace
