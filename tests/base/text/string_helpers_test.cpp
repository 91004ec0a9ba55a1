/*
 * Checks the text helpers for trimming, replacing, case change, splitting, whitespace tests,
 * random text and MD5 digests of files, strings and data. Most wide cases are lambdas run through
 * WideTextTest, so each one reports under its own name. The narrow A forms are checked to work on
 * UTF-8 while keeping bytes that are not valid UTF-8. The MD5 text helpers are checked through
 * temp files that the fixture writes.
 */
#include "base/text/string_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include "platform/utf.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

// run produces the result only when the test runs, and expected is compared with it.
struct TextCase {
    const char* name;
    std::function<std::wstring()> run;
    std::wstring expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class WideTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(WideTextTest, GivesExpectedText) {
    EXPECT_EQ(GetParam().run(), GetParam().expected);
}

// ReplaceAll and ReplaceAllRepeated change their argument in place, so these wrappers return the
// changed copy for use inside a lambda.
std::wstring ReplacedAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
    ReplaceAll(text, from, to);
    return text;
}

std::wstring ReplacedRepeated(std::wstring text, const std::wstring& from, const std::wstring& to) {
    ReplaceAllRepeated(text, from, to);
    return text;
}

// TrimChars strips any char of the set from both ends, keeps inner ones, and leaves the text alone
// for an empty set. With "\t x \t" the blank pass sees only tabs at the ends, so only the tabs go.
// With "\r\n x\r\n" the CR pass removes the leading CR before LF trimming exposes the trailing
// one, so " x\r" is left.
INSTANTIATE_TEST_SUITE_P(
    Trim, WideTextTest,
    ::testing::Values(
        TextCase{"chars_both_ends", [] { return TrimChars(L"xyaxy", L"xy"); }, L"a"},
        TextCase{"chars_only_set", [] { return TrimChars(L"xxx", L"x"); }, L""},
        TextCase{"chars_empty_set", [] { return TrimChars(L" a ", L""); }, L" a "},
        TextCase{"chars_inner_kept", [] { return TrimChars(L"xaxbx", L"x"); }, L"axb"},
        // Each kind is trimmed in its own pass: blank, tab, CR, LF.
        TextCase{"blanks_tab_outside", [] { return TrimBlanks(L"\t x \t"); }, L" x "},
        TextCase{"blanks_tab_first", [] { return TrimBlanks(L"\t a"); }, L" a"},
        TextCase{"blanks_blank_first", [] { return TrimBlanks(L" \ta"); }, L"a"},
        TextCase{"blanks_crlf_order", [] { return TrimBlanks(L"\r\n x\r\n"); }, L" x\r"},
        TextCase{"blanks_empty", [] { return TrimBlanks(L""); }, L""},
        TextCase{"blanks_chinese", [] { return TrimBlanks(L"  中文 "); }, L"中文"}));

// ReplaceFirst changes the first hit only. ReplaceAll resumes after each inserted text, so "aaa"
// with a->aa gives six a's instead of growing without end. ReplaceAllRepeated rescans, so "aab"
// with ab->b becomes "ab" and then "b", yet "aa" with a->ba stops at "baba". An empty search text
// changes nothing in all three.
INSTANTIATE_TEST_SUITE_P(
    Replace, WideTextTest,
    ::testing::Values(
        TextCase{"first_only", [] { return ReplaceFirst(L"aXbX", L"X", L"Y"); }, L"aYbX"},
        TextCase{"first_empty_from", [] { return ReplaceFirst(L"ab", L"", L"Y"); }, L"ab"},
        TextCase{"all_continues_after_insert", [] { return ReplacedAll(L"aaa", L"a", L"aa"); },
                 L"aaaaaa"},
        TextCase{"all_to_empty", [] { return ReplacedAll(L"abcabc", L"bc", L""); }, L"aa"},
        TextCase{"all_empty_from", [] { return ReplacedAll(L"abc", L"", L"x"); }, L"abc"},
        TextCase{"repeated_shrinks", [] { return ReplacedRepeated(L"aab", L"ab", L"b"); }, L"b"},
        TextCase{"repeated_to_holds_from", [] { return ReplacedRepeated(L"aa", L"a", L"ba"); },
                 L"baba"},
        TextCase{"repeated_empty_from", [] { return ReplacedRepeated(L"ab", L"", L"x"); }, L"ab"}));

