/*
 * Runs tables of format cases through both StringFormat (wide) and StringFormatA (narrow) and
 * requires both to give the same UTF-8 text. It also checks null and empty formats, precision on
 * multibyte text, locale handling, IntToWString and ToUtf8String. Each Case copies its arguments
 * into two lambdas. The wide lambda converts the UTF-8 format to wide, formats it and converts the
 * result back, so one expected string serves both formatters. The Hostile suite shows that faults
 * in a format become "%!" markers naming the verb and the problem, and unused arguments are listed
 * as EXTRA.
 */
#include "base/text/text_format.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <climits>
#include <cstdint>
#include <functional>

#include "platform/utf.h"

namespace ShareCode {
namespace {

// One case runs the same format through the wide and the narrow formatter;
// both must give the expected text.
struct FormatCase {
    std::string name;
    std::string format;  // UTF-8
    // UTF-8 text that both the wide result, after conversion back, and the narrow result must
    // equal.
    std::string expected;
    std::function<std::string(const std::string&)> wide;
    std::function<std::string(const std::string&)> narrow;
};

// Lets gtest name a case by its name instead of printing the bytes of the lambdas.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// The [=] captures copy every argument into both lambdas, so temporaries such as std::wstring(300,
// L'x') are still alive when the case runs later.
template <typename... A>
FormatCase Case(std::string name, std::string format, std::string expected, A... args) {
    return FormatCase{
        std::move(name), std::move(format), std::move(expected),
        [=](const std::string& f) {
            // Converting the wide result back to UTF-8 lets non-ASCII output be compared in one
            // encoding with the narrow result.
            return platform::WideToUtf8(StringFormat(platform::Utf8ToWide(f), args...));
        },
        [=](const std::string& f) { return StringFormatA(f, args...); }};
}

class FormatTableTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTableTest, WideFormat) {
    EXPECT_EQ(GetParam().wide(GetParam().format), GetParam().expected);
}

TEST_P(FormatTableTest, NarrowFormat) {
    EXPECT_EQ(GetParam().narrow(GetParam().format), GetParam().expected);
}

// The two strings differ, so a result shows which argument landed in which slot.
const std::wstring kWide = L"宽w";
const std::string kNarrow = "窄n";

// In these cases the argument's own type picks the conversion. %s, %S, %ls, %hs and %ws all accept
// wide or narrow strings, a null pointer prints (null), width and precision count characters, and
// an embedded zero ends the argument.
INSTANTIATE_TEST_SUITE_P(
    Strings, FormatTableTest,
    ::testing::Values(
        Case("s_wide", "adStatus('%s')", "adStatus('宽w')", kWide),
        Case("s_narrow", "adStatus('%s')", "adStatus('窄n')", kNarrow),
        Case("s_wide_literal", "%s", "lit", L"lit"), Case("s_narrow_literal", "%s", "lit", "lit"),
        Case("S_either", "%S|%S", "宽w|窄n", kWide, kNarrow),
        Case("ls_hs_ws", "%ls|%hs|%ws", "窄n|宽w|窄n", kNarrow, kWide, kNarrow),
        Case("two_strings", "%s%s.txt", "宽w窄n.txt", kWide, kNarrow),
        Case("string_view", "%s", "view", std::string_view("view")),
        Case("null_pointer", "%s", "(null)", static_cast<const char*>(nullptr)),
        Case("null_wide_pointer", "%s", "(null)", static_cast<const wchar_t*>(nullptr)),
        Case("width_right", "[%5s]", "[   ab]", "ab"),
        Case("width_left", "[%-5s]", "[ab   ]", L"ab"), Case("precision", "%.2s", "ab", "abcdef"),
        Case("star_width", "[%*s]", "[  x]", 3, "x"),
        Case("embedded_zero_ends_arg", "%s|", "ab|", std::string("ab\0cd", 5)),
        Case("chinese_format", "Err:%s,无法获取转换大小,%d", "Err:Unicode2Utf8,无法获取转换大小,87",
             L"Unicode2Utf8", 87),
        Case("percent_in_arg_literal", "Err:%s", "Err:100%s%d", L"100%s%d"),
        Case("long_result", "%s", std::string(300, 'x'), std::wstring(300, L'x'))));

// Signedness comes from the verb: %d of UINT32_MAX gives -1, and %u of -1 gives 4294967295. The
// prefixes h, hh and I32 cut the value: %hd of 70000 keeps the low 16 bits (70000 - 65536 = 4464),
// %hhu of 257 gives 1, and %I32d of 5000000000 gives 5000000000 - 4294967296 = 705032704. Without
// a prefix, an int64_t prints at full width under %d or %x.
INSTANTIATE_TEST_SUITE_P(
    Integers, FormatTableTest,
    ::testing::Values(
        Case("d_two", "Err:DecodeTable 索引越界,%d,%d", "Err:DecodeTable 索引越界,5,7", 5, 7),
        Case("d_int_min", "%d", "-2147483648", INT_MIN), Case("i_negative", "%i", "-42", -42),
        Case("d_int64_full", "%d", "5000000000", int64_t{5000000000}),
        Case("d_of_unsigned_max", "%d", "-1", UINT32_MAX),
        Case("u_of_minus_one", "%u", "4294967295", -1),
        Case("u_unsigned", "ErrorCode:%u", "ErrorCode:4000000000", 4000000000u),
        Case("I64d_min", "%I64d", "-9223372036854775808", INT64_MIN),
        Case("I64i", "%I64i", "123456789012", int64_t{123456789012}),
        Case("I64u_max", "%I64u", "18446744073709551615", UINT64_MAX),
        Case("lld", "%lld", "1099511627776", 1LL << 40), Case("llu", "%llu", "7", 7ULL),
        Case("ld", "%ld", "-3", -3L), Case("hd_cuts", "%hd", "4464", 70000),
        Case("hhu_cuts", "%hhu", "1", 257),
        Case("I32d_cuts", "%I32d", "705032704", int64_t{5000000000}),
        Case("x_lower", "%x", "ff", 255), Case("X_upper", "%X", "FF", 255),
        Case("x_zero_pad", "0x%08x", "0x00000abc", 0xabc), Case("x_alt", "%#x", "0xff", 255),
        Case("x_minus_one_int", "%x", "ffffffff", -1),
        Case("x_minus_one_int64", "%I64x", "ffffffffffffffff", int64_t{-1}),
        Case("x_int64_own_width", "%x", "ffffffffffffffff", int64_t{-1}),
        Case("o_octal", "%o", "17", 15), Case("plus_flag", "%+d", "+42", 42),
        Case("space_flag", "% d", " 42", 42), Case("zero_pad_negative", "%05d", "-0042", -42),
        Case("left_width", "[%-6d]", "[42    ]", 42),
        Case("star_width_negative", "[%*d]", "[42   ]", -5, 42),
        Case("precision_digits", "%.4d", "0042", 42),
        Case("probe_stamp", "%.4d%.2d%.2d#%.2d-%.2d-%.2d.%.3d", "20240305#06-07-08.009", 2024, 3, 5,
             6, 7, 8, 9),
        Case("bool_as_int", "%d", "1", true), Case("size_t", "%zu", "12", size_t{12}),
        Case("char_as_number", "%d", "65", 'A')));

INSTANTIATE_TEST_SUITE_P(Floats, FormatTableTest,
                         ::testing::Values(Case("f_default", "%f", "0.250000", 0.25),
                                           Case("f_precision", "%.2f", "3.14", 3.14159),
                                           Case("f_width", "[%10.3f]", "[     3.142]", 3.14159),
                                           Case("f_negative_zero_pad", "%08.2f", "-0003.50", -3.5),
                                           Case("lf", "%lf", "1.500000", 1.5),
                                           Case("e", "%e", "1.234568e+04", 12345.678),
                                           Case("E", "%E", "1.234568E+04", 12345.678),
                                           Case("g_small", "%g", "0.0001", 0.0001),
                                           Case("G_large", "%G", "1E+20", 1e20),
                                           Case("f_of_int", "%.1f", "3.0", 3),
                                           Case("f_float_arg", "%.3f", "0.500", 0.5f),
                                           Case("star_precision", "%.*f", "3.14", 2, 3.14159)));

// %5% prints a single percent sign and ignores the width. %c takes narrow, wide or int values, and
// a zero character ends the whole result ("ab%ccd" gives "ab"). %p prints 16 uppercase hex digits
// with zero padding, including for null.
INSTANTIATE_TEST_SUITE_P(
    Others, FormatTableTest,
    ::testing::Values(
        Case("percent", "100%%", "100%"), Case("percent_with_width", "%5%", "%"),
        Case("c_narrow", "[%c]", "[A]", 'A'), Case("c_wide", "[%c]", "[中]", L'中'),
        Case("c_int", "[%c]", "[B]", 66), Case("c_width", "[%3c]", "[  x]", 'x'),
        Case("c_zero_ends_text", "ab%ccd", "ab", 0),
        Case("p", "0x%p", "0x0000000000001234", reinterpret_cast<const void*>(0x1234)),
        Case("p_null", "%p", "0000000000000000", nullptr),
        Case("crash_line",
             "ExceptionCode:0x%08x,ExceptionFlags:0x%08x,SysName:%s,ExceptionAddress:0x%p,"
             "NumberParameters:0x%08x\n\n\n",
             "ExceptionCode:0xc0000005,ExceptionFlags:0x00000000,SysName:Debian 12,"
             "ExceptionAddress:0x00007FF612345678,NumberParameters:0x00000002\n\n\n",
             0xC0000005u, 0u, "Debian 12", reinterpret_cast<const void*>(0x7FF612345678), 2u),
        Case("registry_line", "Err:%d != %d,%s,%s", "Err:1 != 2,name,键", 1, 2, "name", L"键")));

// Faults in a format text (a bad language pack) give markers, never a crash.
INSTANTIATE_TEST_SUITE_P(
    Hostile, FormatTableTest,
    ::testing::Values(
        Case("too_few_args_and_n", "%s%s%s%n", "a%!s(MISSING)%!s(MISSING)%!n(UNSUPPORTED)", "a"),
        Case("no_args", "%d and %s", "%!d(MISSING) and %!s(MISSING)"),
        Case("lone_percent", "%", "%!(NOVERB)"), Case("percent_at_end", "abc%", "abc%!(NOVERB)"),
        Case("flags_at_end", "%-08", "%!(NOVERB)"), Case("size_at_end", "%I64", "%!(NOVERB)"),
        Case("huge_width", "%999999999d", "%!d(BADWIDTH)", 5),
        Case("huge_precision", "%.999999999f", "%!f(BADWIDTH)", 1.0),
        Case("overflowing_width", "%99999999999999999999999999d", "%!d(BADWIDTH)", 5),
        Case("huge_star_width", "%*d", "%!d(BADWIDTH)", 1 << 30, 5),
        Case("star_without_args", "%*d", "%!d(MISSING)"),
        Case("star_width_string", "%*d", "%!d(BADWIDTH)", "x", 5),
        Case("unknown_verb", "%y|", "%!y(BADVERB)|%!(EXTRA int=5)", 5),
        Case("positional", "%1$s", "%!$(BADVERB)s%!(EXTRA string=x)", "x"),
        Case("string_for_d", "%d", "%!d(string=abc)", "abc"),
        Case("int_for_s", "%s", "%!s(int=5)", 5),
        Case("pointer_for_s", "%s", "%!s(pointer=0000000000000010)",
             reinterpret_cast<const void*>(0x10)),
        Case("double_for_x", "%x", "%!x(float=1.5)", 1.5),
        Case("string_for_c", "%c", "%!c(string=ab)", "ab"),
        Case("surplus", "x", "x%!(EXTRA int=1, string=y)", 1, L"y"),
        Case("surplus_after_use", "%d", "1%!(EXTRA uint=2)", 1, 2u)));

TEST(StringFormatTest, NonAsciiVerbIsShownAsItIs) {
    // A verb outside ASCII appears whole inside the BADVERB marker, and the unused argument is
    // reported as EXTRA.
    EXPECT_EQ(StringFormat(L"%中", 1), L"%!中(BADVERB)%!(EXTRA int=1)");
}

TEST(StringFormatTest, NullAndEmptyFormats) {
    // A null format gives an empty result without reporting the argument, while an empty format
    // still reports it as EXTRA.
    EXPECT_EQ(StringFormat(static_cast<const wchar_t*>(nullptr), 1), L"");
    EXPECT_EQ(StringFormatA(static_cast<const char*>(nullptr), 1), "");
    EXPECT_EQ(StringFormat(L"", 1), L"%!(EXTRA int=1)");
    // The format ends at its first zero, so the %d after it is never read and 1 becomes surplus.
    EXPECT_EQ(StringFormat(std::wstring(L"ab\0%d", 5), 1), L"ab%!(EXTRA int=1)");
}

TEST(StringFormatTest, PrecisionCountsCharactersWideAndBytesNarrow) {
    EXPECT_EQ(StringFormat(L"%.1s", L"中文"), L"中");
    // Four bytes would split the second character: it is left out whole.
    EXPECT_EQ(StringFormatA("%.4s", "中文"), "中");
    // A narrow argument in a wide format is converted first, and its width is counted in
    // characters: one character padded to three.
    EXPECT_EQ(StringFormat(L"[%3s]", "中"), L"[  中]");
}

TEST(StringFormatTest, EmojiSurvivesBothWays) {
    // A character outside the Basic Multilingual Plane converts intact in both directions, also
    // through %c.
    EXPECT_EQ(StringFormat(L"%s", "😀"), L"😀");
    EXPECT_EQ(StringFormatA("%s", L"😀"), "😀");
    EXPECT_EQ(StringFormatA("%c", L'😀'), "😀");
}

// Formatting switches the calling thread to the "C" locale only for the
// number and puts the thread's own locale back.
TEST(StringFormatTest, KeepsTheThreadLocaleAndIgnoresItsDecimalComma) {
    // uselocale with a null argument only queries the thread's locale, so this records it without
    // changing it.
    const locale_t before = uselocale(static_cast<locale_t>(0));
    EXPECT_EQ(StringFormat(L"%.2f", 0.25), L"0.25");
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), before);

    // Names are tried in turn because installed locales differ between machines, and the test is
    // skipped if none loads.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"};
    locale_t comma = static_cast<locale_t>(0);
    for (const char* name : names) {
        // Only the numeric category is taken from the named locale, which is all the decimal-comma
        // check needs.
        comma = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
        if (comma != static_cast<locale_t>(0)) break;
    }
    if (comma == static_cast<locale_t>(0)) GTEST_SKIP() << "no locale with a decimal comma";
    const locale_t previous = uselocale(comma);
    const std::wstring text = StringFormat(L"%f", 0.25);
    const std::string narrow = StringFormatA("%.1e", 1500.0);
    // The thread's locale is restored and the new one freed before any expectation is checked.
    uselocale(previous);
    freelocale(comma);
    // Both formatters must print a decimal point even while the thread uses a comma locale.
    EXPECT_EQ(text, L"0.250000");
    EXPECT_EQ(narrow, "1.5e+03");
}

TEST(IntToWStringTest, PlainDecimalDigits) {
    // INT_MIN, whose magnitude has no positive int, still prints in full.
    EXPECT_EQ(IntToWString(INT_MIN), L"-2147483648");
    EXPECT_EQ(IntToWString(1234567), L"1234567");
    EXPECT_EQ(IntToWString(0), L"0");
    EXPECT_EQ(IntToWString(3), L"3");
}

TEST(ToUtf8StringTest, EncodesUpToFirstZero) {
    EXPECT_EQ(ToUtf8String(L"\u00e9"), "\xC3\xA9");
    EXPECT_EQ(ToUtf8String(L""), "");
    // Encoding stops at the embedded zero, so "cd" is dropped.
    EXPECT_EQ(ToUtf8String(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(ToUtf8String(L"中😀"), "中😀");
}

}  // namespace
}  // namespace ShareCode
