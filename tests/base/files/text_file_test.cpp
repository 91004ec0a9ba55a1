/*
 * Tests reading and writing whole text files in a temporary folder. ReadFileText takes the bytes
 * as UTF-16LE, and ReadTextFile decodes code page 936. ReadTextToBuffer fills a caller's char16_t
 * buffer, and WriteFileBytes replaces a file in full.
 */
#include "base/files/text_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/utf.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

class TextFileTest : public ::testing::Test {
protected:
    std::wstring Path(const std::string& name) const {
        return platform::Utf8ToWide(dir_.File(name));
    }
    std::wstring Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_.File(name), std::ios::binary) << bytes;
        return Path(name);
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fhtest::TempDir dir_;
};

// A byte-order mark stays in the text as U+FEFF, an odd last byte is dropped, a zero unit ends the
// text, and line ends are kept.
TEST_F(TextFileTest, ReadFileTextTakesUtf16LeAsItIs) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"bom_kept",
         std::string("\xFF\xFE"
                     "a\0\x2D\x4E",
                     6),
         L"\uFEFFa中"},
        {"empty", "", L""},
        {"surrogate_pair", std::string("\x3D\xD8\x00\xDE", 4), L"😀"},
        {"odd_last_byte", std::string("A\0B", 3), L"AB"},
        {"zero_ends_text", std::string("a\0\0\0b\0", 6), L"a"},
        {"crlf_kept", std::string("a\0\r\0\n\0", 6), L"a\r\n"},
    };
    for (const auto& c : cases) {
        std::wstring text = L"old";
        EXPECT_TRUE(ReadFileText(Write(c.name, c.bytes), text)) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
    std::wstring text = L"old";
    // A missing file fails and clears the output.
    EXPECT_FALSE(ReadFileText(Path("missing"), text));
    EXPECT_EQ(text, L"");
}

TEST_F(TextFileTest, ReadTextFileDecodesCodePage936) {
    std::wstring text;
    ASSERT_TRUE(ReadTextFile(Write("gbk", "\xD6\xD0\xCE\xC4\r\nok"), text));
    EXPECT_EQ(text, L"中文\r\nok");
    ASSERT_TRUE(ReadTextFile(Write("bad",
                                   "a\xFF"
                                   "b"),
                             text));
    // An undecodable byte becomes U+FFFD and decoding continues after it.
    EXPECT_EQ(text, L"a\uFFFDb");
    EXPECT_FALSE(ReadTextFile(L"", text));
    EXPECT_FALSE(ReadTextFile(Path("missing"), text));
}

// The size argument counts bytes, and each decoded unit takes two of them.
TEST_F(TextFileTest, ReadTextToBufferNeedsRoomForTheWideText) {
    const std::wstring three = Write("three", "abc");
    char16_t small[2] = {u'#', u'#'};
    EXPECT_FALSE(ReadTextToBuffer(three, small, 4));  // 3 < 4 bytes, but 6 are needed

    char16_t big[50];
    std::fill(std::begin(big), std::end(big), u'#');
    ASSERT_TRUE(ReadTextToBuffer(three, big, sizeof(big)));
    EXPECT_EQ(std::u16string(big, 4), u"abc#");  // no terminator written

    EXPECT_FALSE(ReadTextToBuffer(Write("four", "abcd"), big, 4));

    std::fill(std::begin(big), std::end(big), u'#');
    ASSERT_TRUE(ReadTextToBuffer(Write("gbk", "\xD6\xD0\xCE\xC4"), big, sizeof(big)));
    EXPECT_EQ(std::u16string(big, 3), u"中文#");
}

// The new content must leave no tail of the longer old one. An empty path, null data, zero length,
// a missing folder and a full device all fail.
TEST_F(TextFileTest, WriteFileBytesReplacesWholeFile) {
    Write("f", "a much longer old content");
    ASSERT_TRUE(WriteFileBytes(Path("f"), "new", 3));
    EXPECT_EQ(Read("f"), "new");
    EXPECT_FALSE(WriteFileBytes(L"", "x", 1));
    EXPECT_FALSE(WriteFileBytes(Path("g"), nullptr, 1));
    EXPECT_FALSE(WriteFileBytes(Path("g"), "x", 0));
    EXPECT_FALSE(WriteFileBytes(Path("no/folder/g"), "x", 1));
    if (std::ifstream("/dev/full").good()) {
        EXPECT_FALSE(WriteFileBytes(L"/dev/full", "x", 1));
    }
}

}  // namespace
}  // namespace ShareCode
