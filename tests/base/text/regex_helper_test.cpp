/*
 * Checks the wide and narrow regex wrappers CRegExW and CRegExA. fetchAll collects every match as
 * a row holding the whole match followed by its groups. fetch keeps the first match only, and
 * fetchJoin picks one group or joins all of them with a separator. Failures return false or empty
 * text and leave a GetLastErr message that starts with the engine's bad_expression text.
 */
#include "base/text/regex_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ShareCode {
namespace {

using Matches = std::vector<std::vector<std::wstring>>;

// One row per match, whole match first, with unmatched groups as empty strings; an empty expected
// means fetchAll must return false.
struct FetchAllCase {
    const char* name;
    std::wstring pattern;
    std::wstring text;
    Matches expected;
};

void PrintTo(const FetchAllCase& c, std::ostream* os) {
    *os << c.name;
}

class RegexFetchAllTest : public ::testing::TestWithParam<FetchAllCase> {};

// The return value must be true exactly when at least one match was found.
TEST_P(RegexFetchAllTest, ReturnsEveryMatchWithItsGroups) {
    CRegExW regex;
    Matches result;
    EXPECT_EQ(regex.fetchAll(result, GetParam().pattern, GetParam().text),
              !GetParam().expected.empty());
    EXPECT_EQ(result, GetParam().expected);
}

// Unmatched optional groups come out as empty strings, and '.' also matches a line feed. On
// "baac", "a*" matches empty before b, then "aa", then empty before c and at the end, with no
// extra empty match right after "aa".
INSTANTIATE_TEST_SUITE_P(
    Patterns, RegexFetchAllTest,
    ::testing::Values(
        FetchAllCase{
            "optional_group", L"(a)(b)?", L"a ab", {{L"a", L"a", L""}, {L"ab", L"a", L"b"}}},
        // A pattern that matches the empty text moves on after each empty
        // match instead of finding it for ever.
        FetchAllCase{"only_empty_matches", L"x*", L"abc", {{L""}, {L""}, {L""}, {L""}}},
        FetchAllCase{"empty_and_real_matches", L"a*", L"baac", {{L""}, {L"aa"}, {L""}, {L""}}},
        FetchAllCase{
            "all_optional_groups", L"(\\d)?(-)?", L"1-", {{L"1-", L"1", L"-"}, {L"", L"", L""}}},
        FetchAllCase{"dot_matches_line_end", L"a.b", L"a\nb", {{L"a\nb"}}},
        FetchAllCase{"no_match", L"z", L"abc", {}}));

// Empty pattern or empty text returns false without matching, leaving the earlier rows in place
// and the error blank.
TEST(RegexTest, EmptyPatternOrTextLeavesResultUntouched) {
    CRegExW regex;
    Matches result{{L"kept"}};
    EXPECT_FALSE(regex.fetchAll(result, L"", L"abc"));
    EXPECT_FALSE(regex.fetchAll(result, L"a", L""));
    EXPECT_EQ(result, (Matches{{L"kept"}}));
    EXPECT_STREQ(regex.GetLastErr(), L"");
}

// An unbalanced '(' and an unclosed '[' both fail to compile. Only the message prefix is checked,
// since the engine's own wording follows it. fetchJoin reports the same failure as empty text.
TEST(RegexTest, BadPatternGivesFalseAndTheEngineMessage) {
    CRegExW wide;
    Matches result;
    EXPECT_FALSE(wide.fetchAll(result, L"(", L"abc"));
    EXPECT_EQ(std::wstring(wide.GetLastErr()).rfind(L"fetch boost::bad_expression ", 0), 0u)
        << wide.GetLastErr();
    CRegExA narrow;
    std::vector<std::string> groups;
    EXPECT_FALSE(narrow.fetch(groups, "[a", "abc"));
    EXPECT_EQ(std::wstring(narrow.GetLastErr()).rfind(L"fetch boost::bad_expression ", 0), 0u);
    EXPECT_EQ(narrow.fetchJoin("(", "abc", -1, ","), "");
}

// Only the first of the two filename matches is returned, whole match then group, and a failed
// search clears the groups.
TEST(RegexTest, NarrowFetchGivesTheFirstMatchOnly) {
    CRegExA regex;
    std::vector<std::string> groups;
    ASSERT_TRUE(regex.fetch(groups, "filename=([^;\\s]+)", "x; filename=a.zip; filename=b.zip"));
    EXPECT_EQ(groups, (std::vector<std::string>{"filename=a.zip", "a.zip"}));
    EXPECT_FALSE(regex.fetch(groups, "q", "abc"));
    EXPECT_TRUE(groups.empty());
}

// index -1 joins the whole match and all groups, 0 and up picks one, and any index out of range
// gives empty text.
struct JoinCase {
    const char* name;
    int index;
    std::string expected;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name;
}

class RegexJoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(RegexJoinTest, PicksOrJoinsGroups) {
    CRegExA regex;
    EXPECT_EQ(regex.fetchJoin("a(b)(c)", "xabc", GetParam().index, ","), GetParam().expected);
}

// On "xabc" the match is "abc" with groups "b" and "c": -1 gives "abc,b,c", 2 gives "c", and both
// 5 and -2 give nothing.
INSTANTIATE_TEST_SUITE_P(Indexes, RegexJoinTest,
                         ::testing::Values(JoinCase{"all", -1, "abc,b,c"},
                                           JoinCase{"whole", 0, "abc"}, JoinCase{"second", 2, "c"},
                                           JoinCase{"past_the_groups", 5, ""},
                                           JoinCase{"minus_two", -2, ""}));

}  // namespace
}  // namespace ShareCode
