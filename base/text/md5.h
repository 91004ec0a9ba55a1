#pragma once

// MD5 message digest (RFC 1321): context, initialise, update, finalise, plus
// helpers for a buffer, a file and the hexadecimal text of a digest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ShareCode {

using Md5Digest = std::array<uint8_t, 16>;

struct Md5Context {
    uint32_t state[4];
    uint32_t count[2];  // bits processed: low, high
    uint8_t buffer[64];
};

void Md5Init(Md5Context& ctx);
void Md5Update(Md5Context& ctx, const void* data, size_t length);
// Writes the digest, then clears the whole context.
void Md5Final(Md5Digest& digest, Md5Context& ctx);
void Md5Buffer(const void* data, size_t length, Md5Digest& digest);
// Digest of the file's bytes. False, with `digest` left as it was, when the
// file cannot be opened or read.
bool Md5File(const std::wstring& path, Md5Digest& digest);

// Clears the buffer, then writes up to 32 hexadecimal digits and a terminator
// into it, never more than `size` bytes.
void Md5ToHex(const Md5Digest& digest, char* buffer, size_t size, bool lowerCase);
std::string Md5ToHex(const Md5Digest& digest, bool lowerCase);

}  // namespace ShareCode
