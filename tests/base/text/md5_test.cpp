/*
 * Checks the MD5 helpers. Md5Buffer hashes a buffer in one call and Md5File hashes a file's
 * contents. Md5Init, Md5Update and Md5Final build a digest step by step, in that order, on one
 * Md5Context. Md5ToHex renders the 16-byte digest in lower or upper case, either as a string or
 * into a caller's buffer without writing past its size.
 */
#include "base/text/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/utf.h"
#include "support/test_media.h"

namespace ShareCode {
namespace {

// digest is the expected lowercase hex text.
struct Vector {
    const char* name;
    std::string input;
    const char* digest;
};

void PrintTo(const Vector& v, std::ostream* os) {
    *os << v.name;
}

class Md5VectorTest : public ::testing::TestWithParam<Vector> {};

// The RFC 1321 test suite.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5VectorTest,
    ::testing::Values(
        Vector{"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        Vector{"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        Vector{"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        Vector{"message_digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Vector{"alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Vector{"alphanumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
               "d174ab98d277d9f5a5611c2c9f419d9f"},
        Vector{"digits80",
               "1234567890123456789012345678901234567890123456789012345678901234567890123456789"
               "0",
               "57edf4a22be3c955ac49da2e2107b67a"}));

// true asks for lowercase hex, matching the RFC strings; false gives uppercase, as the case test
// shows.
TEST_P(Md5VectorTest, BufferGivesRfcDigest) {
    Md5Digest digest{};
    Md5Buffer(GetParam().input.data(), GetParam().input.size(), digest);
    EXPECT_EQ(Md5ToHex(digest, true), GetParam().digest);
}

// Each input is written raw to a temp file, so file hashing must agree with buffer hashing, down
// to the empty file.
TEST_P(Md5VectorTest, FileGivesSameDigestAsBuffer) {
    fhtest::TempDir dir;
    std::ofstream(dir.File("v"), std::ios::binary) << GetParam().input;
    Md5Digest digest{};
    ASSERT_TRUE(Md5File(platform::Utf8ToWide(dir.File("v")), digest));
    EXPECT_EQ(Md5ToHex(digest, true), GetParam().digest);
}

// Updates split anywhere must give the digest of one update, also across the
// 64-byte blocks and the padding boundary at 56 bytes.
TEST(Md5Test, SplitUpdatesMatchOneUpdate) {
    std::string message;
    // i*7 is truncated to char, giving 200 varied bytes that reach into a fourth 64-byte block.
    for (int i = 0; i < 200; ++i) message += static_cast<char>(i * 7);
    Md5Digest whole{};
    Md5Buffer(message.data(), message.size(), whole);
    // Every cut from 0 to the full length is tried, so an empty first update and an empty second
    // update are both covered.
    for (size_t cut = 0; cut <= message.size(); ++cut) {
        Md5Context ctx;
        Md5Init(ctx);
        Md5Update(ctx, message.data(), cut);
        Md5Update(ctx, message.data() + cut, message.size() - cut);
        Md5Digest split{};
        Md5Final(split, ctx);
        ASSERT_EQ(split, whole) << "cut at " << cut;
    }
}

// After Md5Final the context must equal a value-initialized one byte for byte, leaving no message
// state behind.
TEST(Md5Test, FinalClearsContext) {
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, "abc", 3);
    Md5Digest digest{};
    Md5Final(digest, ctx);
    const Md5Context zero{};
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof(ctx)), 0);
}

// A failed open must not write the output, so the 0xAB fill has to survive.
TEST(Md5Test, MissingFileLeavesDigestAlone) {
    Md5Digest digest;
    digest.fill(0xAB);
    EXPECT_FALSE(Md5File(L"/nonexistent/folder/file", digest));
    for (auto b : digest) EXPECT_EQ(b, 0xAB);
}

TEST(Md5Test, HexCaseAndBufferBounds) {
    Md5Digest digest{};
    Md5Buffer("abc", 3, digest);
    EXPECT_EQ(Md5ToHex(digest, false), "900150983CD24FB0D6963F7D28E17F72");

    // Filling with '#' makes any write past the given size show.
    char buffer[16];
    std::memset(buffer, '#', sizeof(buffer));
    Md5ToHex(digest, buffer, 10, true);  // room for 4 bytes and the terminator
    EXPECT_STREQ(buffer, "90015098");
    EXPECT_EQ(buffer[10], '#');  // nothing written past the given size
}

}  // namespace
}  // namespace ShareCode
