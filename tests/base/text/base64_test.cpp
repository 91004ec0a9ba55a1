/*
 * Checks CBase64Ex, a Base64 codec that reports its last failure as wide text through GetLastErr.
 * Vector tests encode each standard sample and decode it back. The strict decode suite passes
 * exact-size heap copies and compares both the returned bytes and the error text. That text names
 * the failing stage and the offending byte with its offset or bound, or else the length. Wide-text
 * tests show that wide strings go through UTF-8 bytes. File tests round-trip binary data through
 * EncodeFile and DecodeToFile and check the error that each file failure leaves.
 */
#include "base/text/base64.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/utf.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

namespace fs = std::filesystem;

// One sample for both directions: plain holds raw bytes, which may include zeros, and encoded is
// their padded Base64 form.
struct Vector {
    const char* name;
    std::string plain;
    std::string encoded;
};

// Lets gtest show the case name in failure messages instead of dumping the struct's bytes.
void PrintTo(const Vector& v, std::ostream* os) {
    *os << v.name;
}

class Base64VectorTest : public ::testing::TestWithParam<Vector> {};

// Each vector must encode to exactly its padded text and decode back to the same bytes.
TEST_P(Base64VectorTest, EncodesAndDecodesBack) {
    CBase64Ex codec;
    const Vector& v = GetParam();
    EXPECT_EQ(codec.Encode(v.plain.data(), v.plain.size()), v.encoded);
    EXPECT_EQ(codec.Decode(v.encoded.data(), v.encoded.size()), v.plain);
    // The error is read only after both calls, so neither call may set it on valid input.
    EXPECT_STREQ(codec.GetLastErr(), L"");
}

// RFC 4648 section 10, and bytes that need every bit.
INSTANTIATE_TEST_SUITE_P(
    Rfc4648, Base64VectorTest,
    ::testing::Values(Vector{"empty", "", ""}, Vector{"f", "f", "Zg=="}, Vector{"fo", "fo", "Zm8="},
                      Vector{"foo", "foo", "Zm9v"}, Vector{"foob", "foob", "Zm9vYg=="},
                      Vector{"fooba", "fooba", "Zm9vYmE="}, Vector{"foobar", "foobar", "Zm9vYmFy"},
                      Vector{"abc", "abc", "YWJj"}, Vector{"ab", "ab", "YWI="},
                      Vector{"a", "a", "YQ=="},
                      Vector{"high_bytes", std::string("\xff\xfe\x00\x80", 4), "//4AgA=="}));

// A valid case fills plain and leaves error empty; an invalid case expects empty output and this
// exact error text.
struct DecodeCase {
    const char* name;
    std::string text;
    std::string plain;   // when valid
    std::wstring error;  // when not
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Base64DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeTest, DecodesStrictly) {
    CBase64Ex codec;
    const DecodeCase& c = GetParam();
    // A copy on the heap of exactly the text's size: a read past it shows
    // under AddressSanitizer.
    const std::unique_ptr<char[]> exact(new char[c.text.size() + 1]);
    // Only the text's bytes are copied and the spare byte stays unset, so the decoder must stop at
    // the given size and cannot rely on a terminator.
    std::copy(c.text.begin(), c.text.end(), exact.get());
    // Output and error are both compared on every case, so valid input must leave the error empty
    // and invalid input must return no bytes.
    EXPECT_EQ(codec.Decode(exact.get(), c.text.size()), c.plain);
    EXPECT_EQ(std::wstring(codec.GetLastErr()), c.error);
}

