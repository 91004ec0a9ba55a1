/*
 * Table tests for UrlEncode, UrlDecode and UrlEncodeUtf8, plus direct tests of repeated
 * normalising, legacy bytes turned into UTF-8, and query building. Each UrlCase carries the
 * function under test as a lambda, so one parameterised test serves every table. The Normalise
 * table runs UrlEncodeUtf8 with its flag set: it escapes only what a URL cannot hold and keeps
 * existing escapes. BuildQueryString and BuildUrl order the pairs by key before joining them.
 */
#include "base/text/url_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace ShareCode {
namespace {

struct UrlCase {
    const char* name;
    std::function<std::string(const std::string&)> run;
    std::string input;
    std::string expected;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.name;
}

class UrlTextTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTextTest, GivesExpectedBytes) {
    EXPECT_EQ(GetParam().run(GetParam().input), GetParam().expected);
}

// Without the keep flag, every byte except letters, digits and *-._ is escaped. This includes /
// and %, so an existing escape such as %41 becomes %2541.
const auto kEncode = [](const std::string& s) { return UrlEncode(s, false); };
// With the flag, URL delimiters and valid %XX escapes are kept. A percent sign without two hex
// digits after it becomes %25, and a blank or plus sign is still escaped.
const auto kEncodeKeep = [](const std::string& s) { return UrlEncode(s, true); };
const auto kDecode = [](const std::string& s) { return UrlDecode(s); };
// Normalising keeps a plus sign literal and keeps sub-delimiters, brackets and fragments. It
// escapes blanks, control characters and characters a URL cannot hold, and re-encodes bytes that
// are not UTF-8 as UTF-8 escapes.
const auto kNormalise = [](const std::string& s) { return UrlEncodeUtf8(s, true); };

INSTANTIATE_TEST_SUITE_P(
    Encode, UrlTextTest,
    ::testing::Values(UrlCase{"blank", kEncode, "a b", "a%20b"},
                      UrlCase{"plus", kEncode, "a+b", "a%2Bb"},
                      UrlCase{"slash_escaped", kEncode, "a/b", "a%2Fb"},
                      UrlCase{"kept_marks", kEncode, "aZ09*-._", "aZ09*-._"},
                      UrlCase{"tilde_hash_percent", kEncode, "~#%41", "%7E%23%2541"},
                      UrlCase{"utf8_bytes", kEncode, "中", "%E4%B8%AD"},
                      UrlCase{"control", kEncode, "\x01\x7F", "%01%7F"},
                      UrlCase{"keep_slash", kEncodeKeep, "/a:b?c&d=e", "/a:b?c&d=e"},
                      UrlCase{"keep_escape", kEncodeKeep, "%41%2b", "%41%2b"},
                      UrlCase{"keep_lone_percent", kEncodeKeep, "%4", "%254"},
                      UrlCase{"keep_blank_plus", kEncodeKeep, "a b+c", "a%20b%2Bc"}));

// Decoding leaves some escapes as written (%41, %2F), while %20, %2B, %25 and multibyte escapes
// become bytes. A plus sign becomes a blank, and a percent sign without two hex digits after it
// stays literal.
INSTANTIATE_TEST_SUITE_P(Decode, UrlTextTest,
                         ::testing::Values(UrlCase{"letter_escape_kept", kDecode, "%41", "%41"},
                                           UrlCase{"blank_escape", kDecode, "a%20b", "a b"},
                                           UrlCase{"slash_escape_kept", kDecode, "%2F", "%2F"},
                                           UrlCase{"plus_escape", kDecode, "%2B", "+"},
                                           UrlCase{"plus_is_blank", kDecode, "a+b", "a b"},
                                           UrlCase{"lone_percent_at_end", kDecode, "a%", "a%"},
                                           UrlCase{"short_escape_at_end", kDecode, "a%4", "a%4"},
                                           UrlCase{"not_hex", kDecode, "%zz", "%zz"},
                                           UrlCase{"utf8_escapes", kDecode, "%E4%B8%AD", "中"},
                                           UrlCase{"percent_escape", kDecode, "%25", "%"}));

