/*
 * Tests how download file names are taken from response headers or from URLs and then passed
 * through SanitizeDownloadName. FileNameFromHeaders reads the filename or filename* parameter of
 * Content-Disposition, and FileNameFromUrl reads the last path segment. Each expectation describes
 * the combined output of extraction and sanitising, and an empty string means no usable name was
 * found.
 */
#include "base/net/download_name.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text/code_pages.h"

namespace ShareCode {
namespace {

struct NameCase {
    const char* name;
    std::string headers;
    std::wstring expected;  // after sanitising
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class HeaderNameTest : public ::testing::TestWithParam<NameCase> {};

// The cases show that header and parameter names match in any case and that filename* beats
// filename. Escapes are decoded in the named charset, anything up to the last slash or backslash
// is dropped, and leading dots and control characters are removed, so a name made only of dots
// becomes empty.
TEST_P(HeaderNameTest, GivesOneSafeName) {
    EXPECT_EQ(SanitizeDownloadName(FileNameFromHeaders(GetParam().headers)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderNameTest,
    ::testing::Values(
        NameCase{"quoted_final_semicolon",
                 "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"a.zip\";\r\n",
                 L"a.zip"},
        NameCase{"plain_token", "Content-Disposition: attachment; filename=a.zip\r\n", L"a.zip"},
        NameCase{"blank_inside_quotes",
                 "Content-Disposition: attachment; filename=\"my file.txt\"\r\n", L"my file.txt"},
        NameCase{"parent_steps", "Content-Disposition: attachment; filename=../../x\r\n", L"x"},
        NameCase{"backslash_steps",
                 "Content-Disposition: attachment; filename=\"..\\\\..\\\\evil.exe\"\r\n",
                 L"evil.exe"},
        NameCase{"absolute", "Content-Disposition: attachment; filename=/etc/passwd\r\n",
                 L"passwd"},
        NameCase{"dots_only", "Content-Disposition: attachment; filename=\"..\"\r\n", L""},
        NameCase{"hidden_made_visible", "Content-Disposition: attachment; filename=.bashrc\r\n",
                 L"bashrc"},
        NameCase{"control_characters",
                 "Content-Disposition: attachment; filename=\"a\x01\x1b"
                 "b.txt\"\r\n",
                 L"ab.txt"},
        NameCase{"extended_utf8",
                 "Content-Disposition: attachment; filename*=UTF-8''%E4%B8%AD%E6%96%87.txt\r\n",
                 L"中文.txt"},
        NameCase{"extended_wins",
                 "Content-Disposition: attachment; filename=\"plain.txt\"; "
                 "filename*=utf-8''%C3%A9t%C3%A9.txt\r\n",
                 L"été.txt"},
        NameCase{"extended_latin1",
                 "Content-Disposition: attachment; filename*=ISO-8859-1''%E9t%E9.txt\r\n",
                 L"été.txt"},
        NameCase{"extended_traversal",
                 "Content-Disposition: attachment; filename*=UTF-8''..%2F..%2Fx.txt\r\n", L"x.txt"},
        NameCase{"lower_case_names", "content-disposition: inline; FILENAME=x.bin\r\n", L"x.bin"},
        NameCase{"raw_utf8_bytes",
                 "Content-Disposition: attachment; filename=\"\xE4\xB8\xAD.txt\"\r\n", L"中.txt"},
        NameCase{"no_header", "Content-Type: text/plain\r\n", L""},
        NameCase{"other_parameters_only", "Content-Disposition: attachment; size=3\r\n", L""}));

struct UrlCase {
    const char* name;
    std::string url;
    std::wstring expected;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.name;
}

class UrlNameTest : public ::testing::TestWithParam<UrlCase> {};

// Query and fragment are removed before the segment is chosen, so slashes inside them do not
// count. Escaped %2F or %5C still leave only the last part once decoded, plus stays a plus, and a
// decoded zero byte ends the name.
TEST_P(UrlNameTest, GivesTheLastSegment) {
    EXPECT_EQ(SanitizeDownloadName(FileNameFromUrl(GetParam().url)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlNameTest,
    ::testing::Values(UrlCase{"folder_and_file", "http://h/dir/b.rar", L"b.rar"},
                      UrlCase{"query_and_fragment", "http://h/dir/b.rar?x=1/2#f/g", L"b.rar"},
                      UrlCase{"escaped_blank", "https://h/a%20b.txt", L"a b.txt"},
                      UrlCase{"plus_is_plus", "https://h/a+b.txt", L"a+b.txt"},
                      UrlCase{"escaped_traversal", "http://h/d/..%2F..%2Fetc%2Fpasswd", L"passwd"},
                      UrlCase{"escaped_backslash", "http://h/d/..%5C..%5Cwin.ini", L"win.ini"},
                      UrlCase{"folder_only", "http://h/dir/", L""},
                      UrlCase{"host_only", "http://h", L""},
                      UrlCase{"escaped_nul_ends_name", "http://h/a%00b", L"a"}));

// 300 copies of 中 take 900 bytes in UTF-8, plus 4 for .mp4. The result must fit
// kMaxDownloadNameBytes, keep .mp4 at the end and still begin with 中, so any cut can only fall
// inside the stem.
TEST(DownloadNameTest, LongNamesAreCutKeepingTheExtension) {
    const std::wstring name = SanitizeDownloadName(std::wstring(300, L'中') + L".mp4");
    EXPECT_LE(ToUtf8(name).size(), kMaxDownloadNameBytes);
    EXPECT_EQ(name.substr(name.size() - 4), L".mp4");
    EXPECT_EQ(name[0], L'中');
}

}  // namespace
}  // namespace ShareCode