// ChangeCase lowers when the flag is true and uppers when false. It stops at an embedded zero,
// changes Latin and Greek letters beyond ASCII, and leaves Chinese as is.
INSTANTIATE_TEST_SUITE_P(
    Case, WideTextTest,
    ::testing::Values(
        TextCase{"lower", [] { return ChangeCase(L"AbC", true); }, L"abc"},
        TextCase{"upper", [] { return ChangeCase(L"AbC", false); }, L"ABC"},
        TextCase{"ends_at_zero", [] { return ChangeCase(std::wstring(L"ab\0cd", 5), false); },
                 L"AB"},
        TextCase{"non_ascii_lower", [] { return ChangeCase(L"ÄÖÜ ΣΑ", true); }, L"äöü σα"},
        TextCase{"chinese_unchanged", [] { return ChangeCase(L"中文a", false); }, L"中文A"}));

// A replacement that recreates its own search text without end must still stop.
TEST(ReplaceAllRepeatedTest, EndsWhenReplacementsNeverRunOut) {
    // "aab" becomes "abba", which holds "ab" again, so the only demand is that the call returns
    // with some text.
    std::wstring text = L"aab";
    ReplaceAllRepeated(text, L"ab", L"bba");
    EXPECT_FALSE(text.empty());
}

// trim asks for each piece to be trimmed; expected lists only the pieces appended after the
// existing entry.
struct SplitCase {
    const char* name;
    std::wstring text;
    std::wstring separator;
    bool trim;
    std::vector<std::wstring> expected;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitBySeparatorTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitBySeparatorTest, AppendsPieces) {
    const auto& c = GetParam();
    // The list starts with "kept" to show that SplitBySeparator appends instead of clearing.
    std::vector<std::wstring> list{L"kept"};
    SplitBySeparator(c.text, c.separator, list, c.trim);
    std::vector<std::wstring> expected{L"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(list, expected);
}

// A trailing empty piece is dropped, but leading and inner ones are kept, so "," alone gives one
// empty piece and empty text gives none. The separator matches only as a whole string, and an
// empty separator returns the text as one piece.
INSTANTIATE_TEST_SUITE_P(
    Pieces, SplitBySeparatorTest,
    ::testing::Values(SplitCase{"trailing_empty_dropped", L"a,b,", L",", false, {L"a", L"b"}},
                      SplitCase{"leading_empty_kept", L",a", L",", false, {L"", L"a"}},
                      SplitCase{"inner_empty_kept", L"a,,b", L",", false, {L"a", L"", L"b"}},
                      SplitCase{"empty_text", L"", L",", false, {}},
                      SplitCase{"only_separator", L",", L",", false, {L""}},
                      SplitCase{"trimmed", L" a ,\tb ", L",", true, {L"a", L"b"}},
                      SplitCase{"untrimmed", L" a , b", L",", false, {L" a ", L" b"}},
                      SplitCase{"whole_separator", L"a::b:c", L"::", false, {L"a", L"b:c"}},
                      SplitCase{"empty_separator_ends", L"a,b", L"", false, {L"a,b"}}));

TEST(SplitByLengthTest, CutsPiecesAndRest) {
    struct Case {
        std::wstring text;
        size_t n;
        std::vector<std::wstring> expected;
    };
    // Pieces of n characters are cut with any shorter rest last. Empty text still gives one empty
    // piece, and n of 0 cuts one character at a time.
    const Case cases[] = {
        {L"0123456789", 4, {L"0123", L"4567", L"89"}},
        {L"01234567", 4, {L"0123", L"4567"}},
        {L"ab", 4, {L"ab"}},
        {L"", 4, {L""}},
        {L"ab", 0, {L"a", L"b"}},  // a length of 0 must still end
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> list;
        SplitByLength(c.text, c.n, list);
        EXPECT_EQ(list, c.expected) << platform::WideToUtf8(c.text) << " / " << c.n;
    }
}

// The A forms work on UTF-8: a multibyte character in the set is trimmed as a unit, and
// upper-casing leaves Ä as it is while changing ASCII letters.
TEST(NarrowFormsTest, TrimAndCaseWorkOnUtf8) {
    EXPECT_EQ(TrimBlanksA("\t x \t"), " x ");
    EXPECT_EQ(TrimCharsA("中a中中", "中"), "a");
    // Bytes that are not UTF-8 are never split or lost.
    EXPECT_EQ(TrimCharsA("\xe4"
                         "a\xe4",
                         "中"),
              "\xe4"
              "a\xe4");
    // 0xFF and 0xFE are not valid UTF-8 but are kept, and only the blanks around them are trimmed.
    EXPECT_EQ(TrimBlanksA(" \xff\xfe "), "\xff\xfe");
    EXPECT_EQ(ChangeCaseA("aÄb", false), "AÄB");
}

// Tab, LF, CR and blank each count as whitespace; empty text has none.
TEST(HasWhitespaceTest, FindsEachKind) {
    EXPECT_TRUE(HasWhitespace(L"a\tb"));
    EXPECT_TRUE(HasWhitespace(L"a\nb"));
    EXPECT_TRUE(HasWhitespace(L"a\rb"));
    EXPECT_TRUE(HasWhitespace(L"a b"));
    EXPECT_FALSE(HasWhitespace(L"ab"));
    EXPECT_FALSE(HasWhitespace(L""));
}

TEST(RandomTest, TextUsesLettersAndDigitsOnly) {
    const std::wstring wide = RandomText(500);
    const std::string narrow = RandomTextA(500);
    ASSERT_EQ(wide.size(), 500u);
    ASSERT_EQ(narrow.size(), 500u);
    std::set<wchar_t> seen;
    for (wchar_t c : wide) {
        // Wide output must be letters or digits and also stay inside ASCII.
        EXPECT_TRUE(iswalnum(static_cast<wint_t>(c)) && c < 0x80) << static_cast<int>(c);
        seen.insert(c);
    }
    for (char c : narrow) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)));
    EXPECT_GT(seen.size(), 30u);  // all three classes turn up
    EXPECT_NE(RandomText(32), RandomText(32));
    // The upper bound is exclusive: 10 must not come up in 1000 draws.
    for (int i = 0; i < 1000; ++i) EXPECT_LT(RandomNumber(10, false), 10u);
}

