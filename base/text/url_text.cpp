/*
 * Percent-encodes and decodes byte strings and builds query strings. Upper-case hex is used when
 * escaping, and only "%" followed by two hex digits counts as an escape. The UTF-8 variants check
 * the bytes with IsUtf8 and convert them with AnsiToUtf8 before encoding. BuildQueryString joins a
 * map's pairs in key order; BuildUrl puts the base and "?" in front.
 */
#include "base/text/url_text.h"

#include "base/text/code_pages.h"

namespace ShareCode {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool IsAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// An escape needs two hex digits after the '%'. A '%' at or near the end of the text is not an
// escape.
bool HasEscapeAt(std::string_view text, size_t i) {
    return text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]);
}

// Example: 0x2F gives "%2F".
void AppendEscape(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

bool HasHighByte(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

// Bytes that may not stand in a URL as they are (RFC 3986).
bool NeedsEscapeInUrl(unsigned char c) {
    // Control bytes, space, DEL and every byte from 0x80 up. '%' is not listed here; NormaliseUrl
    // handles it separately.
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return true;
        default:
            return false;
    }
}

std::string NormaliseUrl(std::string_view bytes) {
    std::string text(bytes);
    // Bytes that are not valid UTF-8 are taken as ANSI and converted before escaping.
    if (HasHighByte(text) && !IsUtf8(text)) text = AnsiToUtf8(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (HasEscapeAt(text, i)) {
            out.append(text, i, 3);
            i += 2;
        } else if (c == '%' || NeedsEscapeInUrl(c)) {
            AppendEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string UrlEncode(std::string_view bytes, bool keepUrl) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // A space becomes "%20", not '+', and '+' itself is escaped, so UrlDecode's '+' rule
        // cannot change them.
        if (c == ' ') {
            out += "%20";
        } else if (c == '+') {
            out += "%2B";
        } else if (keepUrl && HasEscapeAt(bytes, i)) {
            out.append(bytes.substr(i, 3));
            i += 2;
        } else if (IsAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (keepUrl && (c == '/' || c == ':' || c == '?' || c == '&' || c == '=')) {
            out += static_cast<char>(c);
        } else {
            AppendEscape(out, c);
        }
    }
    return out;
}

std::string UrlDecode(std::string_view bytes) {
    static constexpr std::string_view kKept = "!$&'()*,-./:;=?_@";
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '+') {
            out += ' ';
        } else if (HasEscapeAt(bytes, i)) {
            const auto v =
                static_cast<unsigned char>(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
            // Escapes that decode to a letter, a digit or a kept character stay escaped as
            // written. "%2F" stays "%2F", while "%20" becomes a space.
            if (IsAlnum(v) || kKept.find(static_cast<char>(v)) != std::string_view::npos) {
                out.append(bytes.substr(i, 3));
            } else {
                out += static_cast<char>(v);
            }
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlEncodeUtf8(std::string_view bytes, bool keepUrl) {
    if (keepUrl) return NormaliseUrl(bytes);
    // Without keepUrl the text is decoded first, brought to UTF-8, and then encoded in full.
    std::string decoded = UrlDecode(bytes);
    if (!IsUtf8(decoded)) decoded = AnsiToUtf8(decoded);
    return UrlEncode(decoded, false);
}

std::string UrlDecodeToUtf8(std::string_view bytes) {
    std::string decoded = UrlDecode(bytes);
    if (!IsUtf8(decoded)) decoded = AnsiToUtf8(decoded);
    return decoded;
}

// std::map gives the pairs in key order. An empty map gives an empty text, and BuildUrl then ends
// in a bare "?".
std::string BuildQueryString(const std::map<std::string, std::string>& values, bool encode) {
    std::string out;
    for (const auto& [key, value] : values) {
        if (!out.empty()) out += '&';
        out += encode ? UrlEncode(key, false) : key;
        out += '=';
        out += encode ? UrlEncode(value, false) : value;
    }
    return out;
}

std::string BuildUrl(std::string_view base, const std::map<std::string, std::string>& values,
                     bool encode) {
    return std::string(base) + "?" + BuildQueryString(values, encode);
}

}  // namespace ShareCode
