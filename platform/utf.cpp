/*
 * Converts wide text to and from UTF-8 and UTF-16 without failing. Utf8ToWide decodes strictly and
 * carries each byte it refuses as U+DC80..U+DCFF, which WideToUtf8 writes back as the raw byte;
 * the UTF-16 functions and Utf16Length treat those code points like any other non-scalar, as
 * U+FFFD.
 */
#include "platform/utf.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Bytes 0x80..0xFF that are not UTF-8 are carried as U+DC80..U+DCFF.
constexpr char32_t kEscapedByteBase = 0xDC00;

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool IsEscapedByte(char32_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

bool IsScalar(char32_t c) {
    return c <= 0x10FFFF && !IsSurrogate(c);
}

void AppendUtf8(std::string& out, char32_t c) {
    // Escaped bytes never reach this, since WideToUtf8 handles them first.
    if (!IsScalar(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out += static_cast<wchar_t>(b0);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upward would exceed U+10FFFF, so
        // those leads, like continuation bytes, leave `extra` at 0 and are escaped.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, c = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, c = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, c = b0 & 0x07, min = 0x10000;
        }
        size_t j = i + 1;
        bool ok = extra > 0;
        for (int k = 0; ok && k < extra; ++k, ++j) {
            if (j >= n || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // `min` refuses overlong forms (E0 80 80 decodes to 0, below 0x800); IsScalar refuses
        // encoded surrogates (ED A0 80 is U+D800) and values above U+10FFFF.
        if (!ok || c < min || !IsScalar(c)) {
            // The byte itself, carried losslessly; decoding resumes at the next one.
            out += static_cast<wchar_t>(kEscapedByteBase + b0);
            // A truncated E2 82 gives U+DCE2 then U+DC82, as 82 alone is no lead byte.
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i = j;
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto c = static_cast<char32_t>(wc);
        if (IsEscapedByte(c)) {
            // 0xDC80..0xDCFF less 0xDC00 is the original byte 0x80..0xFF.
            out += static_cast<char>(c - kEscapedByteBase);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

bool HasEscapedBytes(std::wstring_view text) {
    for (wchar_t wc : text) {
        if (IsEscapedByte(static_cast<char32_t>(wc))) return true;
    }
    return false;
}

std::wstring ForDisplay(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& wc : out) {
        if (IsEscapedByte(static_cast<char32_t>(wc))) wc = static_cast<wchar_t>(kReplacement);
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsSurrogate(c)) {
            c = kReplacement;
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<char32_t>(wc);
        if (!IsScalar(c)) c = kReplacement;
        if (c >= 0x10000) {
            c -= 0x10000;
            // U+1F600 less 0x10000 is 0xF600, giving 0xD83D then 0xDE00.
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

size_t Utf16Length(std::wstring_view text) {
    size_t n = 0;
    // Matches WideToUtf16: two units for a scalar above U+FFFF, one for anything else, non-scalars
    // included, since they become the single unit U+FFFD.
    for (wchar_t wc : text) n += static_cast<char32_t>(wc) >= 0x10000 && IsScalar(wc) ? 2 : 1;
    return n;
}

}  // namespace platform
