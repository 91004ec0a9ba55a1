/*
 * Turns the raw bytes of an INI file into wide text plus the encoding it was found in, and turns
 * text back into bytes in a given encoding. A caller that decodes, edits and re-encodes with the
 * returned encoding writes the file back as it was read. Signatures are checked in order: UTF-16LE
 * first, then UTF-8 with signature; any other bytes are taken as UTF-8.
 */
#include "base/files/ini_encoding.h"

#include "platform/utf.h"

namespace ShareCode {

namespace {

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

DecodedIni DecodeIniBytes(std::string_view bytes) {
    DecodedIni decoded;
    if (bytes.empty()) {
        return decoded;
    }
    if (bytes.starts_with(kUtf16LeBom)) {
        bytes.remove_prefix(kUtf16LeBom.size());
        // Each pair of bytes is one UTF-16 unit, low byte first. With an odd count the last byte
        // is dropped, e.g. 5 bytes after the signature give 2 units.
        std::u16string units(bytes.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i) {
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        }
        decoded.text = platform::Utf16ToWide(units);
        decoded.encoding = IniEncoding::Utf16Le;
        return decoded;
    }
    if (bytes.starts_with(kUtf8Bom)) {
        decoded.text = platform::Utf8ToWide(bytes.substr(kUtf8Bom.size()));
        decoded.encoding = IniEncoding::Utf8WithBom;
        return decoded;
    }
    decoded.text = platform::Utf8ToWide(bytes);
    decoded.encoding = IniEncoding::Utf8;
    // A file that is not UTF-8 (a legacy code page) is read but never rewritten.
    decoded.rewritable = !platform::HasEscapedBytes(decoded.text);
    return decoded;
}

std::string EncodeIniText(std::wstring_view text, IniEncoding encoding) {
    switch (encoding) {
        case IniEncoding::Utf8:
            return platform::WideToUtf8(text);
        case IniEncoding::Utf8WithBom:
            return std::string(kUtf8Bom) + platform::WideToUtf8(text);
        case IniEncoding::Utf16Le:
            break;
    }
    // The Utf16Le case leaves the switch to reach here: the signature comes first, then each unit
    // as its low byte followed by its high byte.
    const std::u16string units = platform::WideToUtf16(text);
    std::string bytes(kUtf16LeBom);
    bytes.reserve(bytes.size() + units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace ShareCode
