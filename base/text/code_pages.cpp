/*
 * Converts between wide text, UTF-8 and the narrow form of the Acsi and Ansi functions. Narrow
 * output is always UTF-8. Narrow input is read as UTF-8 when it is well formed, and otherwise as
 * GB18030 when platform::Gb18030ToWide accepts it. Each conversion stops at the first NUL. The
 * four bool primitives always return true and never touch the error text, and the composite and
 * string-returning forms are built on them.
 */
#include "base/text/code_pages.h"

#include "platform/legacy_text.h"
#include "platform/utf.h"

namespace ShareCode {
namespace {

// find gives npos when there is no NUL, and substr then keeps the whole text.
template <typename Char>
std::basic_string_view<Char> UpToZero(std::basic_string_view<Char> text) {
    return text.substr(0, text.find(Char{0}));
}

// Well-formed UTF-8 per RFC 3629; `sawHigh` tells whether any byte was >= 0x80.
bool WellFormedUtf8(std::string_view bytes, bool& sawHigh) {
    sawHigh = false;
    size_t i = 0;
    // Each lead byte sets the number of continuation bytes and the range of the first one, and
    // later ones must be 0x80 to 0xBF. E0 A0 80 passes, while E0 9F BF fails at its first
    // continuation. The leads C0, C1 and F5 to FF fail, as does a stray continuation byte.
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        sawHigh = true;
        size_t extra = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1;
        } else if (b0 == 0xE0) {
            extra = 2, lo = 0xA0;
        } else if (b0 >= 0xE1 && b0 <= 0xEC) {
            extra = 2;
        } else if (b0 == 0xED) {
            extra = 2, hi = 0x9F;  // no surrogates
        } else if (b0 >= 0xEE && b0 <= 0xEF) {
            extra = 2;
        } else if (b0 == 0xF0) {
            extra = 3, lo = 0x90;
        } else if (b0 >= 0xF1 && b0 <= 0xF3) {
            extra = 3;
        } else if (b0 == 0xF4) {
            extra = 3, hi = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        // Counting what remains cannot overflow, because i is below the size. A sequence cut off
        // at the end fails.
        if (bytes.size() - i - 1 < extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char low = k == 1 ? lo : 0x80;
            const unsigned char high = k == 1 ? hi : 0xBF;
            if (b < low || b > high) return false;
        }
        i += extra + 1;
    }
    return true;
}

std::wstring DecodeAnsi(std::string_view bytes) {
    bytes = UpToZero(bytes);
    bool sawHigh = false;
    // ASCII passes this test too. When GB18030 also fails, the bytes go to Utf8ToWide anyway, and
    // its handling of bad bytes decides the text.
    if (WellFormedUtf8(bytes, sawHigh)) return platform::Utf8ToWide(bytes);
    if (auto legacy = platform::Gb18030ToWide(bytes)) return *legacy;
    return platform::Utf8ToWide(bytes);
}

}  // namespace

bool Unicode2Utf8(std::wstring_view in, std::string& out, std::wstring* /*err*/) {
    out = platform::WideToUtf8(UpToZero(in));
    return true;
}

bool Utf82Unicode(std::string_view in, std::wstring& out, std::wstring* /*err*/) {
    out = platform::Utf8ToWide(UpToZero(in));
    return true;
}

bool Acsi2WideByte(std::string_view in, std::wstring& out, std::wstring* /*err*/) {
    out = DecodeAnsi(in);
    return true;
}

bool WideByte2Acsi(std::wstring_view in, std::string& out, std::wstring* /*err*/) {
    // Narrow output is UTF-8, so ToAString(x) gives the same bytes as WideToUtf8(x).
    out = platform::WideToUtf8(UpToZero(in));
    return true;
}

bool Acsi2Utf8(std::string_view in, std::string& out, std::wstring* err) {
    std::wstring wide;
    // The second step runs only when the first succeeds. As both always succeed, it always runs.
    return Acsi2WideByte(in, wide, err) && Unicode2Utf8(wide, out, err);
}

bool Utf82Acsi(std::string_view in, std::string& out, std::wstring* err) {
    std::wstring wide;
    return Utf82Unicode(in, wide, err) && WideByte2Acsi(wide, out, err);
}

std::wstring ToWString(std::string_view ansi) {
    std::wstring out;
    return Acsi2WideByte(ansi, out) ? out : std::wstring();
}

std::wstring ToWString(std::wstring_view text) {
    return std::wstring(text);
}

std::string ToAString(std::wstring_view text) {
    std::string out;
    return WideByte2Acsi(text, out) ? out : std::string();
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    return Unicode2Utf8(text, out) ? out : std::string();
}

std::string ToUtf8(std::wstring_view text) {
    return WideToUtf8(text);
}

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring out;
    return Utf82Unicode(utf8, out) ? out : std::wstring();
}

std::wstring FromUtf8(std::string_view utf8) {
    return Utf8ToWide(utf8);
}

std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    return Acsi2Utf8(ansi, out) ? out : std::string();
}

std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    return Utf82Acsi(utf8, out) ? out : std::string();
}

bool IsUtf8(std::string_view bytes) {
    bool sawHigh = false;
    // Text that is only ASCII is well formed but gives false, because sawHigh stays false: "abc"
    // gives false, and C3 A9 gives true.
    return WellFormedUtf8(bytes, sawHigh) && sawHigh;
}

std::wstring ExceptionWhat(const std::exception& e) {
    // what() is taken as narrow input, so a UTF-8 or a GB18030 message both come through.
    // ExceptionWhatUtf8 reads it as UTF-8 only.
    return ToWString(std::string_view(e.what()));
}

std::wstring ExceptionWhatUtf8(const std::exception& e) {
    return Utf8ToWide(e.what());
}

}  // namespace ShareCode
