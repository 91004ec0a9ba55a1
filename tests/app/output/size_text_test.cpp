/*
 * Checks the formatters behind a row's size and duration texts. FormatFileSize picks B, KB, MB or
 * GB in steps of 1024, writes two decimals and returns a flag that is true from 2 MB but false at
 * 1.5 MB. FormatDuration writes hours, minutes and seconds, or passes its unknown text through the
 * translate hook when the value is negative.
 */
#include "app/output/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/lang/tr.h"

namespace {

struct SizeCase {
    int64_t bytes;
    const wchar_t* text;
    bool large;
};

class FormatFileSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatFileSizeTest, WritesTwoDecimalsAndTheUnit) {
    const SizeCase& c = GetParam();
    std::wstring text;
    EXPECT_EQ(FormatFileSize(c.bytes, text), c.large);
    EXPECT_EQ(text, c.text);
}

// Units stop at GB, so 1 << 40 bytes reads 1024.00GB. The -1 case is read as 2^64 - 1 bytes, which
// is about 2^34 GB and prints as 17179869184.00GB.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FormatFileSizeTest,
    ::testing::Values(SizeCase{0, L"0.00B", false}, SizeCase{1023, L"1023.00B", false},
                      SizeCase{1024, L"1.00KB", false}, SizeCase{1536, L"1.50KB", false},
                      SizeCase{int64_t{3} << 19, L"1.50MB", false},
                      SizeCase{int64_t{2} << 20, L"2.00MB", true},
                      SizeCase{int64_t{3} << 20, L"3.00MB", true},
                      SizeCase{int64_t{1} << 30, L"1.00GB", true},
                      SizeCase{int64_t{1} << 40, L"1024.00GB", true},
                      // Taken as unsigned, as the size text always was.
                      SizeCase{-1, L"17179869184.00GB", true}),
    [](const ::testing::TestParamInfo<SizeCase>& param) {
        // Test names may hold only letters, digits and underscores, so the -1 case is named
        // negative.
        return param.param.bytes < 0 ? std::string("negative") : std::to_string(param.param.bytes);
    });

// Hours do not wrap at a day: 3725 s is 1 h 2 min 5 s, and 360000 s prints as 100 hours.
TEST(FormatDurationTest, WritesHoursMinutesSeconds) {
    EXPECT_EQ(FormatDuration(0), L"00:00:00");
    EXPECT_EQ(FormatDuration(59), L"00:00:59");
    EXPECT_EQ(FormatDuration(3725), L"01:02:05");
    EXPECT_EQ(FormatDuration(86399), L"23:59:59");
    EXPECT_EQ(FormatDuration(360000), L"100:00:00");
}

// With no hook installed the text comes back unchanged, and the hook also receives the context
// text. Resetting the hook to null keeps its replacement out of later tests.
TEST(FormatDurationTest, NegativeIsTheTranslatedUnknown) {
    EXPECT_EQ(FormatDuration(-1), L"未知");
    std::wstring context;
    SetTranslateHook([&context](const std::wstring& text, const std::wstring& ctx) {
        context = ctx;
        return text == L"未知" ? std::wstring(L"unKnow") : text;
    });
    EXPECT_EQ(FormatDuration(-1000000), L"unKnow");
    EXPECT_EQ(context, L"text");
    SetTranslateHook(nullptr);
}

}  // namespace
