/*
 * Checks conversion between wide strings and GB18030 bytes: round trips of CJK text and emoji, a
 * lenient decoder that replaces undecodable bytes with U+FFFD while the strict one returns
 * nullopt, and encoding that writes '?' for characters GB18030 cannot hold.
 */
#include "platform/legacy_text.h"

#include <gtest/gtest.h>

namespace {

using platform::Gb18030ToWide;
using platform::Gb18030ToWideLenient;
using platform::WideToGb18030;

TEST(LegacyText, RoundTripsChineseText) {
    const std::wstring text = L"视频 标题 ABC 🎬";
    EXPECT_EQ(WideToGb18030(L"中文 abc"), "\xD6\xD0\xCE\xC4 abc");
    EXPECT_EQ(Gb18030ToWideLenient("\xD6\xD0\xCE\xC4 abc"), L"中文 abc");
    EXPECT_EQ(Gb18030ToWideLenient(WideToGb18030(text)), text);
    EXPECT_EQ(Gb18030ToWide(WideToGb18030(text)), text);
    EXPECT_EQ(WideToGb18030(L""), "");
}

TEST(LegacyText, UndecodableBytesBecomeReplacement) {
    EXPECT_EQ(Gb18030ToWideLenient("a\xFF"
                                   "b"),
              L"a\uFFFDb");
    EXPECT_EQ(Gb18030ToWideLenient("ab\x81"), L"ab\uFFFD");
    EXPECT_EQ(Gb18030ToWideLenient(""), L"");
    // The trailing lone byte that the lenient decoder turns into U+FFFD makes the strict decoder
    // fail as a whole rather than return a partial string.
    EXPECT_EQ(Gb18030ToWide("ab\x81"), std::nullopt);
}

// Characters no code page holds: a lone surrogate, and a byte carried from a
// name that was not UTF-8.
TEST(LegacyText, CharactersItCannotHoldBecomeQuestionMarks) {
    const std::wstring text{L'a', static_cast<wchar_t>(0xD800), L'中', static_cast<wchar_t>(0xDCE9),
                            L'z'};
    EXPECT_EQ(WideToGb18030(text), "a?\xD6\xD0?z");
}

}  // namespace
