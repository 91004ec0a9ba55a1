#include "platform/utf.h"

#include <gtest/gtest.h>

namespace {

using platform::Utf16Length;
using platform::Utf16ToWide;
using platform::Utf8ToWide;
using platform::WideToUtf16;
using platform::WideToUtf8;

TEST(Utf, RoundTripsChineseAndEmoji)
{
    const std::wstring text = L"压缩 video 🎬 ok";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    EXPECT_EQ(Utf16ToWide(WideToUtf16(text)), text);
    EXPECT_EQ(WideToUtf8(L"é"), "\xC3\xA9");
    EXPECT_EQ(WideToUtf16(L"🎬"), std::u16string(u"\xD83C\xDFAC"));
    EXPECT_EQ(Utf16Length(text), text.size() + 1);
}

struct BadUtf8Case {
    const char* name;
    std::string bytes;
    std::wstring expected;
};

void PrintTo(const BadUtf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Invalid : public ::testing::TestWithParam<BadUtf8Case> {};

TEST_P(Utf8Invalid, BecomesReplacementCharacter)
{
    EXPECT_EQ(Utf8ToWide(GetParam().bytes), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Invalid,
    ::testing::Values(BadUtf8Case{"lone_latin1", "a\xE9z", L"a\uFFFDz"},
                      BadUtf8Case{"truncated_at_end", "ab\xE4\xB8", L"ab\uFFFD"},
                      BadUtf8Case{"overlong_slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
                      BadUtf8Case{"encoded_surrogate", "\xED\xA0\x80", L"\uFFFD"},
                      BadUtf8Case{"stray_continuation", "\x80x", L"\uFFFDx"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Utf, LoneSurrogatesInUtf16BecomeReplacement)
{
    EXPECT_EQ(Utf16ToWide(std::u16string(u"a\xD800" u"b")), L"a\uFFFDb");
    EXPECT_EQ(Utf16ToWide(std::u16string(1, u'\xDC00')), L"\uFFFD");
}

}  // namespace
