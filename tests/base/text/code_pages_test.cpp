/*
 * Checks the conversions between wide text, UTF-8 and the ANSI code page. Inputs stop at their
 * first zero. Bytes that are not valid UTF-8 become code units 0xDC00 plus the byte, so they
 * survive a round trip. ANSI input is read as UTF-8 when it validates and otherwise through the
 * legacy Chinese code page. IsUtf8 is held to strict RFC 3629 rules, and ExceptionWhat turns
 * exception messages into wide text.
 */
#include "base/text/code_pages.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ShareCode {
namespace {

// "中文" in code page 936 (GBK).
const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";

// The sample spans one-, two-, three- and four-byte UTF-8 forms; the emoji lies outside the Basic
// Multilingual Plane.
TEST(CodePagesTest, WideUtf8RoundTrip) {
    const std::wstring text = L"Aé中文😀";
    std::string utf8;
    ASSERT_TRUE(Unicode2Utf8(text, utf8));
    EXPECT_EQ(utf8, "Aé中文😀");
    std::wstring back;
    ASSERT_TRUE(Utf82Unicode(utf8, back));
    EXPECT_EQ(back, text);
}

// Empty input returns true and clears the output rather than keeping "old", and no error text is
// set.
TEST(CodePagesTest, EmptyInputSucceedsEmpty) {
    std::string out = "old";
    std::wstring err;
    EXPECT_TRUE(Unicode2Utf8(L"", out, &err));
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, L"");
    std::wstring wide = L"old";
    EXPECT_TRUE(Acsi2WideByte("", wide));
    EXPECT_EQ(wide, L"");
}

// Explicit lengths are cut at an embedded zero: "ab\0cd" with length 5 converts to "ab".
TEST(CodePagesTest, InputsEndAtTheirFirstZero) {
    std::string out;
    ASSERT_TRUE(Unicode2Utf8(std::wstring(L"ab\0cd", 5), out));
    EXPECT_EQ(out, "ab");
    std::wstring wide;
    ASSERT_TRUE(Utf82Unicode(std::string("ab\0cd", 5), wide));
    EXPECT_EQ(wide, L"ab");
    EXPECT_EQ(ToUtf8(std::wstring(L"x\0y", 3)), "x");
}

// The invalid byte 0xFF becomes 0xDCFF instead of failing, a lone lead byte 0xC3 becomes 0xDCC3,
// and WideToUtf8 turns these escapes back into the raw bytes.
TEST(CodePagesTest, InvalidUtf8IsCarriedLosslessly) {
    std::wstring wide;
    ASSERT_TRUE(
        Utf82Unicode("a\xFF"
                     "b",
                     wide));
    EXPECT_EQ(wide,
              L"a\xDCFF"
              L"b");
    EXPECT_EQ(Utf8ToWide("\xC3"), L"\xDCC3");
    EXPECT_EQ(WideToUtf8(Utf8ToWide("a\xFF")), "a\xFF");
}

// Valid UTF-8 is taken as is, while the GBK bytes fail UTF-8 and decode through the legacy Chinese
// code page.
TEST(CodePagesTest, AnsiIsUtf8WithLegacyChineseFallback) {
    std::wstring wide;
    ASSERT_TRUE(Acsi2WideByte("中文", wide));
    EXPECT_EQ(wide, L"中文");
    ASSERT_TRUE(Acsi2WideByte(kGbkChinese, wide));
    EXPECT_EQ(wide, L"中文");
    // Neither UTF-8 nor GB18030: carried as escaped bytes, never refused.
    ASSERT_TRUE(Acsi2WideByte("a\xFF", wide));
    EXPECT_EQ(wide, L"a\xDCFF");

    // Acsi2Utf8, AnsiToUtf8 and ToWString apply the same detection to narrow input.
    std::string utf8;
    ASSERT_TRUE(Acsi2Utf8(kGbkChinese, utf8));
    EXPECT_EQ(utf8, "中文");
    EXPECT_EQ(AnsiToUtf8(kGbkChinese), "中文");
    EXPECT_EQ(ToWString(std::string_view(kGbkChinese)), L"中文");
}

// Latin, Chinese, emoji and Cyrillic text all survive the trip from wide to ANSI and back, and
// UTF-8 passed to the ANSI forms comes out unchanged.
TEST(CodePagesTest, AnsiRoundTripKeepsEveryCharacter) {
    const std::wstring text = L"Grüße 中文 😀 \u0410";
    std::string ansi;
    ASSERT_TRUE(WideByte2Acsi(text, ansi));
    std::wstring back;
    ASSERT_TRUE(Acsi2WideByte(ansi, back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(ToWString(std::string_view(ToAString(text))), text);
    EXPECT_EQ(Utf8ToAnsi("中文"), "中文");
    std::string utf8;
    ASSERT_TRUE(Utf82Acsi("中文", utf8));
    EXPECT_EQ(utf8, "中文");
}

TEST(CodePagesTest, ValueFormsCopyWideText) {
    EXPECT_EQ(ToWString(std::wstring_view(L"wide")), L"wide");
    EXPECT_EQ(FromUtf8("中"), L"中");
    EXPECT_EQ(WideToUtf8(L"中"), "中");
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool expected;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class IsUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IsUtf8Test, StrictRfc3629) {
    EXPECT_EQ(IsUtf8(GetParam().bytes), GetParam().expected);
}

// Empty and pure ASCII input count as not UTF-8, so IsUtf8 needs at least one multibyte sequence.
// Overlong forms, surrogates, values past U+10FFFF, five-byte forms, lone continuation bytes and
// cut-short sequences are rejected. U+10FFFF itself (F4 8F BF BF) passes.
INSTANTIATE_TEST_SUITE_P(
    Bytes, IsUtf8Test,
    ::testing::Values(Utf8Case{"empty", "", false}, Utf8Case{"ascii", "plain text", false},
                      Utf8Case{"chinese", "中文", true}, Utf8Case{"two_byte", "\xC3\xA9", true},
                      Utf8Case{"four_byte", "\xF0\x9F\x98\x80", true},
                      Utf8Case{"max_scalar", "\xF4\x8F\xBF\xBF", true},
                      Utf8Case{"lone_lead_at_end", "ab\xC3", false},
                      Utf8Case{"lone_continuation", "\x80", false},
                      Utf8Case{"overlong_slash", "\xC0\xAF", false},
                      Utf8Case{"overlong_three", "\xE0\x80\xAF", false},
                      Utf8Case{"surrogate", "\xED\xA0\x80", false},
                      Utf8Case{"above_max", "\xF4\x90\x80\x80", false},
                      Utf8Case{"five_byte_form", "\xF8\x88\x80\x80\x80", false},
                      Utf8Case{"gbk", kGbkChinese, false},
                      Utf8Case{"truncated_four", "\xF0\x9F\x98", false}));

// ExceptionWhat reads the message with the ANSI detection, so GBK decodes. ExceptionWhatUtf8 reads
// UTF-8 only and carries each GBK byte as an escaped code unit.
TEST(ExceptionWhatTest, ReadsMessageAsAnsiOrUtf8) {
    EXPECT_EQ(ExceptionWhat(std::runtime_error("中文")), L"中文");
    EXPECT_EQ(ExceptionWhat(std::runtime_error(kGbkChinese)), L"中文");
    EXPECT_EQ(ExceptionWhatUtf8(std::runtime_error("中文")), L"中文");
    EXPECT_EQ(ExceptionWhatUtf8(std::runtime_error(kGbkChinese)), L"\xDCD6\xDCD0\xDCCE\xDCC4");
}

}  // namespace
}  // namespace ShareCode
