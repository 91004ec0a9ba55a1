/*
 * Parses the text of layout attributes into values, each parser returning an empty optional rather
 * than a partial result when the text does not fit. Names compare case-insensitively in ASCII only
 * (NameEquals, NameLess), while numbers go through a narrow ASCII copy into std::from_chars.
 * Lists, points, sizes, rects and the rgb()/rgba() colour forms are built on SplitList and
 * ParseInt, so all of them accept the same integer spellings, hexadecimal included.
 */
#include "kit/core/attr_parsers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

#include "kit/core/color.h"

namespace kit::attr {

namespace {

wchar_t LowerAscii(wchar_t c) {
    // Only A to Z are folded; other letters compare as they are.
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// Narrow copy of a value that must be ASCII to be a number.
std::optional<std::string> AsciiOf(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        // A NUL or any non-ASCII character makes the whole value not a number.
        if (c <= 0 || c > 0x7F) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

std::optional<BYTE> ParseComponent(std::wstring_view text) {
    const auto v = ParseInt(text);
    // A component may be written in any form ParseInt takes, hexadecimal too, but must fall in
    // 0..255.
    if (!v || *v < 0 || *v > 255) {
        return std::nullopt;
    }
    return static_cast<BYTE>(*v);
}

// "name(a,b,...)" with the given name; the items inside the brackets.
std::optional<std::vector<std::wstring>> FunctionArgs(std::wstring_view value,
                                                      std::wstring_view name) {
    // The name is matched case-sensitively, and blanks may sit between it and the opening bracket.
    // Example: for rgba(1,2,3,4) the name rgb matches, but the rest starts with a, not a bracket,
    // so it fails and rgba is tried next.
    if (value.size() < name.size() + 2 || value.substr(0, name.size()) != name) {
        return std::nullopt;
    }
    std::wstring_view rest = Trim(value.substr(name.size()));
    if (rest.size() < 2 || rest.front() != L'(' || rest.back() != L')') {
        return std::nullopt;
    }
    return SplitList(rest.substr(1, rest.size() - 2));
}

}  // namespace

bool NameEquals(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// When one name is a prefix of the other, the shorter sorts first.
bool NameLess::operator()(std::wstring_view a, std::wstring_view b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const wchar_t ca = LowerAscii(a[i]);
        const wchar_t cb = LowerAscii(b[i]);
        if (ca != cb) {
            return ca < cb;
        }
    }
    return a.size() < b.size();
}

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool ParseBool(std::wstring_view value) {
    // Only the exact spellings 0 and false are false; anything else, FALSE or no included, reads
    // as true.
    return value != L"0" && value != L"false";
}

std::optional<int> ParseInt(std::wstring_view value) {
    const auto ascii = AsciiOf(Trim(value));
    if (!ascii || ascii->empty()) {
        return std::nullopt;
    }
    const std::string& text = *ascii;
    long long parsed = 0;
    std::from_chars_result result{};
    // 0x or 0X followed by at least one more character selects hexadecimal; a bare 0x takes the
    // decimal path and fails on its trailing x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned long long u = 0;
        result = std::from_chars(text.data() + 2, text.data() + text.size(), u, 16);
        // Hexadecimal spells bit patterns: 0xFFFFFFFF is -1.
        if (result.ec != std::errc() || u > 0xFFFFFFFFull) {
            return std::nullopt;
        }
        // Example: 0x80000000 becomes INT_MIN and 0xFFFFFFFF becomes -1.
        parsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
    } else {
        // One leading plus is skipped, since from_chars takes only a minus sign.
        const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
        result = std::from_chars(begin, text.data() + text.size(), parsed, 10);
        // from_chars into long long reports its own overflow; the range check then keeps the value
        // within int.
        if (result.ec != std::errc() || parsed < INT_MIN || parsed > INT_MAX) {
            return std::nullopt;
        }
    }
    // Trailing text after the digits fails the parse, so 12px gives no value.
    if (result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return static_cast<int>(parsed);
}

std::optional<double> ParseFloat(std::wstring_view value) {
    const auto ascii = AsciiOf(Trim(value));
    if (!ascii || ascii->empty()) {
        return std::nullopt;
    }
    const char* begin = ascii->data() + ((*ascii)[0] == '+' ? 1 : 0);
    const char* end = ascii->data() + ascii->size();
    double parsed = 0;
    // Fixed format takes no exponent, so 1e3 stops at e and fails the end check.
    const auto result = std::from_chars(begin, end, parsed, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<COLORREF> ParseColor(std::wstring_view value) {
    value = Trim(value);
    if (!value.empty() && value.front() == L'#') {
        const std::wstring_view digits = value.substr(1);
        if (digits.size() != 6 && digits.size() != 8) {
            return std::nullopt;
        }
        // Alpha defaults to opaque for the six-digit form; the digit pairs go in order into red,
        // green, blue and alpha.
        BYTE parts[4] = {0, 0, 0, 0xFF};
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int hi = HexDigit(digits[i]);
            const int lo = HexDigit(digits[i + 1]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            parts[i / 2] = static_cast<BYTE>(hi * 16 + lo);
        }
        return RGBA(parts[0], parts[1], parts[2], parts[3]);
    }
    // rgb is tried before rgba; a value matching neither form gives no colour.
    for (const bool withAlpha : {false, true}) {
        const auto args = FunctionArgs(value, withAlpha ? L"rgba" : L"rgb");
        if (!args) {
            continue;
        }
        // A recognised form with the wrong count of arguments fails at once rather than trying the
        // other form.
        if (args->size() != (withAlpha ? 4u : 3u)) {
            return std::nullopt;
        }
        BYTE parts[4] = {0, 0, 0, 0xFF};
        for (size_t i = 0; i < args->size(); ++i) {
            const auto c = ParseComponent((*args)[i]);
            if (!c) {
                return std::nullopt;
            }
            parts[i] = *c;
        }
        return RGBA(parts[0], parts[1], parts[2], parts[3]);
    }
    return std::nullopt;
}

std::vector<std::wstring> SplitList(std::wstring_view value, wchar_t separator) {
    std::vector<std::wstring> items;
    // A blank value gives no items; otherwise each piece between separators is trimmed and kept
    // even when empty, so two separators in a row yield an empty item.
    if (Trim(value).empty()) {
        return items;
    }
    size_t start = 0;
    while (true) {
        const size_t end = value.find(separator, start);
        // When end is npos, substr stops at the end of the value and takes the last piece.
        items.emplace_back(Trim(value.substr(start, end - start)));
        if (end == std::wstring_view::npos) {
            break;
        }
        start = end + 1;
    }
    return items;
}

std::optional<std::vector<int>> ParseIntList(std::wstring_view value, size_t count) {
    std::vector<int> numbers;
    for (const auto& item : SplitList(value)) {
        const auto v = ParseInt(item);
        if (!v) {
            return std::nullopt;
        }
        numbers.push_back(*v);
    }
    // A count of 0 accepts any nonzero count; otherwise the count must match exactly. Empty items
    // have already failed in ParseInt.
    if (numbers.empty() || (count != 0 && numbers.size() != count)) {
        return std::nullopt;
    }
    return numbers;
}

std::optional<CPoint> ParsePoint(std::wstring_view value) {
    const auto v = ParseIntList(value, 2);
    if (!v) return std::nullopt;
    return CPoint((*v)[0], (*v)[1]);
}

std::optional<CSize> ParseSize(std::wstring_view value) {
    const auto v = ParseIntList(value, 2);
    if (!v) return std::nullopt;
    return CSize((*v)[0], (*v)[1]);
}

std::optional<CRect> ParseRect(std::wstring_view value) {
    const auto v = ParseIntList(value);
    if (!v) return std::nullopt;
    switch (v->size()) {
        case 1:
            // One value sets all four edges; two give left and right the first and top and bottom
            // the second; three, or more than four, fail.
            return CRect((*v)[0], (*v)[0], (*v)[0], (*v)[0]);
        case 2:
            return CRect((*v)[0], (*v)[1], (*v)[0], (*v)[1]);
        case 4:
            return CRect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
        default:
            return std::nullopt;
    }
}

std::optional<int> ParseEnum(std::wstring_view value, std::span<const EnumEntry> table) {
    for (const auto& entry : table) {
        // Exact, case-sensitive match; the first entry of that name wins.
        if (entry.name == value) {
            return entry.value;
        }
    }
    return std::nullopt;
}

}  // namespace kit::attr