class Md5TextTest : public ::testing::Test {
protected:
    // Writes the bytes raw into the fixture's temp folder and returns the wide path, so each test
    // starts with fresh files.
    std::wstring Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_.File(name), std::ios::binary) << bytes;
        return platform::Utf8ToWide(dir_.File(name));
    }
    fhtest::TempDir dir_;
};

// The empty file must give the MD5 of no data, and the flag picks lower or upper case.
TEST_F(Md5TextTest, FileDigestInEitherCase) {
    const std::wstring empty = Write("empty", "");
    EXPECT_EQ(FileMd5Text(empty, true), L"d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(FileMd5Text(empty, false), L"D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(FileMd5Text(Write("abc", "abc"), true), L"900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(Md5TextTest, UnreadableFileHasNoDigest) {
    const std::wstring missing = platform::Utf8ToWide(dir_.File("missing"));
    // A missing file gives empty text instead of a digest.
    EXPECT_EQ(FileMd5Text(missing, true), L"");
    // A folder opens but cannot be read.
    EXPECT_EQ(FileMd5Text(platform::Utf8ToWide(dir_.path().string()), true), L"");
}

// True only when both files read and their digests match; two missing files are not equal even
// though neither has a digest.
TEST_F(Md5TextTest, SameFileMd5NeedsTwoReadableEqualFiles) {
    const std::wstring a = Write("a", "same bytes");
    const std::wstring b = Write("b", "same bytes");
    const std::wstring c = Write("c", "other bytes");
    const std::wstring missing1 = platform::Utf8ToWide(dir_.File("m1"));
    const std::wstring missing2 = platform::Utf8ToWide(dir_.File("m2"));
    EXPECT_TRUE(SameFileMd5(a, b));
    EXPECT_FALSE(SameFileMd5(a, c));
    EXPECT_FALSE(SameFileMd5(a, missing1));
    EXPECT_FALSE(SameFileMd5(missing1, missing2));
}

TEST(Md5TextBytesTest, TextsHashTheirUtf8Bytes) {
    // "中文" as UTF-8: e4 b8 ad e6 96 87
    EXPECT_EQ(TextMd5(L"中文", true), platform::Utf8ToWide(StringMd5Text("中文", true)));
    EXPECT_NE(TextMd5(L"中文", true), TextMd5(L"??", true));
    EXPECT_EQ(DataMd5Text("abc", 3, false), "900150983CD24FB0D6963F7D28E17F72");
    // StringMd5Text stops at the first zero, and nullptr hashes like empty text.
    EXPECT_EQ(StringMd5Text("ab\0cd", true), StringMd5Text("ab", true));
    EXPECT_EQ(StringMd5Text(nullptr, true), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace ShareCode
