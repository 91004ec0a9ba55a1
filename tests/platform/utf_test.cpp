/*
 * Checks conversions among UTF-8, UTF-16 and wide strings. Each byte that is not valid UTF-8 is
 * carried as the code unit 0xDC00 plus the byte, from 0xDC80 to 0xDCFF, so WideToUtf8 restores it
 * exactly; 0xE9 becomes 0xDCE9. ForDisplay and conversion to UTF-16 show such units as U+FFFD, and
 * WideToUtf8 turns other lone surrogates into U+FFFD too.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>

namespace {

using platform::Utf16Length;
using platform::Utf16ToWide;
using platform::Utf8ToWide;
using platform::WideToUtf16;
using platform::WideToUtf8;

TEST(Utf, RoundTripsChineseAndEmoji) {
    const std::wstring text = L"压缩 video 🎬 ok";
    EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    EXPECT_EQ(Utf16ToWide(WideToUtf16(text)), text);
    EXPECT_EQ(WideToUtf8(L"é"), "\xC3\xA9");
    EXPECT_EQ(WideToUtf16(L"🎬"), std::u16string(u"\xD83C\xDFAC"));
    // wchar_t holds the emoji in one unit while UTF-16 needs two, so the one emoji adds exactly
    // one to the length.
    EXPECT_EQ(Utf16Length(text), text.size() + 1);
}

struct BadUtf8Case {
    const char* name;
    std::string bytes;
    std::wstring expected;
};

void PrintTo(const BadUtf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Invalid : public ::testing::TestWithParam<BadUtf8Case> {};

// A Latin-1 file name, say, must reach the file system unchanged.
TEST_P(Utf8Invalid, BytesAreCarriedLosslesslyAndShownAsReplacement) {
    const BadUtf8Case& c = GetParam();
    const std::wstring wide = Utf8ToWide(c.bytes);
    EXPECT_EQ(wide, c.expected);
    EXPECT_EQ(WideToUtf8(wide), c.bytes);
    // Only the escaped-byte range becomes U+FFFD in the expected display form; an ordinary
    // character such as the é of valid_then_invalid stays.
    std::wstring shown = c.expected;
    for (wchar_t& ch : shown) {
        if (ch >= 0xDC80 && ch <= 0xDCFF) ch = L'\uFFFD';
    }
    EXPECT_EQ(platform::ForDisplay(wide), shown);
    // UTF-16 cannot keep escaped bytes, so its round trip matches the display form rather than the
    // original.
    EXPECT_EQ(Utf16ToWide(WideToUtf16(wide)), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Invalid,
    ::testing::Values(BadUtf8Case{"lone_latin1", "caf\xE9.mp4", L"caf\xDCE9.mp4"},
                      BadUtf8Case{"truncated_at_end", "ab\xE4\xB8", L"ab\xDCE4\xDCB8"},
                      BadUtf8Case{"overlong_slash", "\xC0\xAF", L"\xDCC0\xDCAF"},
                      BadUtf8Case{"encoded_surrogate", "\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},
                      BadUtf8Case{"stray_continuation", "\x80x", L"\xDC80x"},
                      BadUtf8Case{"valid_then_invalid", "\xC3\xA9\xFF", L"\u00E9\xDCFF"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Utf, SurrogatesThatAreNoEscapedBytesBecomeReplacement) {
    // 0xDC7F lies just below the escaped-byte range, so like 0xD800 it is written as EF BF BD, the
    // UTF-8 form of U+FFFD.
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xDC7F))), "\xEF\xBF\xBD");
}

// A high surrogate followed by a non-surrogate, or a low surrogate standing alone, each become one
// U+FFFD.
TEST(Utf, LoneSurrogatesInUtf16BecomeReplacement) {
    EXPECT_EQ(Utf16ToWide(std::u16string(u"a\xD800"
                                         u"b")),
              L"a\uFFFDb");
    EXPECT_EQ(Utf16ToWide(std::u16string(1, u'\xDC00')), L"\uFFFD");
}

}  // namespace
