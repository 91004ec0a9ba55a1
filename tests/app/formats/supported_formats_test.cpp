/*
 * Checks the format table's lookups and the lists built from it. A parameterised list of paths
 * checks whether each path's extension makes it a supported input and a keep-format type. Further
 * tests check the pattern-to-flag maps built from SupportedFormatTable, the open-dialog filters
 * for video and GIF, and the compression mode names. The video filter test compares each filter
 * with a table row by index, so the filter order is tied to the table order.
 */
#include "app/formats/supported_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/text/string_helpers.h"

namespace {

struct TypeCase {
    const wchar_t* path;
    bool supported;
    bool keepFormat;
};

class FileTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FileTypeTest, LooksUpTheExtensionOfTheFileName) {
    const TypeCase& c = GetParam();
    EXPECT_EQ(IsSupportedInputType(c.path), c.supported);
    EXPECT_EQ(IsKeepFormatType(c.path), c.keepFormat);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FileTypeTest,
    ::testing::Values(TypeCase{L"/v/Clip.MKV", true, true}, TypeCase{L"clip.webm", true, false},
                      // GIF belongs to the other session.
                      TypeCase{L"anim.gif", false, false}, TypeCase{L"/v/clip", false, false},
                      TypeCase{L"/my.videos/clip", false, false}, TypeCase{L"movie.ts", true, true},
                      TypeCase{L"movie.M2TS", true, true}, TypeCase{L"/v/x.qsv", true, false},
                      TypeCase{L"/v/x.KuX", true, false}, TypeCase{L"/v/x.m4v", true, true},
                      TypeCase{L"/v/x.m4b", true, true}, TypeCase{L"/v/x.vdat", true, false},
                      TypeCase{L"/v/x.Mp4", true, true}, TypeCase{L"/v/x.rmvb", true, false},
                      TypeCase{L"/v/x.amv", true, true}, TypeCase{L"/v/视频 ✓.mov", true, true},
                      TypeCase{L"/v/x.mp4.txt", false, false}, TypeCase{L"/v/.mp4", false, false},
                      TypeCase{L"/v/dir.mp4/", false, false}, TypeCase{L"", false, false},
                      TypeCase{L"/v/x.", false, false}),
    [](const ::testing::TestParamInfo<TypeCase>& param) {
        return "path" + std::to_string(param.index);
    });

// Both maps must hold one key per distinct pattern of the table. Because "*.m4v" appears in two
// rows, the map has one key fewer than the table has patterns in all.
TEST(FormatFlagMapTest, LaterRowsWinAndEveryPatternIsAKey) {
    const std::map<std::wstring, bool> input = BuildFormatFlagMap(false);
    const std::map<std::wstring, bool> keep = BuildFormatFlagMap(true);
    size_t patterns = 0;
    for (const FileTypeRow& row : SupportedFormatTable) {
        std::vector<std::wstring> list;
        ShareCode::SplitBySeparator(std::wstring(row.patterns), L";", list, false);
        patterns += list.size();
        for (const std::wstring& pattern : list) {
            // rfind with start position 0 is a prefix test: every pattern must begin with "*.".
            EXPECT_EQ(pattern.rfind(L"*.", 0), 0u) << pattern;
            EXPECT_TRUE(input.count(pattern)) << pattern;
        }
    }
    // "*.m4v" is in two rows.
    EXPECT_EQ(input.size(), patterns - 1);
    EXPECT_EQ(keep.size(), input.size());
    EXPECT_TRUE(keep.at(L"*.m4v"));
    EXPECT_FALSE(keep.at(L"*.webm"));
}

// Filter 0 is the all-formats pair, and filter i for i from 1 maps to table row i + 1. For example
// filter 1 is row 2 and filter 31 is row 32, so rows 0 and 1 get no filter of their own.
TEST(OpenFiltersTest, VideoListHasAllPatternsFirstThenRowsFromTwoOn) {
    OpenFilterList filters;
    size_t count = 0;
    GetVideoOpenFilters(filters, count);
    ASSERT_EQ(count, 32u);
    ASSERT_EQ(filters.size(), 32u);

    // The all-formats label wraps its own pattern list in parentheses, so the label ends in
    // ";*.amv)" when the list ends in ";*.amv".
    const std::wstring& all = filters[0].second;
    EXPECT_EQ(filters[0].first, L"All Supported Formats File (" + all + L")");
    EXPECT_EQ(all.rfind(L"*.qlv;*.ifox;*.mtv;*.webm;*.f4v;*.ogv;*.qsv;*.kux;*.ykv;*.avi;", 0), 0u)
        << all;
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(all.substr(all.size() - 6), L";*.amv");
    EXPECT_EQ(filters[0].first.substr(filters[0].first.size() - 7), L";*.amv)");

    for (size_t i = 1; i < filters.size(); ++i) {
        const FileTypeRow& row = SupportedFormatTable[i + 1];
        EXPECT_EQ(filters[i].first, row.description) << i;
        EXPECT_EQ(filters[i].second, row.patterns) << i;
    }
    // Every pattern of the table is in the first filter, none twice but "*.m4v".
    std::vector<std::wstring> listed;
    ShareCode::SplitBySeparator(all, L";", listed, false);
    std::multiset<std::wstring> counted(listed.begin(), listed.end());
    for (const auto& [pattern, flag] : BuildFormatFlagMap(false)) {
        EXPECT_EQ(counted.count(pattern), pattern == L"*.m4v" ? 2u : 1u) << pattern;
    }
    // The combined list is one entry longer than the distinct patterns because "*.m4v" is listed
    // twice.
    EXPECT_EQ(listed.size(), BuildFormatFlagMap(false).size() + 1);

    // Built once: the same list again.
    OpenFilterList again;
    // A second call into a fresh list must give an equal list.
    GetVideoOpenFilters(again, count);
    EXPECT_EQ(again, filters);
}

// The GIF list has just the one GIF row, with no all-formats pair in front.
TEST(OpenFiltersTest, GifListIsTheOneRowWithoutAnAllFormatsPair) {
    OpenFilterList filters;
    size_t count = 0;
    GetGifOpenFilters(filters, count);
    ASSERT_EQ(count, 1u);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].first, L"Graphics Interchange Format (*.gif)");
    EXPECT_EQ(filters[0].second, L"*.gif");
}

TEST(CompressModeNamesTest, NamesTheThreeModes) {
    const std::map<int, std::wstring> expected = {{0, L"speed"}, {1, L"medium"}, {2, L"quality"}};
    EXPECT_EQ(CompressModeNames(), expected);
}

}  // namespace
