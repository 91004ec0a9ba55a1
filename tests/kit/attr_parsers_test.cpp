/*
 * Table-driven checks of the attribute parsers that turn layout text into names, booleans,
 * integers, colours, lists, points, sizes, rectangles, enum values and unit-bearing layout sizes.
 * Each parameterised suite pairs an input string with the expected result, where std::nullopt
 * means the text is rejected. A PrintTo overload for each case type shows the input as UTF-8
 * through Narrow. The layout-size suite changes SLayoutSize's default unit, which every later
 * parse reads, so its fixture puts px back after each case.
 */
#include "kit/core/attr_parsers.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "kit/core/color.h"
#include "kit/core/layout_size.h"
#include "platform/utf.h"
#include "tests/kit/kit_test_support.h"

namespace {

using namespace kit;

// Converts wide test text to UTF-8 so gtest can print it; every PrintTo below goes through it.
std::string Narrow(std::wstring_view text) {
    return platform::WideToUtf8(text);
}

// NameEquals ignores letter case, but a shorter name or a trailing space is a mismatch. NameLess
// also orders without case, so "Skin" and "skin" are equivalent keys (neither is less), and "a"
// sorts before "B" even though 'B' has the lower character code.
TEST(AttrNames, CompareWithoutCaseButOnlyWholeNames) {
    EXPECT_TRUE(attr::NameEquals(L"colorText", L"COLORTEXT"));
    EXPECT_TRUE(attr::NameEquals(L"sbArrowSize", L"sbarrowsize"));
    EXPECT_FALSE(attr::NameEquals(L"colorText", L"colorTex"));
    EXPECT_FALSE(attr::NameEquals(L"pos", L"pos "));
    attr::NameLess less;
    EXPECT_FALSE(less(L"Skin", L"skin"));
    EXPECT_FALSE(less(L"skin", L"Skin"));
    EXPECT_TRUE(less(L"a", L"B"));
}

struct BoolCase {
    const wchar_t* text;
    bool expected;
};
void PrintTo(const BoolCase& c, std::ostream* os) {
    *os << '"' << Narrow(c.text) << '"';
}
class ParseBoolTable : public ::testing::TestWithParam<BoolCase> {};
TEST_P(ParseBoolTable, FalseOnlyForZeroAndFalse) {
    EXPECT_EQ(attr::ParseBool(GetParam().text), GetParam().expected);
}
// Only the exact strings "0" and "false" parse as false; anything else counts as true, including
// the empty string, "FALSE", "no" and "00".
INSTANTIATE_TEST_SUITE_P(Values, ParseBoolTable,
                         ::testing::Values(BoolCase{L"0", false}, BoolCase{L"false", false},
                                           BoolCase{L"1", true}, BoolCase{L"true", true},
                                           BoolCase{L"2", true}, BoolCase{L"", true},
                                           BoolCase{L"no", true}, BoolCase{L"FALSE", true},
                                           BoolCase{L"00", true}));

struct IntCase {
    const wchar_t* text;
    std::optional<int> expected;
};
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << Narrow(c.text) << '"';
}
class ParseIntTable : public ::testing::TestWithParam<IntCase> {};
TEST_P(ParseIntTable, DecimalOrHex) {
    EXPECT_EQ(attr::ParseInt(GetParam().text), GetParam().expected);
}
// The parser takes decimal with an optional sign and surrounding blanks, or hex after 0x/0X. Hex
// takes up to 32 bits and keeps the bit pattern, so 0xFFFFFFFF becomes -1. Decimal beyond int
// range (3000000000) and hex past 32 bits fail. Trailing units, fractions, a bare prefix, a space
// after the sign and full-width digits are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseIntTable,
    ::testing::Values(IntCase{L"0", 0}, IntCase{L"42", 42}, IntCase{L"-7", -7}, IntCase{L"+5", 5},
                      IntCase{L" 12 ", 12}, IntCase{L"0x1F", 31}, IntCase{L"0X10", 16},
                      IntCase{L"0xFFFFFFFF", -1}, IntCase{L"2022072717", 2022072717},
                      IntCase{L"", std::nullopt}, IntCase{L"12px", std::nullopt},
                      IntCase{L"1.5", std::nullopt}, IntCase{L"0x", std::nullopt},
                      IntCase{L"0x1G", std::nullopt}, IntCase{L"3000000000", std::nullopt},
                      IntCase{L"0x100000000", std::nullopt}, IntCase{L"- 1", std::nullopt},
                      IntCase{L"１２", std::nullopt}));

