/*
 * Tests CFileIni, an accessor for sectioned key=value settings files that are chosen with SetFile
 * and SetSection. A new file starts as UTF-16LE holding only the byte-order mark, and gets CRLF
 * lines. An existing UTF-16LE file or UTF-8 file, with or without a mark, is written back in its
 * own encoding and newline style, and lookups ignore the case of names. Parameterised suites cover
 * text round trips, leading-number parsing, list splitting and foreign layouts. Other tests cover
 * hostile files, refused names, locale independence, and whole-file replacement checked in a
 * forked child under a file-size limit.
 */
#include "base/files/file_ini.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/utf.h"
#include "support/test_media.h"

namespace {

using ShareCode::CFileIni;
namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Builds a UTF-16LE file image: FF FE, then each code unit low byte first, so 'A' (0x0041) becomes
// 41 00 and a character outside the BMP becomes its two surrogates.
std::string Utf16LeFile(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : platform::WideToUtf16(text)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Builds a UTF-8 file image, with the three-byte mark in front only when bom is set.
std::string Utf8File(const std::wstring& text, bool bom) {
    return (bom ? std::string("\xEF\xBB\xBF") : std::string()) + platform::WideToUtf8(text);
}

class IniFile : public ::testing::Test {
protected:
    // An accessor on a fresh file made by SetFile, in section APP.
    CFileIni Fresh(const std::string& name = "config.ini") {
        CFileIni ini;
        ini.SetFile(platform::Utf8ToWide(dir.File(name)));
        ini.SetSection(L"APP");
        return ini;
    }
    // Writes the bytes first and only then attaches, leaving the section for the caller to pick.
    CFileIni Over(const std::string& name, const std::string& bytes) {
        WriteBytes(dir.File(name), bytes);
        CFileIni ini;
        ini.SetFile(platform::Utf8ToWide(dir.File(name)));
        return ini;
    }

    fhtest::TempDir dir;
};

TEST_F(IniFile, SetFileCreatesSignatureOnlyFileAndKeepsExistingOnes) {
    CFileIni ini = Fresh();
    // Just naming a path that does not exist creates a two-byte file holding only the UTF-16LE
    // mark.
    EXPECT_EQ(ReadBytes(dir.File("config.ini")), "\xFF\xFE");

    WriteBytes(dir.File("old.ini"), "[a]\nb=c\n");
    CFileIni old;
    old.SetFile(platform::Utf8ToWide(dir.File("old.ini")));
    EXPECT_EQ(ReadBytes(dir.File("old.ini")), "[a]\nb=c\n");
}

TEST_F(IniFile, WritesUtf16LeWithCrLf) {
    CFileIni ini = Fresh();
    ASSERT_TRUE(ini.SetString(L"dir", L"视频"));
    ASSERT_TRUE(ini.SetInt(L"n", -5));
    ini.SetSection(L"Other");
    ASSERT_TRUE(ini.SetBool(L"on", true));
    // Sections appear in the order they were first used and keys in the order they were set, with
    // numbers in plain decimal and true as 1.
    EXPECT_EQ(ReadBytes(dir.File("config.ini")),
              Utf16LeFile(L"[APP]\r\ndir=视频\r\nn=-5\r\n[Other]\r\non=1\r\n"));
}

struct TextCase {
    const char* name;
    std::wstring value;
};

// Makes gtest print a case by its name rather than dumping the wide string.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class IniTextRoundTrip : public IniFile, public ::testing::WithParamInterface<TextCase> {};

TEST_P(IniTextRoundTrip, ReadsBackWhatWasWritten) {
    CFileIni ini = Fresh();
    ASSERT_TRUE(ini.SetString(L"before", L"1"));
    // The keys before and after check that the value neither spills into nor swallows the lines
    // around it.
    ASSERT_TRUE(ini.SetString(L"value", GetParam().value));
    ASSERT_TRUE(ini.SetString(L"after", L"2"));
    EXPECT_EQ(ini.GetString(L"value", L"default"), GetParam().value);
    EXPECT_EQ(ini.GetString(L"before", L""), L"1");
    EXPECT_EQ(ini.GetString(L"after", L""), L"2");
}

// Blanks, quotes, '=' and comment or section marks must all come back unchanged. Each emoji is two
// UTF-16 units, so the last case is 129 + 65 × 2 = 259 units, the same length as the case before
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniTextRoundTrip,
    ::testing::Values(
        TextCase{"chinese_path", L"/home/用户/视频/输出 文件夹"},
        TextCase{"emoji", L"🎬 clip 🎞️ 完成"},
        TextCase{"blanks_at_both_ends", L"  padded\t"},
        TextCase{"enclosing_double_quotes", L"\"quoted\""},
        TextCase{"enclosing_single_quotes", L"'single'"}, TextCase{"one_quote", L"\"half"},
        TextCase{"equals_signs", L"a=b=c"}, TextCase{"comment_and_section_marks", L";[x]"},
        TextCase{"longest_value_259_units", std::wstring(200, L'x') + std::wstring(59, L'字')},
        TextCase{"emoji_count_two_units", std::wstring(129, L'x') + std::wstring(65, L'🎬')}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(IniFile, NumbersRoundTrip) {
    CFileIni ini = Fresh();
    ASSERT_TRUE(ini.SetInt(L"min", INT_MIN));
    ASSERT_TRUE(ini.SetInt(L"max", INT_MAX));
    // The all-ones unsigned value is read back as -1, as the check below expects.
    ASSERT_TRUE(ini.SetInt(L"unsigned", uint32_t{0xFFFFFFFF}));
    ASSERT_TRUE(ini.SetInt64(L"big", INT64_MIN));
    ASSERT_TRUE(ini.SetByte(L"byte", 255));
    ASSERT_TRUE(ini.SetBool(L"no", false));
    ASSERT_TRUE(ini.SetFloat(L"f", 0.25f));
    ASSERT_TRUE(ini.SetDouble(L"d", -1234.5));
    EXPECT_EQ(ini.GetInt(L"min", 0), INT_MIN);
    EXPECT_EQ(ini.GetInt(L"max", 0), INT_MAX);
    EXPECT_EQ(ini.GetInt(L"unsigned", 0), -1);
    EXPECT_EQ(ini.GetInt64(L"big", 0), INT64_MIN);
    EXPECT_EQ(ini.GetInt(L"byte", 0), 255);
    EXPECT_FALSE(ini.GetBool(L"no", true));
    // Floating values are stored with six decimals, so 0.25 is stored as "0.250000".
    EXPECT_EQ(ini.GetString(L"f", L""), L"0.250000");
    EXPECT_FLOAT_EQ(ini.GetFloat(L"f", 0), 0.25f);
    EXPECT_EQ(ini.GetString(L"d", L""), L"-1234.500000");
    EXPECT_DOUBLE_EQ(ini.GetDouble(L"d", 0), -1234.5);
}

TEST_F(IniFile, OverlongValuesAreNeitherWrittenNorCut) {
    CFileIni ini = Fresh();
    ASSERT_TRUE(ini.SetString(L"dir", L"kept"));
    const std::string before = ReadBytes(dir.File("config.ini"));
    // The limit is 259 UTF-16 units: 260 'x' are refused, and so are 130 emoji (260 units).
    // Neither reaches the file.
    EXPECT_FALSE(ini.SetString(L"dir", std::wstring(260, L'x')));
    EXPECT_FALSE(ini.SetString(L"dir", std::wstring(130, L'🎬')));
    EXPECT_EQ(ReadBytes(dir.File("config.ini")), before);

    // A 300-unit value written by another program is not cut to fit; the default comes back
    // instead.
    CFileIni foreign = Over("long.ini", Utf16LeFile(L"[APP]\r\ndir=" + std::wstring(300, L'y')));
    foreign.SetSection(L"APP");
    EXPECT_EQ(foreign.GetString(L"dir", L"default"), L"default");
}

struct NumberCase {
    const char* name;
    std::wstring text;
    int asInt;
    bool asBool;
    int64_t asInt64;
    double asDouble;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class IniNumberText : public IniFile, public ::testing::WithParamInterface<NumberCase> {};

// Every getter reads the same line, and GetProfileInt must agree with GetInt.
TEST_P(IniNumberText, ReadsTheLeadingNumber) {
    const NumberCase& c = GetParam();
    CFileIni ini = Over("n.ini", Utf16LeFile(L"[APP]\r\nv=" + c.text + L"\r\n"));
    ini.SetSection(L"APP");
    EXPECT_EQ(ini.GetInt(L"v", -7), c.asInt);
    EXPECT_EQ(ini.GetProfileInt(L"v", -7), c.asInt);
    EXPECT_EQ(ini.GetBool(L"v", true), c.asBool);
    EXPECT_EQ(ini.GetInt64(L"v", -7), c.asInt64);
    EXPECT_DOUBLE_EQ(ini.GetDouble(L"v", -7), c.asDouble);
    EXPECT_FLOAT_EQ(ini.GetFloat(L"v", -7), static_cast<float>(c.asDouble));
}

// The table shows these rules. Only empty text gives the default; text without a leading number
// gives 0. A bool is true only when the leading integer is above zero. Integers read only their
// leading digits, while doubles also take a fraction, a leading point and an exponent, and never a
// comma. Overflow saturates at the type's limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniNumberText,
    ::testing::Values(NumberCase{"empty_gives_defaults", L"", -7, true, -7, -7},
                      NumberCase{"digits_then_text", L"7 days", 7, true, 7, 7},
                      NumberCase{"text_then_digits", L"x7", 0, false, 0, 0},
                      NumberCase{"two_is_true", L"2", 2, true, 2, 2},
                      NumberCase{"minus_one_is_false", L"-1", -1, false, -1, -1},
                      NumberCase{"words_are_false", L"true", 0, false, 0, 0},
                      NumberCase{"plus_sign", L"+5", 5, true, 5, 5},
                      NumberCase{"fraction", L"1.5x", 1, true, 1, 1.5},
                      NumberCase{"leading_point", L".5", 0, false, 0, 0.5},
                      NumberCase{"exponent", L"1e3", 1, true, 1, 1000},
                      NumberCase{"comma_is_no_decimal_point", L"2,5", 2, true, 2, 2},
                      NumberCase{"int_overflow_held", L"99999999999", INT_MAX, true, 99999999999,
                                 99999999999},
                      NumberCase{"int_underflow_held", L"-99999999999", INT_MIN, false,
                                 -99999999999, -99999999999},
                      NumberCase{"int64_overflow_held", L"9223372036854775808", INT_MAX, true,
                                 INT64_MAX, 9223372036854775808.0}),
    [](const auto& p) { return std::string(p.param.name); });

// One settings text as another program may have written it.
std::wstring ForeignText(const std::wstring& nl) {
    // Holds what a reader must put up with: a comment line, blanks around the key, the '=' and a
    // quoted value, a key with no '=', an empty value, a blank line, a second section differing
    // only in case, and non-ASCII section and key names.
    return L"; written elsewhere" + nl + L"[General]" + nl +
           L"  OutputDir = \"/home/user/视频 输出\"  " + nl + L"Count=7 days" + nl +
           L"Name = 'single'" + nl + L"empty=" + nl + L"novalue" + nl + nl + L"[general]" + nl +
           L"Count=99" + nl + L"[Ärger]" + nl + L"Schlüssel=Wert" + nl + L"[Other]" + nl +
           L"Count = 3" + nl;
}

// The same text after SetInt([other] COUNT, 4) and SetString([GENERAL] NewKey, 值).
std::wstring ForeignTextAfterWrites(const std::wstring& nl) {
    // Differs only in two places. NewKey goes after the last key of the first [General] block,
    // ahead of its blank line. The replaced line becomes "Count=4", which keeps the file's
    // spelling of the key and drops the spaces.
    return L"; written elsewhere" + nl + L"[General]" + nl +
           L"  OutputDir = \"/home/user/视频 输出\"  " + nl + L"Count=7 days" + nl +
           L"Name = 'single'" + nl + L"empty=" + nl + L"novalue" + nl + L"NewKey=值" + nl + nl +
           L"[general]" + nl + L"Count=99" + nl + L"[Ärger]" + nl + L"Schlüssel=Wert" + nl +
           L"[Other]" + nl + L"Count=4" + nl;
}

struct ForeignCase {
    const char* name;
    // Turns the whole text into file bytes; newline is the line separator used inside both texts.
    std::function<std::string(const std::wstring&)> encode;
    std::wstring newline;
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class IniForeignFile : public IniFile, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(IniForeignFile, LooksUpWithoutRegardToCaseAndWritesBackInItsEncoding) {
    const ForeignCase& c = GetParam();
    CFileIni ini = Over("foreign.ini", c.encode(ForeignText(c.newline)));

    ini.SetSection(L"GENERAL");
    EXPECT_EQ(ini.GetString(L"outputdir", L""), L"/home/user/视频 输出");
    EXPECT_EQ(ini.GetInt(L"COUNT", 0), 7);  // the first of two equal sections counts
    // Single quotes are removed just as double quotes are, and so are the blanks outside the
    // quotes.
    EXPECT_EQ(ini.GetString(L"name", L""), L"single");
    // An empty value and a line without '=' both count as not set.
    EXPECT_EQ(ini.GetString(L"empty", L"d"), L"d");
    EXPECT_EQ(ini.GetString(L"novalue", L"d"), L"d");
    EXPECT_EQ(ini.GetString(L"missing", L"d"), L"d");
    ini.SetSection(L"ärger");
    // Case is ignored for non-ASCII letters such as Ä and Ü too.
    EXPECT_EQ(ini.GetString(L"SCHLÜSSEL", L""), L"Wert");
    ini.SetSection(L"other");
    EXPECT_EQ(ini.GetInt(L"count", 0), 3);
    ini.SetSection(L"Missing");
    EXPECT_EQ(ini.GetInt(L"count", -1), -1);

    ini.SetSection(L"other");
    ASSERT_TRUE(ini.SetInt(L"COUNT", 4));
    ini.SetSection(L"GENERAL");
    ASSERT_TRUE(ini.SetString(L"NewKey", L"值"));
    // The whole file is compared, so every other byte must survive the two writes, including the
    // comment, the spacing and the second [general] block.
    EXPECT_EQ(ReadBytes(dir.File("foreign.ini")), c.encode(ForeignTextAfterWrites(c.newline)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniForeignFile,
    ::testing::Values(ForeignCase{"utf16le_crlf", Utf16LeFile, L"\r\n"},
                      ForeignCase{"utf8_bom_crlf",
                                  [](const std::wstring& text) { return Utf8File(text, true); },
                                  L"\r\n"},
                      ForeignCase{"utf8_plain_lf",
                                  [](const std::wstring& text) { return Utf8File(text, false); },
                                  L"\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(IniFile, FileInALegacyCodePageIsReadButNeverRewritten) {
    // "[APP]\nname=" followed by GBK bytes for 中文.
    const std::string gbk = "[APP]\nname=\xD6\xD0\xCE\xC4\nn=3\n";
    CFileIni ini = Over("gbk.ini", gbk);
    ini.SetSection(L"APP");
    EXPECT_EQ(ini.GetInt(L"n", 0), 3);
    EXPECT_FALSE(ini.SetInt(L"n", 4));
    EXPECT_EQ(ReadBytes(dir.File("gbk.ini")), gbk);
}

// Whatever a settings file holds, reading it gives a value or the default:
// damaged encodings, endless lines, files past the cap, no file at all.
TEST_F(IniFile, HostileFilesReadAsTheirLinesOrAsDefaults) {
    const std::string plain = "[APP]\nk=v\n";
    // In turn: a stray odd byte is ignored; the unpaired unit D800 reads as U+FFFD; NULs in front
    // hide the section; an unclosed section header still matches; a lone CR ends no line; a
    // megabyte value is over the length limit; a file past kMaxFileBytes is not read at all.
    const struct {
        const char* what;
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"UTF-16 of odd length", Utf16LeFile(L"[APP]\r\nk=v\r\n") + "A", L"v"},
        {"UTF-16 cut inside the signature", "\xFF", L"d"},
        {"lone surrogate in UTF-16", Utf16LeFile(L"[APP]\nk=") + std::string("\x00\xD8\n\x00", 4),
         L"\xFFFD"},
        {"NUL bytes before the section", std::string("\0\0[APP]\nk=v\n", 12), L"d"},
        {"section never closed", "[APP\nk=v\n", L"v"},
        {"carriage returns only", "[APP]\rk=v\r", L"d"},
        {"a value of a megabyte", "[APP]\nk=" + std::string(1 << 20, 'x') + "\n", L"d"},
        {"a million empty lines first", std::string(1000000, '\n') + plain, L"v"},
        {"past the size cap", plain + std::string(CFileIni::kMaxFileBytes, '#'), L"d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFileIni ini = Over("hostile.ini", c.bytes);
        ini.SetSection(L"APP");
        EXPECT_EQ(ini.GetString(L"k", L"d"), c.expected);
    }
    // Nothing that is not a regular file is read, or waited on.
    const std::string fifo = dir.File("fifo.ini");
    // Opening a FIFO for reading with no writer could block, so finishing this loop shows it is
    // never opened for reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path().string()}) {
        SCOPED_TRACE(path);
        CFileIni ini;
        ini.SetFile(platform::Utf8ToWide(path));
        ini.SetSection(L"APP");
        EXPECT_EQ(ini.GetString(L"k", L"d"), L"d");
    }
}

TEST_F(IniFile, MissingFileSectionOrKeyGivesDefaults) {
    CFileIni nowhere;
    // The folder does not exist, so reads give the default and a write fails, because no file can
    // be made there.
    nowhere.SetFile(platform::Utf8ToWide(dir.File("no/such/folder/x.ini")));
    nowhere.SetSection(L"APP");
    EXPECT_EQ(nowhere.GetString(L"k", L"d"), L"d");
    EXPECT_EQ(nowhere.GetInt(L"k", 5), 5);
    EXPECT_TRUE(nowhere.GetStringList(L"k", L",").empty());
    EXPECT_FALSE(nowhere.SetString(L"k", L"v"));

    CFileIni ini = Fresh();
    ASSERT_TRUE(ini.SetString(L"k", L"v"));
    ini.SetSection(L"Elsewhere");
    EXPECT_EQ(ini.GetString(L"k", L"d"), L"d");
    // A key that exists only in another section also leaves GetBool and GetDouble at their
    // defaults.
    EXPECT_TRUE(ini.GetBool(L"k", true));
    EXPECT_DOUBLE_EQ(ini.GetDouble(L"k", 2.5), 2.5);
}

TEST_F(IniFile, RefusesNamesAndValuesThatWouldChangeOtherLines) {
    CFileIni ini = Fresh();
    ASSERT_TRUE(ini.SetString(L"k", L"v"));
    const std::string before = ReadBytes(dir.File("config.ini"));
    // Each input is refused: a newline in a value, '=' in a key, an empty key, a key starting with
    // '[', a leading blank, or ']' in the section name. None of them touches the file.
    EXPECT_FALSE(ini.SetString(L"k", L"v\r\n[Injected]\r\nx=1"));
    EXPECT_FALSE(ini.SetString(L"a=b", L"v"));
    EXPECT_FALSE(ini.SetString(L"", L"v"));
    EXPECT_FALSE(ini.SetString(L"[k", L"v"));
    EXPECT_FALSE(ini.SetString(L" k", L"v"));
    ini.SetSection(L"A]B");
    EXPECT_FALSE(ini.SetString(L"k", L"v"));
    EXPECT_EQ(ReadBytes(dir.File("config.ini")), before);
}

struct ListCase {
    const char* name;
    std::wstring value;
    std::wstring separator;
    std::vector<std::wstring> pieces;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class IniStringList : public IniFile, public ::testing::WithParamInterface<ListCase> {};

TEST_P(IniStringList, SplitsAtTheWholeSeparatorAndTrimsPieces) {
    const ListCase& c = GetParam();
    // The value is quoted in the file so that blanks at its two ends reach the splitter.
    CFileIni ini = Over("l.ini", Utf16LeFile(L"[APP]\r\nv=\"" + c.value + L"\"\r\n"));
    ini.SetSection(L"APP");
    EXPECT_EQ(ini.GetStringList(L"v", c.separator), c.pieces);
}

// Trimming strips spaces in one pass and then tabs in a second, so "\t a" keeps its space while "
// \tb" loses both. An empty separator gives the whole trimmed value as one piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniStringList,
    ::testing::Values(ListCase{"blanks_trimmed", L" a , b ,c", L",", {L"a", L"b", L"c"}},
                      ListCase{"empty_pieces_kept", L"a,,b,", L",", {L"a", L"", L"b", L""}},
                      ListCase{"whole_separator_only", L"a;b||c", L"||", {L"a;b", L"c"}},
                      ListCase{"empty_separator_one_piece", L" a,b ", L"", {L"a,b"}},
                      ListCase{"trim_passes_in_order", L"\t a, \tb", L",", {L" a", L"b"}},
                      ListCase{"chinese", L"视频，音频", L"，", {L"视频", L"音频"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Leading empty items are dropped ({"", "", "b"} gives "b"), but empty items after the first real
// one are kept.
TEST_F(IniFile, StringListJoiningSkipsOnlyLeadingEmptyItems) {
    CFileIni ini = Fresh();
    const std::pair<std::vector<std::wstring>, std::wstring> cases[] = {
        {{L"a", L"b"}, L"a,b"},
        {{L"", L"", L"b"}, L"b"},
        {{L"a", L"", L"c"}, L"a,,c"},
        {{L"a", L""}, L"a,"},
    };
    for (const auto& [list, text] : cases) {
        ASSERT_TRUE(ini.SetStringList(L"l", list));
        EXPECT_EQ(ini.GetString(L"l", L""), text);
    }
    ASSERT_TRUE(ini.SetStringList(L"l", {L"x", L"y"}, L" | "));
    EXPECT_EQ(ini.GetString(L"l", L""), L"x | y");
    // Splitting at "|" and trimming turns "x | y" back into the two items.
    EXPECT_EQ(ini.GetStringList(L"l", L"|"), (std::vector<std::wstring>{L"x", L"y"}));
}

// German number punctuation for LC_NUMERIC: the system's de_DE.UTF-8, or,
// when it has none, a small locale with the same numbers built for the test.
class GermanNumbers {
public:
    explicit GermanNumbers(const fs::path& scratch) {
        // The queried name is copied into a string, since a later setlocale call may overwrite the
        // buffer it returns.
        m_old = std::setlocale(LC_NUMERIC, nullptr);
        if (Use("de_DE.UTF-8")) {
            return;
        }
        const fs::path source = scratch / "de_numbers";
        std::ofstream(source) << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                 "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                 "grouping 3;3\nEND LC_NUMERIC\n";
        const fs::path locales = scratch / "locales";
        fs::create_directories(locales);
        // Warnings about the categories left out make localedef exit non-zero.
        const std::string command = "localedef -c -i '" + source.string() +
                                    "' -f ANSI_X3.4-1968 '" + (locales / "de_DE").string() +
                                    "' >/dev/null 2>&1";
        // Only a failure to run the command stops here; whether localedef built anything is judged
        // by the Use call below.
        if (std::system(command.c_str()) == -1) {
            return;
        }
        ::setenv("LOCPATH", locales.c_str(), 1);
        m_setLocPath = true;
        Use("de_DE");
    }
    ~GermanNumbers() {
        // The old locale comes back even when the test was skipped.
        std::setlocale(LC_NUMERIC, m_old.c_str());
        if (m_setLocPath) {
            ::unsetenv("LOCPATH");
        }
    }
    bool Active() const { return m_active; }

private:
    bool Use(const char* name) {
        m_active = std::setlocale(LC_NUMERIC, name) != nullptr;
        return m_active;
    }

    std::string m_old;
    bool m_setLocPath = false;
    bool m_active = false;
};

TEST_F(IniFile, NumbersDoNotFollowAGermanLocale) {
    GermanNumbers german(dir.path());
    if (!german.Active()) {
        GTEST_SKIP() << "no German locale and localedef could not build one";
    }
    char shown[32];
    std::snprintf(shown, sizeof shown, "%f", 0.25);
    ASSERT_STREQ(shown, "0,250000");  // the locale really is in effect

    CFileIni ini = Fresh();
    ASSERT_TRUE(ini.SetFloat(L"f", 0.25f));
    ASSERT_TRUE(ini.SetDouble(L"d", 1234.5));
    // The file holds '.' as the decimal point even though the locale uses a comma.
    EXPECT_EQ(ReadBytes(dir.File("config.ini")),
              Utf16LeFile(L"[APP]\r\nf=0.250000\r\nd=1234.500000\r\n"));
    EXPECT_FLOAT_EQ(ini.GetFloat(L"f", 0), 0.25f);
    EXPECT_DOUBLE_EQ(ini.GetDouble(L"d", 0), 1234.5);

    ASSERT_TRUE(ini.SetString(L"comma", L"2,5"));
    // A comma is no decimal point even under this locale, so "2,5" reads as 2.
    EXPECT_DOUBLE_EQ(ini.GetDouble(L"comma", 0), 2.0);
}

// Runs `write` in a child process whose files may not grow past `limit` bytes;
// returns the child's wait status.
int WriteInLimitedChild(rlim_t limit, bool ignoreSignal, const std::function<bool()>& write) {
    const pid_t child = ::fork();
    // In the child, the size limit applies to every file it writes. With SIGXFSZ ignored, an
    // oversized write fails instead of killing it. _exit skips the test framework's exit handlers,
    // and status 3 stands for a false return.
    if (child == 0) {
        if (ignoreSignal) {
            ::signal(SIGXFSZ, SIG_IGN);
        }
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(write() ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST_F(IniFile, InterruptedWriteLeavesTheOldFileIntact) {
    CFileIni ini = Fresh();
    ASSERT_TRUE(ini.SetString(L"dir", L"/home/user/旧的"));
    ASSERT_TRUE(ini.SetInt(L"n", 1));
    const std::string before = ReadBytes(dir.File("config.ini"));
    const std::wstring big(250, L'新');
    // The 40-byte limit is below the current file size, so the larger new content can never be
    // written in full.
    ASSERT_GT(before.size(), 40u);

    // Killed by SIGXFSZ in the middle of writing the new content.
    const int killed = WriteInLimitedChild(40, false, [&] { return ini.SetString(L"dir", big); });
    // The writer is killed mid-write, yet the file and the value read from it are the old ones, so
    // the new content is built apart from the file.
    ASSERT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(WTERMSIG(killed), SIGXFSZ);
    EXPECT_EQ(ReadBytes(dir.File("config.ini")), before);
    EXPECT_EQ(ini.GetString(L"dir", L""), L"/home/user/旧的");

    // The killed writer left its unfinished temporary file, nothing else.
    std::vector<fs::path> leftovers;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename() != "config.ini") {
            leftovers.push_back(entry.path());
        }
    }
    ASSERT_EQ(leftovers.size(), 1u);
    // The leftover is the partial new content, bounded well below the full size.
    EXPECT_LT(fs::file_size(leftovers[0]), before.size() + 400);
    fs::remove(leftovers[0]);

    // A failing write reports false and leaves no temporary file behind.
    const int failed = WriteInLimitedChild(40, true, [&] { return ini.SetString(L"dir", big); });
    ASSERT_TRUE(WIFEXITED(failed));
    EXPECT_EQ(WEXITSTATUS(failed), 3);
    EXPECT_EQ(ReadBytes(dir.File("config.ini")), before);
    // Only config.ini remains in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // Without a limit the 250-unit value, which is under 259, is written and read back.
    EXPECT_TRUE(ini.SetString(L"dir", big));
    EXPECT_EQ(ini.GetString(L"dir", L""), big);
}

TEST_F(IniFile, RewriteKeepsPermissionsAndReplacesTheLinkedFile) {
    CFileIni ini = Fresh("real.ini");
    ASSERT_TRUE(ini.SetInt(L"n", 1));
    ::chmod(dir.File("real.ini").c_str(), 0640);
    fs::create_symlink(dir.File("real.ini"), dir.File("link.ini"));

    CFileIni viaLink;
    viaLink.SetFile(platform::Utf8ToWide(dir.File("link.ini")));
    viaLink.SetSection(L"APP");
    // The write goes through the link. The link stays a link, the target gets the new value, and
    // its 0640 mode is kept.
    ASSERT_TRUE(viaLink.SetInt(L"n", 2));
    EXPECT_TRUE(fs::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(ini.GetInt(L"n", 0), 2);
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("real.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
