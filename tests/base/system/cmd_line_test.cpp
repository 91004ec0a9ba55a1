/*
 * Tests CCmdLineParse on lines of /name=value pairs: parsing, lookup by name, building a line or
 * an argument list from set values, and reading arguments back through the argc/argv constructor.
 * The parameterized suite feeds each line to Parse and checks every expected GetValue result. The
 * other tests cover the failure text, the case rules of lookup, and round trips from a builder to
 * a reader.
 */
#include "base/system/cmd_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ShareCode {
namespace {

struct ParseCase {
    const char* name;
    std::wstring line;
    std::map<std::wstring, std::wstring> values;  // GetValue results
};

// Lets gtest show a failing case by its name rather than as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class CmdLineParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CmdLineParseTest, ReadsNamedValues) {
    CCmdLineParse parser;
    ASSERT_TRUE(parser.Parse(GetParam().line)) << parser.GetLastErr();
    for (const auto& [name, expected] : GetParam().values) {
        // A value no case expects, so a GetValue that reports success without writing shows up as
        // a mismatch.
        std::wstring value = L"unset";
        EXPECT_TRUE(parser.GetValue(name, value)) << name;
        EXPECT_EQ(value, expected) << name;
    }
}

// The expected values show the rules under test: names match without case, a blank after = gives
// an empty value, quotes can hold spaces and =, a later duplicate wins, unpaired words are
// skipped, and spaces inside quotes are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Lines, CmdLineParseTest,
    ::testing::Values(
        ParseCase{
            "three_pairs", L"/A=1 /b =\"x y\" /c=", {{L"/a", L"1"}, {L"/B", L"x y"}, {L"/c", L""}}},
        ParseCase{"blank_after_equals", L"/b= 5", {{L"/b", L""}}},
        ParseCase{
            "equals_inside_quotes", L"/url=\"a?b=1\" /n=2", {{L"/url", L"a?b=1"}, {L"/n", L"2"}}},
        ParseCase{"empty_quotes_then_quoted", L"/a=\"\" /b=\"x\"", {{L"/a", L""}, {L"/b", L"x"}}},
        ParseCase{"later_value_wins", L"/a=1 /A=2", {{L"/a", L"2"}}},
        ParseCase{
            "text_between_ignored", L"prog.exe /a=1 junk /b=2", {{L"/a", L"1"}, {L"/b", L"2"}}},
        ParseCase{"quoted_value_trimmed", L"/p=\" spaced \"", {{L"/p", L"spaced"}}}));

TEST(CmdLineTest, TextWithoutPairsFails) {
    CCmdLineParse parser;
    EXPECT_FALSE(parser.Parse(L"no pairs here"));
    // The expected error is the Err: prefix and a message, then CRLF, then the rejected line.
    EXPECT_STREQ(parser.GetLastErr(), L"Err:无法解析命令行参数\r\nno pairs here");
}

TEST(CmdLineTest, LookupIsLowerCasedButStoredNamesAreNot) {
    CCmdLineParse parser;
    ASSERT_TRUE(parser.Parse(L"/B=1"));
    std::wstring value = L"unchanged";
    // Failed lookups must leave the output argument as it was.
    EXPECT_FALSE(parser.GetValue(L"/d", value));
    EXPECT_FALSE(parser.GetValue(L"", value));
    EXPECT_EQ(value, L"unchanged");
    parser.SetValue(L"/Path", L"x");
    // SetValue keeps a name exactly as given while GetValue searches with a lowercased name, so a
    // mixed-case stored name cannot be found.
    EXPECT_FALSE(parser.GetValue(L"/Path", value));
}

TEST(CmdLineTest, BuildsSortedQuotedLineThatParsesBack) {
    CCmdLineParse builder;
    builder.SetValue(L"/b", L"\"q\"");
    builder.SetValue(L"/a", L"p");
    std::wstring line;
    builder.BuildCmdLine(line);
    // Names come out sorted and each value is wrapped in quotes; a value already in quotes is not
    // quoted twice.
    EXPECT_EQ(line, L"/a=\"p\" /b=\"q\"");

    CCmdLineParse updater;
    updater.SetValue(L"/appfile", L"/opt/fh/app");
    updater.SetValue(L"/urlbasemain", L"https://u.example/x?a=1&b=2");
    updater.SetValue(L"/verinfo", L"1.2 beta");
    updater.BuildCmdLine(line);
    CCmdLineParse reader;
    ASSERT_TRUE(reader.Parse(line)) << reader.GetLastErr();
    std::wstring value;
    ASSERT_TRUE(reader.GetValue(L"/urlbasemain", value));
    EXPECT_EQ(value, L"https://u.example/x?a=1&b=2");
    ASSERT_TRUE(reader.GetValue(L"/verinfo", value));
    EXPECT_EQ(value, L"1.2 beta");
}

// Values that a single command-line text cannot carry survive as separate
// arguments: the builder's argument list, read back through the constructor.
TEST(CmdLineTest, ArgumentListKeepsQuotesBlanksAndBackslashes) {
    const std::map<std::wstring, std::wstring> values = {{L"/appfile", L"/home/me/my app/fh"},
                                                         {L"/verinfo", L"say \"hi\" /x=1"},
                                                         {L"/urlbasemain", L"C:\\dir\\"},
                                                         {L"/ppid", L"4242"}};
    CCmdLineParse builder;
    for (const auto& [name, value] : values) builder.SetValue(name, value);
    std::vector<std::wstring> arguments;
    builder.BuildArgList(arguments);
    ASSERT_EQ(arguments.size(), values.size());
    EXPECT_EQ(arguments[0], L"/appfile=/home/me/my app/fh");

    std::vector<const wchar_t*> argv = {L"updater"};
    for (const std::wstring& a : arguments) argv.push_back(a.c_str());
    CCmdLineParse reader(static_cast<int>(argv.size()), argv.data());
    // The reader joins the arguments after argv[0] with spaces, so the line starts at /appfile,
    // and /ppid comes next because the builder emits names in sorted order.
    EXPECT_EQ(reader.GetCmdLine().rfind(L"/appfile=/home/me/my app/fh /ppid=4242", 0), 0u);
    ASSERT_TRUE(reader.Parse()) << reader.GetLastErr();
    for (const auto& [name, expected] : values) {
        std::wstring value;
        EXPECT_TRUE(reader.GetValue(name, value)) << name;
        // Surrounding quotes are stripped by GetValue; inner ones stay.
        EXPECT_EQ(value, expected) << name;
    }
}

}  // namespace
}  // namespace ShareCode