struct ColorCase {
    const wchar_t* text;
    std::optional<COLORREF> expected;
};
void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << '"' << Narrow(c.text) << '"';
}
class ParseColorTable : public ::testing::TestWithParam<ColorCase> {};
// Red sits in the low byte and alpha in the high byte. "#RRGGBB" gets alpha FF, so "#267DD7" gives
// 0xFFD77D26. Two more hex digits supply alpha. rgba() takes alpha as 0..255, so rgba(1,2,3,4) is
// 0x04030201. Three-digit hex, a missing '#', components over 255, the wrong component count and
// colour names all fail.
TEST_P(ParseColorTable, RedInTheLowByteAlphaInTheHighByte) {
    EXPECT_EQ(attr::ParseColor(GetParam().text), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Values, ParseColorTable,
    ::testing::Values(ColorCase{L"#000000", 0xFF000000u}, ColorCase{L"#FF0000", 0xFF0000FFu},
                      ColorCase{L"#0000ff", 0xFFFF0000u}, ColorCase{L"#33333388", 0x88333333u},
                      ColorCase{L"#267DD7", 0xFFD77D26u}, ColorCase{L"#0000FF00", 0x00FF0000u},
                      ColorCase{L"rgb(255,0,0)", 0xFF0000FFu},
                      ColorCase{L"rgba(0, 0, 255, 0)", 0x00FF0000u},
                      ColorCase{L"rgba(1,2,3,4)", 0x04030201u}, ColorCase{L"#FFF", std::nullopt},
                      ColorCase{L"#GG0000", std::nullopt}, ColorCase{L"FF0000", std::nullopt},
                      ColorCase{L"rgb(256,0,0)", std::nullopt},
                      ColorCase{L"rgb(1,2)", std::nullopt}, ColorCase{L"rgba(1,2,3)", std::nullopt},
                      ColorCase{L"red", std::nullopt}));

// RGBA packs its arguments red lowest and alpha highest, and the Get*Value helpers read each byte
// back; CR_INVALID equals white with zero alpha.
TEST(ColorRef, ComponentsAndInvalidMarker) {
    constexpr COLORREF c = RGBA(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(c, 0x78563412u);
    EXPECT_EQ(GetRValue(c), 0x12);
    EXPECT_EQ(GetGValue(c), 0x34);
    EXPECT_EQ(GetBValue(c), 0x56);
    EXPECT_EQ(GetAValue(c), 0x78);
    EXPECT_EQ(CR_INVALID, RGBA(0xFF, 0xFF, 0xFF, 0));
}

struct ListCase {
    const wchar_t* text;
    std::vector<std::wstring> items;
};
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << '"' << Narrow(c.text) << '"';
}
class SplitListTable : public ::testing::TestWithParam<ListCase> {};
TEST_P(SplitListTable, TrimmedItems) {
    EXPECT_EQ(attr::SplitList(GetParam().text), GetParam().items);
}
// Items are split at commas and trimmed only at their ends, so " [10 , |0 " keeps its bracket and
// bar. Blank input gives no items, but an empty item between or after commas is kept as an empty
// string.
INSTANTIATE_TEST_SUITE_P(Values, SplitListTable,
                         ::testing::Values(ListCase{L"", {}}, ListCase{L"  ", {}},
                                           ListCase{L"a", {L"a"}},
                                           ListCase{L"0,0,-0,-0", {L"0", L"0", L"-0", L"-0"}},
                                           ListCase{L" [10 , |0 ", {L"[10", L"|0"}},
                                           ListCase{L"a,,b,", {L"a", L"", L"b", L""}}));

// ParseRect expands short forms: one value fills all four sides, two give (a, b, a, b) and four
// are taken in order. Three values or a non-number fail. ParseIntList fails unless the text holds
// exactly the asked count; an empty list is rejected even when zero items are asked for.
TEST(ParseShapes, PointSizeRectAndLists) {
    EXPECT_EQ(attr::ParsePoint(L"3,-4"), CPoint(3, -4));
    EXPECT_EQ(attr::ParseSize(L"116, 20"), CSize(116, 20));
    EXPECT_EQ(attr::ParseSize(L"116"), std::nullopt);
    EXPECT_EQ(attr::ParseRect(L"5"), CRect(5, 5, 5, 5));
    EXPECT_EQ(attr::ParseRect(L"25,0"), CRect(25, 0, 25, 0));
    EXPECT_EQ(attr::ParseRect(L"1,2,3,4"), CRect(1, 2, 3, 4));
    EXPECT_EQ(attr::ParseRect(L"1,2,3"), std::nullopt);
    EXPECT_EQ(attr::ParseRect(L"1,x,3,4"), std::nullopt);
    EXPECT_EQ(attr::ParseIntList(L"1,2,3", 2), std::nullopt);
    EXPECT_EQ(attr::ParseIntList(L"", 0), std::nullopt);
}

// Unlike attribute names, enum values match case-sensitively, and the empty string matches no
// entry.
TEST(ParseEnum, MatchesWithCase) {
    static constexpr attr::EnumEntry kTable[] = {{L"left", 0}, {L"center", 1}, {L"right", 2}};
    EXPECT_EQ(attr::ParseEnum(L"center", kTable), 1);
    EXPECT_EQ(attr::ParseEnum(L"Center", kTable), std::nullopt);
    EXPECT_EQ(attr::ParseEnum(L"", kTable), std::nullopt);
}

// Sizes with units, turned into pixels at several scales.
struct SizeCase {
    const wchar_t* text;
    LayoutUnit defaultUnit;
    std::optional<int> px100;
    std::optional<int> px150;
    std::optional<int> px125;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << '"' << Narrow(c.text) << "\" default " << static_cast<int>(c.defaultUnit);
}
// SLayoutSize's default unit is shared state, so TearDown restores px; otherwise a case that set
// dp would change how the next case's bare number parses.
class LayoutSizeTable : public ::testing::TestWithParam<SizeCase> {
protected:
    void TearDown() override { SLayoutSize::SetDefaultUnit(LayoutUnit::px); }
};
TEST_P(LayoutSizeTable, UnitsAndScales) {
    const SizeCase& c = GetParam();
    SLayoutSize::SetDefaultUnit(c.defaultUnit);
    const auto size = SLayoutSize::Parse(c.text);
    // ASSERT rather than EXPECT, because the expected values below are dereferenced only when
    // parsing succeeded as expected.
    ASSERT_EQ(size.has_value(), c.px100.has_value());
    if (!size) {
        return;
    }
    EXPECT_EQ(size->ToPixel(100), *c.px100);
    EXPECT_EQ(size->ToPixel(150), *c.px150);
    EXPECT_EQ(size->ToPixel(125), *c.px125);
    // The text form reads back to the same size.
    EXPECT_EQ(SLayoutSize::Parse(size->ToString()), size);
}
// A bare number takes the default unit. px never scales, while dp, dip and sp scale by the
// percentage and round halves upward: 10 at 125 is 12.5, giving 13; 1.5dp at 150 is 2.25, giving
// 2; and -10 at 125 is -12.5, giving -12. -1 and -2 come out unchanged at every scale, while -10
// scales. Units must be lowercase, and a unit with no number or an unknown unit fails.
INSTANTIATE_TEST_SUITE_P(Values, LayoutSizeTable,
                         ::testing::Values(SizeCase{L"10", LayoutUnit::dp, 10, 15, 13},
                                           SizeCase{L"10", LayoutUnit::px, 10, 10, 10},
                                           SizeCase{L"10px", LayoutUnit::dp, 10, 10, 10},
                                           SizeCase{L"10dp", LayoutUnit::px, 10, 15, 13},
                                           SizeCase{L"10dip", LayoutUnit::px, 10, 15, 13},
                                           SizeCase{L"14sp", LayoutUnit::px, 14, 21, 18},
                                           SizeCase{L"1", LayoutUnit::dp, 1, 2, 1},
                                           SizeCase{L"1.5dp", LayoutUnit::px, 2, 2, 2},
                                           SizeCase{L"-1", LayoutUnit::dp, -1, -1, -1},
                                           SizeCase{L"-2", LayoutUnit::dp, -2, -2, -2},
                                           SizeCase{L"-2px", LayoutUnit::dp, -2, -2, -2},
                                           SizeCase{L"-10", LayoutUnit::dp, -10, -15, -12},
                                           SizeCase{L"0", LayoutUnit::dp, 0, 0, 0},
                                           SizeCase{L"10em", LayoutUnit::dp, std::nullopt, {}, {}},
                                           SizeCase{L"10DP", LayoutUnit::dp, std::nullopt, {}, {}},
                                           SizeCase{L"dp", LayoutUnit::dp, std::nullopt, {}, {}},
                                           SizeCase{L"", LayoutUnit::dp, std::nullopt, {}, {}}));

}  // namespace
