/*
 * Tests CFileReadWriteBytes on files in a temporary folder. ReadAll returns the whole file with
 * one zero byte after it, keeps the bytes of a path it has read, and gives nullptr for a missing
 * file or a folder. Write and WriteString create, truncate or append, and report failure as false.
 * The fixture writes and reads raw bytes through standard streams, so every check compares against
 * what is really on disk.
 */
#include "base/files/file_bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/utf.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

class FileBytesTest : public ::testing::Test {
protected:
    // Turns the UTF-8 path from the temporary folder into the wide form the class takes.
    std::wstring Path(const std::string& name) const {
        return platform::Utf8ToWide(dir_.File(name));
    }
    std::wstring Write(const std::string& name, const std::string& bytes) const {
        // The unnamed stream flushes and closes at the end of this statement, so the file is
        // complete before Path is returned.
        std::ofstream(dir_.File(name), std::ios::binary) << bytes;
        return Path(name);
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir_.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fhtest::TempDir dir_;
};

TEST_F(FileBytesTest, ReadAllHoldsBytesAndATerminator) {
    CFileReadWriteBytes file;
    // The explicit length of 10 keeps the embedded NUL and the 0xFF byte; without it the string
    // would stop at the NUL after four bytes.
    const std::string bytes(
        "0123\0"
        "5678\xFF",
        10);
    const uint8_t* data = file.ReadAll(Write("ten", bytes));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(file.GetSize(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 10), bytes);
    // The extra zero past GetSize lets callers use the data as a C string, as the next tests do.
    EXPECT_EQ(data[10], 0);
}

TEST_F(FileBytesTest, ReadAllCachesPerPath) {
    CFileReadWriteBytes file;
    const std::wstring a = Write("a", "first");
    ASSERT_NE(file.ReadAll(a), nullptr);
    Write("a", "changed on disk");
    // Asking again for the same path returns the bytes it kept, not the changed file, and GetSize
    // stays at 5.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.ReadAll(a))), "first");
    EXPECT_EQ(file.GetSize(), 5u);

    // Another path is read, not answered from the held bytes.
    const uint8_t* b = file.ReadAll(Write("b", "second file"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b)), "second file");
    EXPECT_EQ(file.GetSize(), 11u);
}

TEST_F(FileBytesTest, ReadAllOfEmptyMissingAndFolder) {
    CFileReadWriteBytes file;
    const uint8_t* empty = file.ReadAll(Write("empty", ""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    EXPECT_EQ(file.GetSize(), 0u);

    CFileReadWriteBytes other;
    EXPECT_EQ(other.ReadAll(Path("missing")), nullptr);
    // A folder path is refused in the same way as a missing file.
    EXPECT_EQ(other.ReadAll(platform::Utf8ToWide(dir_.path().string())), nullptr);
}

TEST_F(FileBytesTest, WriteCreatesAppendsAndEmpties) {
    CFileReadWriteBytes file;
    std::string big(10000, '\0');
    // Because 31 is odd, every run of 256 indexes yields all 256 byte values, zero and high bytes
    // included.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
    // The last argument false replaces the file, and true appends to it, as the next step shows.
    ASSERT_TRUE(file.Write(Path("out"), big.data(), big.size(), false));
    EXPECT_EQ(Read("out"), big);

    ASSERT_TRUE(file.WriteString(Path("out"), "tail", true));
    EXPECT_EQ(Read("out"), big + "tail");

    // A null pointer with zero length empties an existing file.
    ASSERT_TRUE(file.Write(Path("out"), nullptr, 0, false));
    EXPECT_EQ(Read("out"), "");
    // A zero length in append mode still creates a file that did not exist.
    ASSERT_TRUE(file.Write(Path("created"), "x", 0, true));
    EXPECT_EQ(Read("created"), "");
}

TEST_F(FileBytesTest, WriteFailuresAreReported) {
    CFileReadWriteBytes file;
    EXPECT_FALSE(file.Write(Path("no/such/folder/file"), "x", 1, false));
    EXPECT_FALSE(file.Write(platform::Utf8ToWide(dir_.path().string()), "x", 1, false));
    // The device accepts the open but no byte: the failure shows at close.
    if (std::ifstream("/dev/full").good()) {
        // This runs only where the device can be opened.
        EXPECT_FALSE(file.Write(L"/dev/full", "x", 1, false));
    }
}

}  // namespace
}  // namespace ShareCode