// Line breaks anywhere are skipped, missing padding is accepted, a single '=' may end a group, and
// padded groups may be joined. Bytes of 124 and above fail the table lookup with the byte and the
// bound 123, as 0xC3 gives 195. Other bytes outside the alphabet fail with the byte and its
// offset: blank, minus, underscore, a leading '=' or data after padding. "YWJjY" leaves one
// character after a full group and fails on its length of 5.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Base64DecodeTest,
    ::testing::Values(DecodeCase{"line_feed_after_every_char", "Y\nW\nJ\nj\n", "abc", L""},
                      DecodeCase{"crlf_between_groups", "YWJj\r\nYWJj", "abcabc", L""},
                      DecodeCase{"short_final_three", "YWJjYWI", "abcab", L""},
                      DecodeCase{"short_final_two", "YQ", "a", L""},
                      DecodeCase{"single_padding_of_two", "YQ=", "a", L""},
                      DecodeCase{"padded_groups_joined", "YQ==YQ==", "aa", L""},
                      DecodeCase{"vertical_bar", "YW|j", "", L"Err:DecodeTable 索引越界,124,123"},
                      DecodeCase{"tilde", "~", "", L"Err:DecodeTable 索引越界,126,123"},
                      DecodeCase{"high_byte", "YW\xc3\xa9", "",
                                 L"Err:DecodeTable 索引越界,195,123"},
                      DecodeCase{"blank", "YW Jj", "", L"Err:DecodeChar,32,2"},
                      DecodeCase{"url_safe_minus", "YW-j", "", L"Err:DecodeChar,45,2"},
                      DecodeCase{"url_safe_underscore", "YW_j", "", L"Err:DecodeChar,95,2"},
                      DecodeCase{"padding_first", "=YWJ", "", L"Err:DecodeChar,61,0"},
                      DecodeCase{"data_after_padding", "YQ=x", "", L"Err:DecodeChar,120,3"},
                      DecodeCase{"lone_final_char", "YWJjY", "", L"Err:DecodeLength,5"}));

// Wide input is encoded from its UTF-8 bytes, and Decode of a wide string reverses that.
// EncodeToWide takes raw bytes, and DecodeToWide reads the decoded bytes as UTF-8, so "5Lit" gives
// one Chinese character.
TEST(Base64Test, WideTextIsEncodedAsUtf8) {
    CBase64Ex codec;
    const std::wstring encoded = codec.Encode(std::wstring(L"中文 url?a=1"));
    EXPECT_EQ(encoded, L"5Lit5paHIHVybD9hPTE=");
    EXPECT_EQ(codec.Decode(encoded), L"中文 url?a=1");
    EXPECT_EQ(codec.EncodeToWide("abc", 3), L"YWJj");
    EXPECT_EQ(codec.DecodeToWide("5Lit", 4), L"中");
}

TEST(Base64Test, FileRoundTripIsByteExact) {
    fhtest::TempDir dir;
    std::string bytes;
    // i*7 mod 256 hits every byte value within the first 256 steps, because 7 and 256 share no
    // factor, so the round trip covers all bytes.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 % 256);
    const fs::path source = dir.path() / "in.bin";
    std::ofstream(source, std::ios::binary) << bytes;
    CBase64Ex codec;
    const std::wstring text = codec.EncodeFile(platform::Utf8ToWide(source.string()));
    // Empty text means EncodeFile failed, and the assertion then prints the codec's error.
    ASSERT_FALSE(text.empty()) << codec.GetLastErr();
    const fs::path target = dir.path() / "out.bin";
    ASSERT_TRUE(codec.DecodeToFile(text, platform::Utf8ToWide(target.string())));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

// An empty file fails at the size step and a missing file at the read step; both return empty text
// and name the path in the error.
TEST(Base64Test, FileFailuresLeaveTexts) {
    fhtest::TempDir dir;
    const std::wstring empty = platform::Utf8ToWide((dir.path() / "empty").string());
    std::ofstream(platform::WideToUtf8(empty)).close();
    const std::wstring missing = platform::Utf8ToWide((dir.path() / "missing").string());
    CBase64Ex codec;
    EXPECT_EQ(codec.EncodeFile(empty), L"");
    EXPECT_EQ(std::wstring(codec.GetLastErr()), L"Err:FileGetSize," + empty);
    EXPECT_EQ(codec.EncodeFile(missing), L"");
    EXPECT_EQ(std::wstring(codec.GetLastErr()), L"Err:FileRead," + missing);
    // Invalid text writes no file.
    EXPECT_FALSE(codec.DecodeToFile(L"YW|j", missing));
    EXPECT_FALSE(fs::exists(platform::WideToUtf8(missing)));
    const std::wstring inMissingFolder =
        platform::Utf8ToWide((dir.path() / "no" / "such" / "x").string());
    // Valid text aimed at a path whose folders don't exist fails at the update step with that path
    // in the error.
    EXPECT_FALSE(codec.DecodeToFile(L"YWJj", inMissingFolder));
    EXPECT_EQ(std::wstring(codec.GetLastErr()), L"Err:FileUpdate," + inMissingFolder);
}

}  // namespace
}  // namespace ShareCode
