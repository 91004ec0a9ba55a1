/*
 * Encodes and decodes Base64 with a 256-entry table that is built at compile time from the
 * alphabet. Encoding works in 3-byte groups and pads the tail. Decoding fills four places per
 * group, checks where padding may stand and writes the bytes once per group. The wide-text and
 * file forms wrap the byte routines with UTF-8 conversion or CFileReadWriteBytes, and failures
 * write their message to m_lastErr.
 */
#include "base/text/base64.h"

#include <array>
#include <cstdint>

#include "base/err_texts.h"
#include "base/files/file_bytes.h"
#include "base/text/code_pages.h"

namespace ShareCode {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Codes of 123 and above are refused with kDecodeTableIndex before the table is read. This
// includes every byte of a multi-byte character.
constexpr int kTableSize = 123;  // codes up to "z"
constexpr int8_t kNotInAlphabet = -1;

// A character outside the alphabet that is not a line end or padding.
constexpr wchar_t kDecodeChar[] = L"Err:DecodeChar,%d,%d";
// Input that ends with a single character of a group.
constexpr wchar_t kDecodeLength[] = L"Err:DecodeLength,%d";

// Every slot starts as kNotInAlphabet, and then each of the 64 alphabet characters gets its place
// value. "=" stays outside the alphabet, so Decode handles padding itself.
constexpr std::array<int8_t, 256> MakeTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table) entry = kNotInAlphabet;
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr std::array<int8_t, 256> kTable = MakeTable();

}  // namespace

std::string CBase64Ex::Encode(const void* bytes, size_t size) {
    std::string out;
    if (!bytes || size == 0) {
        return out;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    // Four characters for each started 3-byte group, which is the exact size: 5 bytes give (5 + 2)
    // / 3 * 4 = 8.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // A one-byte tail yields two characters and "==": "M" (0x4D) gives 19 and 16, which is "TQ==".
    // A two-byte tail yields three characters and "=".
    if (size - i == 1) {
        out += kAlphabet[in[i] >> 2];
        out += kAlphabet[(in[i] & 3) << 4];
        out += "==";
    } else if (size - i == 2) {
        out += kAlphabet[in[i] >> 2];
        out += kAlphabet[((in[i] & 3) << 4) | (in[i + 1] >> 4)];
        out += kAlphabet[(in[i + 1] & 15) << 2];
        out += '=';
    }
    return out;
}

std::wstring CBase64Ex::EncodeToWide(const void* bytes, size_t size) {
    const std::string text = Encode(bytes, size);
    // Base64 characters are all ASCII, so widening each char gives the same text.
    return std::wstring(text.begin(), text.end());
}

std::wstring CBase64Ex::Encode(const std::wstring& text) {
    const std::string utf8 = ToUtf8(text);
    return EncodeToWide(utf8.data(), utf8.size());
}

std::wstring CBase64Ex::EncodeFile(const std::wstring& path) {
    CFileReadWriteBytes file;
    const uint8_t* bytes = file.ReadAll(path);
    if (!bytes) {
        m_lastErr.Format(ErrText::kFileRead, path);
        return {};
    }
    // An empty file fails instead of encoding to empty text, so an empty result from here always
    // comes with a last error.
    if (file.GetSize() == 0) {
        m_lastErr.Format(ErrText::kFileGetSize, path);
        return {};
    }
    return EncodeToWide(bytes, static_cast<size_t>(file.GetSize()));
}

std::string CBase64Ex::Decode(const char* text, size_t size) {
    std::string out;
    if (!text) {
        return out;
    }
    out.reserve(size / 4 * 3 + 2);
    // flush(digits) writes digits - 1 bytes from the first places. "TQ" gives (19 << 18 | 16 <<
    // 12) >> 16 = 77, the single byte "M".
    int group[4] = {};
    int count = 0;    // places of the current group filled, padding included
    int padding = 0;  // "=" in the current group
    const auto flush = [&](int digits) {
        const uint32_t v = (uint32_t(group[0]) << 18) | (uint32_t(group[1]) << 12) |
                           (uint32_t(digits > 2 ? group[2] : 0) << 6) |
                           uint32_t(digits > 3 ? group[3] : 0);
        out += static_cast<char>((v >> 16) & 255);
        if (digits > 2) out += static_cast<char>((v >> 8) & 255);
        if (digits > 3) out += static_cast<char>(v & 255);
    };
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            continue;
        }
        if (c >= kTableSize) {
            m_lastErr.Format(ErrText::kDecodeTableIndex, int{c}, kTableSize);
            return {};
        }
        const bool pad = c == '=';
        // Padding fills only the third and fourth place ("xx==", "xxx="), and
        // nothing but padding may follow it inside the group.
        const bool misplaced = pad ? (count < 2 || (padding > 0 && count != 3)) : padding > 0;
        if (misplaced || (!pad && kTable[c] == kNotInAlphabet)) {
            m_lastErr.Format(kDecodeChar, int{c}, static_cast<int>(i));
            return {};
        }
        if (pad) {
            // The first "=" flushes the data places at once. Any later "=" only advances count,
            // and the end of the group writes nothing more.
            if (padding == 0) flush(count);
            ++padding;
            ++count;
        } else {
            group[count++] = kTable[c];
        }
        if (count == 4) {
            if (padding == 0) flush(4);
            count = 0;
            padding = 0;
        }
    }
    if (padding > 0) {
        return out;  // "xx=" without its second "=": the bytes are complete
    }
    // One character carries only 6 bits, less than a byte. A trailing group of two or three places
    // is decoded as if it were padded.
    if (count == 1) {
        m_lastErr.Format(kDecodeLength, static_cast<int>(size));
        return {};
    }
    if (count > 1) {
        flush(count);
    }
    return out;
}

// The decoded bytes are read as UTF-8.
std::wstring CBase64Ex::DecodeToWide(const char* text, size_t size) {
    return FromUtf8(Decode(text, size));
}

std::wstring CBase64Ex::Decode(const std::wstring& text) {
    const std::string utf8 = ToUtf8(text);
    return DecodeToWide(utf8.data(), utf8.size());
}

bool CBase64Ex::DecodeToFile(const std::wstring& text, const std::wstring& path) {
    const std::string utf8 = ToUtf8(text);
    const std::string bytes = Decode(utf8.data(), utf8.size());
    // Nothing is written when the decode is empty. That happens for bad text, which leaves a last
    // error, and for empty text, which leaves none.
    if (bytes.empty()) {
        return false;
    }
    CFileReadWriteBytes file;
    if (!file.Write(path, bytes.data(), bytes.size(), false)) {
        m_lastErr.Format(ErrText::kFileUpdate, path);
        return false;
    }
    return true;
}

}  // namespace ShareCode
