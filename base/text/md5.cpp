/*
 * Computes MD5 digests in the RFC 1321 way. Md5Init sets the chaining state and bit count,
 * Md5Update feeds bytes through a 64-byte buffer and runs Transform on each full block, and
 * Md5Final pads, appends the bit length and writes the state out. Final wipes the context, so it
 * needs Init again before reuse. Md5Buffer and Md5File run that sequence over memory or a file
 * read in 1 KiB chunks.
 */
#include "base/text/md5.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/utf.h"

namespace ShareCode {
namespace {

// clang-format off
constexpr uint32_t kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5,  9, 14, 20, 5,  9, 14, 20, 5,  9, 14, 20, 5,  9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};
// clang-format on

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Shift counts come only from kShift, all between 4 and 23, so 32 - n always stays a valid shift
// for a 32-bit value.
uint32_t RotateLeft(uint32_t x, uint32_t n) {
    return (x << n) | (x >> (32 - n));
}

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Each 4-byte group is read as a little-endian word, so bytes 01 02 03 04 give 0x04030201
        // on any host.
        m[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block[i * 4 + 2]) << 16 |
               static_cast<uint32_t>(block[i * 4 + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Each of the 64 steps mixes one message word into a; the four rounds of 16 differ in the
    // function f and in the order g picks words, for example step 17 reads word (5*17+1)%16 = 6.
    for (int i = 0; i < 64; ++i) {
        uint32_t f = 0;
        int g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const uint32_t next = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding onto the previous state rather than replacing it chains each block to all those
    // before.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

void Md5Init(Md5Context& ctx) {
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.count[0] = ctx.count[1] = 0;
    std::memset(ctx.buffer, 0, sizeof(ctx.buffer));
}

void Md5Update(Md5Context& ctx, const void* data, size_t length) {
    if (length == 0) return;
    const auto* in = static_cast<const uint8_t*>(data);
    // Bytes already waiting in the buffer, taken from the count before this call: 100 bytes fed
    // earlier are 800 bits, and (800 >> 3) & 63 = 36.
    size_t used = (ctx.count[0] >> 3) & 0x3F;
    const uint64_t bits = (static_cast<uint64_t>(ctx.count[1]) << 32 | ctx.count[0]) +
                          (static_cast<uint64_t>(length) << 3);
    ctx.count[0] = static_cast<uint32_t>(bits);
    ctx.count[1] = static_cast<uint32_t>(bits >> 32);

    // A partly filled buffer is topped up first; with 60 bytes waiting and 10 arriving, 4 complete
    // and hash the block and the other 6 continue below.
    if (used != 0) {
        const size_t room = 64 - used;
        if (length < room) {
            std::memcpy(ctx.buffer + used, in, length);
            return;
        }
        std::memcpy(ctx.buffer + used, in, room);
        Transform(ctx.state, ctx.buffer);
        in += room;
        length -= room;
    }
    // Whole blocks are hashed straight from the input; a tail under 64 bytes waits in the buffer
    // for the next call or Md5Final.
    for (; length >= 64; in += 64, length -= 64) Transform(ctx.state, in);
    if (length != 0) std::memcpy(ctx.buffer, in, length);
}

void Md5Final(Md5Digest& digest, Md5Context& ctx) {
    // The length is captured before padding because the Md5Update calls below add to the count.
    uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<uint8_t>(ctx.count[0] >> (8 * i));
        bits[i + 4] = static_cast<uint8_t>(ctx.count[1] >> (8 * i));
    }
    const size_t used = (ctx.count[0] >> 3) & 0x3F;
    // Padding brings the buffered bytes to 56 modulo 64, leaving room for the 8-byte length: 10
    // waiting bytes take 46, while 60 take 60, so the length lands in a second block.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    static const uint8_t kPadding[64] = {0x80};
    Md5Update(ctx, kPadding, padLength);
    Md5Update(ctx, bits, sizeof(bits));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[static_cast<size_t>(i * 4 + j)] = static_cast<uint8_t>(ctx.state[i] >> (8 * j));
        }
    }
    std::memset(&ctx, 0, sizeof(ctx));
}

void Md5Buffer(const void* data, size_t length, Md5Digest& digest) {
    Md5Context ctx;
    Md5Init(ctx);
    Md5Update(ctx, data, length);
    Md5Final(digest, ctx);
}

bool Md5File(const std::wstring& path, Md5Digest& digest) {
    // The wide path reaches fopen as UTF-8; the unique_ptr closes the file on every return.
    std::unique_ptr<FILE, FileCloser> file(std::fopen(platform::WideToUtf8(path).c_str(), "rb"));
    if (!file) return false;
    Md5Context ctx;
    Md5Init(ctx);
    uint8_t chunk[1024];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file.get())) != 0) {
        Md5Update(ctx, chunk, got);
    }
    // A folder opens but cannot be read; a half-read file has no digest.
    if (std::ferror(file.get())) return false;
    Md5Final(digest, ctx);
    return true;
}

void Md5ToHex(const Md5Digest& digest, char* buffer, size_t size, bool lowerCase) {
    // A null buffer or zero size writes nothing; the memset leaves every unwritten byte a
    // terminator.
    if (buffer == nullptr || size == 0) return;
    std::memset(buffer, 0, size);
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    size_t pos = 0;
    for (uint8_t byte : digest) {
        if (pos + 2 >= size) break;  // room for both digits and the terminator
        buffer[pos++] = digits[byte >> 4];
        buffer[pos++] = digits[byte & 0x0F];
    }
}

std::string Md5ToHex(const Md5Digest& digest, bool lowerCase) {
    // 33 bytes hold all 32 digits plus the terminator, so the returned text is always complete.
    char text[33];
    Md5ToHex(digest, text, sizeof(text), lowerCase);
    return text;
}

}  // namespace ShareCode