// The address of every request: its meaning never changes.
INSTANTIATE_TEST_SUITE_P(
    Normalise, UrlTextTest,
    ::testing::Values(
        UrlCase{"blank_in_path", kNormalise, "http://h/a b.png", "http://h/a%20b.png"},
        UrlCase{"escaped_plus_kept", kNormalise, "http://h/p?q=a%2Bb", "http://h/p?q=a%2Bb"},
        UrlCase{"plus_kept", kNormalise, "http://h/a+b?x=1+2", "http://h/a+b?x=1+2"},
        UrlCase{"escaped_percent_kept", kNormalise, "http://h/%2541", "http://h/%2541"},
        UrlCase{"fragment_kept", kNormalise, "http://h/p#frag", "http://h/p#frag"},
        UrlCase{"ipv6_literal", kNormalise, "http://[::1]:8080/x", "http://[::1]:8080/x"},
        UrlCase{"sub_delims_kept", kNormalise,
                "http://u@h/~u/!$'()*,;=", "http://u@h/~u/!$'()*,;="},
        UrlCase{"existing_escapes_kept", kNormalise, "http://h/a%20b%e4%b8%ad",
                "http://h/a%20b%e4%b8%ad"},
        UrlCase{"chinese", kNormalise, "http://h/中文", "http://h/%E4%B8%AD%E6%96%87"},
        UrlCase{"gbk_bytes", kNormalise, "http://h/\xD6\xD0", "http://h/%E4%B8%AD"},
        UrlCase{"lone_percent", kNormalise, "http://h/100%", "http://h/100%25"},
        UrlCase{"not_allowed", kNormalise, "http://h/\"<>\\^`{|}",
                "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        UrlCase{"controls", kNormalise, "http://h/\x01\t", "http://h/%01%09"}));

// Normalising its own output must change nothing, so a URL that is already normalised passes
// through unchanged.
TEST(UrlNormaliseTest, IsIdempotent) {
    const char* inputs[] = {"http://h/a b", "http://h/中文?q=a b#x", "http://h/100%", "%zz%4",
                            "http://h/\xD6\xD0"};
    for (const char* input : inputs) {
        const std::string once = UrlEncodeUtf8(input, true);
        EXPECT_EQ(UrlEncodeUtf8(once, true), once) << input;
    }
}

TEST(UrlEncodeUtf8Test, WithoutFlagDecodesThenEncodes) {
    // Without the flag, the input is decoded first, so both + and %20 become blanks, and each
    // blank is then encoded as %20.
    EXPECT_EQ(UrlEncodeUtf8("a b+c%20d", false), "a%20b%20c%20d");
    // The decoded legacy bytes are encoded again as UTF-8, and the slash is escaped because the
    // flag is off.
    EXPECT_EQ(UrlEncodeUtf8("%D6%D0/", false), "%E4%B8%AD%2F");
}

TEST(UrlDecodeToUtf8Test, LegacyBytesBecomeUtf8) {
    // Legacy byte escapes come out as UTF-8, while escapes that already hold UTF-8 decode
    // unchanged.
    EXPECT_EQ(UrlDecodeToUtf8("%D6%D0%CE%C4"), "中文");
    EXPECT_EQ(UrlDecodeToUtf8("%E4%B8%AD"), "中");
    EXPECT_EQ(UrlDecodeToUtf8("a+b"), "a b");
}

TEST(QueryStringTest, PairsInKeyOrder) {
    // The input lists b before a, but the output is in key order.
    EXPECT_EQ(BuildQueryString({{"b", "2"}, {"a", "1"}}, false), "a=1&b=2");
    // An empty map gives an empty string with no separator.
    EXPECT_EQ(BuildQueryString({}, true), "");
    // Encoded values keep their fields apart.
    EXPECT_EQ(BuildQueryString({{"k y", "a&b=c+d %"}}, true), "k%20y=a%26b%3Dc%2Bd%20%25");
    // Without encoding, values are joined as they are, so an & inside a value reads as the start
    // of a new field.
    EXPECT_EQ(BuildQueryString({{"k", "a&b"}}, false), "k=a&b");
    // BuildUrl appends a question mark and the key-ordered query to the base address.
    EXPECT_EQ(BuildUrl("http://h/p", {{"x", "1"}, {"a", "2"}}, false), "http://h/p?a=2&x=1");
}

}  // namespace
}  // namespace ShareCode
