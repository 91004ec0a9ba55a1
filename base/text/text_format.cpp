/*
 * Implements the formatter that the header declares. Formatter reads the format text once, copies
 * literal runs, parses each conversion into a Spec, takes the next FormatArg and appends the
 * result to one UTF-8 string. Integer and floating conversions are rebuilt as a narrow printf spec
 * (CSpec) and run through snprintf under the C locale (CFormat). Characters, strings and pointers
 * are built directly and padded with spaces (Pad). FormatWide and FormatNarrow run the formatter,
 * end the result at its first zero character and, for wide output, convert the UTF-8 once at the
 * end.
 */
#include "base/text/text_format.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

#include "platform/utf.h"

namespace ShareCode {
namespace format_detail {
namespace {

// printf's number output under the "C" locale for this thread only, so a
// user locale with a decimal comma never reaches the text.
class CLocaleScope {
public:
    // The C locale is created once and kept for the process's life. If newlocale fails, the thread
    // keeps its own locale and previous_ stays null, so the destructor restores nothing.
    CLocaleScope() {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (cLocale != static_cast<locale_t>(0)) previous_ = uselocale(cLocale);
    }
    ~CLocaleScope() {
        if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(0);
};

// Two snprintf passes: the first only measures. Example: "%5.1f" of 3.14159 gives n = 5, a buffer
// of 6 and the text "  3.1".
template <typename... V>
std::string CFormat(const std::string& spec, V... values) {
    CLocaleScope scope;
    const int n = std::snprintf(nullptr, 0, spec.c_str(), values...);
    // An encoding error (negative count) and an empty output both give an empty text.
    if (n <= 0) return {};
    // The extra byte is for the terminator that snprintf always writes; the resize below drops it
    // again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), values...);
    out.resize(static_cast<size_t>(n));
    return out;
}

// One parsed conversion. A width of 0 means no width, as in printf; sizeBits is set from the size
// prefix.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
    uint8_t sizeBits = 0;  // 0: the argument's own width
};

// Rebuilds a printf spec from the parsed parts. Example: left, width 8, precision 3, length "ll"
// and verb 'x' give "%-8.3llx". The zero flag is passed on, so snprintf does the zero padding.
std::string CSpec(const Spec& s, std::string_view length, char verb) {
    std::string out = "%";
    if (s.left) out += '-';
    if (s.plus) out += '+';
    if (s.space) out += ' ';
    if (s.alt) out += '#';
    if (s.zero) out += '0';
    if (s.width != 0) out += std::to_string(s.width);
    if (s.hasPrecision) out += '.' + std::to_string(s.precision);
    out += length;
    out += verb;
    return out;
}

// Used for conversions that do not go through snprintf. `visible` is the count of shown
// characters, not bytes. The fill is always spaces, so the zero flag has no effect here. Example:
// width 5 and "ab" give "   ab".
std::string Pad(std::string text, const Spec& s, size_t visible) {
    if (visible >= s.width) return text;
    const std::string fill(s.width - visible, ' ');
    return s.left ? text + fill : fill + text;
}

bool IsInteger(const FormatArg& a) {
    return a.kind == ArgKind::Signed || a.kind == ArgKind::Unsigned || a.kind == ArgKind::Char ||
           a.kind == ArgKind::Pointer;
}

// The integer payload as 64 raw bits. Signed and char values go through two's complement, so -1
// becomes all ones; other kinds give 0.
uint64_t RawBits(const FormatArg& a) {
    switch (a.kind) {
        case ArgKind::Signed:
        case ArgKind::Char:
            return static_cast<uint64_t>(a.i);
        case ArgKind::Unsigned:
            return a.u;
        case ArgKind::Pointer:
            return reinterpret_cast<uintptr_t>(a.p);
        default:
            return 0;
    }
}

// The width used when no size prefix is given.
uint8_t ArgBits(const FormatArg& a) {
    if (a.kind == ArgKind::Pointer) return 64;
    if (a.kind == ArgKind::Char) return 32;  // promoted to int, as printf does
    return a.bits;
}

// Keeps the low `bits` bits. Example: 0x1234 with 8 bits gives 0x34.
uint64_t Truncate(uint64_t v, uint8_t bits) {
    return bits >= 64 ? v : v & ((uint64_t{1} << bits) - 1);
}

// Sign-extends the low `bits` bits through an xor and a subtract. Example: 0xFF with 8 bits
// becomes 0x7F after the xor, and 0x7F - 0x80 gives -1.
int64_t SignExtend(uint64_t v, uint8_t bits) {
    if (bits >= 64) return static_cast<int64_t>(v);
    const uint64_t sign = uint64_t{1} << (bits - 1);
    return static_cast<int64_t>((Truncate(v, bits) ^ sign) - sign);
}

const char* KindName(const FormatArg& a) {
    switch (a.kind) {
        case ArgKind::Signed:
            return "int";
        case ArgKind::Unsigned:
            return "uint";
        case ArgKind::Float:
            return "float";
        case ArgKind::Char:
            return "char";
        case ArgKind::Narrow:
        case ArgKind::Wide:
            return "string";
        case ArgKind::Pointer:
            return "pointer";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

// Output characters are held as UTF-8 while formatting and converted once.
std::string StringUtf8(const FormatArg& a) {
    // A narrow string is taken byte for byte without conversion. Both kinds stop at an embedded
    // zero.
    if (a.null) return "(null)";
    if (a.kind == ArgKind::Narrow) return std::string(a.narrow.substr(0, a.narrow.find('\0')));
    return platform::WideToUtf8(a.wide.substr(0, a.wide.find(L'\0')));
}

std::string CharUtf8(const FormatArg& a) {
    // A char argument is returned as its raw byte. Integers given to %c use their low 32 bits as
    // the character.
    if (a.kind == ArgKind::Char && a.bits == 8) return std::string(1, static_cast<char>(a.c));
    const char32_t c = a.kind == ArgKind::Char ? a.c : static_cast<char32_t>(RawBits(a));
    // A zero character is kept as one zero byte, and CutAtZero later ends the whole result there.
    if (c == 0) return std::string(1, '\0');
    const wchar_t w = static_cast<wchar_t>(c);
    return platform::WideToUtf8(std::wstring_view(&w, 1));
}

// Zero-filled to 16 upper-case hex digits; 0x1A gives "000000000000001A".
std::string PointerText(uint64_t v) {
    return CFormat("%016llX", static_cast<unsigned long long>(v));
}

// The argument in its default form, with no flags, width or precision; used by the mismatch and
// EXTRA markers.
std::string NaturalValue(const FormatArg& a) {
    switch (a.kind) {
        case ArgKind::Signed:
            return std::to_string(a.i);
        case ArgKind::Unsigned:
            return std::to_string(a.u);
        case ArgKind::Float:
            return CFormat("%g", a.d);
        case ArgKind::Char:
            return CharUtf8(a);
        case ArgKind::Narrow:
        case ArgKind::Wide:
            return StringUtf8(a);
        case ArgKind::Pointer:
            return PointerText(RawBits(a));
    }
    return {};
}

std::string Mismatch(char verb, const FormatArg& a) {
    return std::string("%!") + verb + "(" + KindName(a) + "=" + NaturalValue(a) + ")";
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is the number of code
// points; "é" (two bytes) counts as 1.
size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (char ch : s) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Cuts a UTF-8 text to at most `limit` characters (wide output) or bytes
// (narrow output, as printf counts) without splitting a character.
std::string CutText(std::string s, size_t limit, bool countBytes) {
    if (countBytes) {
        if (s.size() <= limit) return s;
        // If the cut falls on a continuation byte, it steps back to that character's lead byte, so
        // the partial character is dropped entirely. Example: "aé" (61 C3 A9) with limit 2 stops
        // at A9, steps back to index 1 and gives "a".
        size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
        s.resize(end);
        return s;
    }
    // Counts lead bytes and cuts just before lead byte number limit + 1. A limit of 0 gives an
    // empty text.
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == limit) {
                s.resize(i);
                return s;
            }
            ++chars;
        }
    }
    return s;
}

// pos_ indexes format_, next_ is the next unused argument, and out_ collects the result as UTF-8.
// The format is cut at its first zero character on construction.
template <typename Char>
class Formatter {
public:
    Formatter(std::basic_string_view<Char> format, std::span<const FormatArg> args)
        : format_(format.substr(0, format.find(Char{0}))), args_(args) {}

    // Each pass copies the text up to the next '%' and, if a '%' was found, parses one conversion
    // after it. Conversion advances pos_ itself.
    std::string Run() {
        while (pos_ < format_.size()) {
            const size_t percent = std::min(format_.find(Char{'%'}, pos_), format_.size());
            AppendLiteral(format_.substr(pos_, percent - pos_));
            pos_ = percent;
            if (pos_ < format_.size()) {
                ++pos_;
                Conversion();
            }
        }
        // Arguments that no conversion used are listed as kind=value, separated by ", ".
        if (next_ < args_.size()) {
            out_ += "%!(EXTRA ";
            for (size_t i = next_; i < args_.size(); ++i) {
                if (i != next_) out_ += ", ";
                out_ += KindName(args_[i]);
                out_ += '=';
                out_ += NaturalValue(args_[i]);
            }
            out_ += ')';
        }
        return out_;
    }

private:
    // A narrow format is taken as UTF-8 bytes as they are; a wide one is converted.
    void AppendLiteral(std::basic_string_view<Char> text) {
        if constexpr (sizeof(Char) == 1) {
            out_ += text;
        } else {
            out_ += platform::WideToUtf8(text);
        }
    }

    bool AtEnd() const { return pos_ >= format_.size(); }
    // Any non-ASCII code unit maps to '\x7f'. It then matches no flag, digit or verb and ends in
    // BADVERB, which shows the raw character.
    char Peek() const {
        const auto c = static_cast<uint32_t>(format_[pos_]);
        return c < 0x80 ? static_cast<char>(c) : '\x7f';
    }
    // Compares code units with ASCII text and advances only on a full match. A failed match leaves
    // pos_ unchanged, so the prefix alternatives below can be tried one after another.
    bool Accept(std::string_view text) {
        if (format_.size() - pos_ < text.size()) return false;
        for (size_t i = 0; i < text.size(); ++i) {
            if (static_cast<uint32_t>(format_[pos_ + i]) != static_cast<unsigned char>(text[i])) {
                return false;
            }
        }
        pos_ += text.size();
        return true;
    }

    // Saturates at the largest size_t instead of wrapping. That value is above kMaxFormatWidth, so
    // an overlong number gives BADWIDTH.
    size_t Number() {
        size_t n = 0;
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
            const size_t digit = static_cast<size_t>(Peek() - '0');
            n = n > (std::numeric_limits<size_t>::max() - digit) / 10
                    ? std::numeric_limits<size_t>::max()
                    : n * 10 + digit;
            ++pos_;
        }
        return n;
    }

    // When the arguments run out it returns null and does not advance.
    const FormatArg* NextArg() { return next_ < args_.size() ? &args_[next_++] : nullptr; }

    // A "*" width or precision; false when the argument is missing or no integer.
    bool StarValue(int64_t& value, bool& missing) {
        // The argument is used up even when it is not an integer; `missing` is set only when none
        // was left.
        const FormatArg* a = NextArg();
        missing = a == nullptr;
        if (a == nullptr || !IsInteger(*a) || a->kind == ArgKind::Pointer) return false;
        // An unsigned value is clamped to INT64_MAX before the conversion to signed. Char values
        // pass through their promoted value.
        value = a->kind == ArgKind::Unsigned
                    ? static_cast<int64_t>(std::min<uint64_t>(a->u, INT64_MAX))
                    : a->i;
        return true;
    }

    void Conversion() {
        if (AtEnd()) {
            out_ += "%!(NOVERB)";
            return;
        }
        // A plain "%%" is taken here, before any flags are parsed.
        if (Accept("%")) {
            out_ += '%';
            return;
        }
        Spec s;
        // Flags may repeat and come in any order. The default case stops the loop without
        // advancing pos_.
        for (bool more = true; more && !AtEnd();) {
            switch (Peek()) {
                case '-':
                    s.left = true;
                    break;
                case '+':
                    s.plus = true;
                    break;
                case ' ':
                    s.space = true;
                    break;
                case '#':
                    s.alt = true;
                    break;
                case '0':
                    s.zero = true;
                    break;
                default:
                    more = false;
                    continue;
            }
            ++pos_;
        }
        bool bad = false;
        bool missing = false;
        if (Accept("*")) {
            int64_t w = 0;
            if (!StarValue(w, missing)) {
                bad = true;
            } else if (w < 0) {
                s.left = true;
                s.width = static_cast<size_t>(-(w + 1)) + 1;
            } else {
                s.width = static_cast<size_t>(w);
            }
        } else {
            s.width = Number();
        }
        // A "." with no digits after it gives precision 0, as in printf.
        if (Accept(".")) {
            s.hasPrecision = true;
            if (Accept("*")) {
                int64_t p = 0;
                bool m = false;
                if (!StarValue(p, m)) {
                    bad = true;
                    missing = missing || m;
                } else if (p < 0) {
                    s.hasPrecision = false;  // a negative precision counts as none
                } else {
                    s.precision = static_cast<size_t>(p);
                }
            } else {
                s.precision = Number();
            }
        }
        // Longer prefixes are tried before their own prefixes ("I64" and "I32" before "I", "hh"
        // before "h", "ll" before "l"), or the longer ones could never match.
        if (Accept("I64") || Accept("ll") || Accept("j") || Accept("z") || Accept("t") ||
            Accept("q")) {
            s.sizeBits = 64;
        } else if (Accept("I32")) {
            s.sizeBits = 32;
        } else if (Accept("I")) {
            s.sizeBits = 64;
        } else if (Accept("hh")) {
            s.sizeBits = 8;
        } else if (Accept("h")) {
            s.sizeBits = 16;
        } else if (Accept("l") || Accept("L") || Accept("w")) {
            s.sizeBits = 0;
        }
        if (AtEnd()) {
            out_ += "%!(NOVERB)";
            return;
        }
        // The raw code unit is kept so that BADVERB can show a non-ASCII verb as it was written.
        const Char rawVerb = format_[pos_];
        const char verb = Peek();
        ++pos_;
        switch (verb) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'c':
            case 'C':
            case 's':
            case 'S':
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
            case 'p':
                break;
            // A '%' after flags, width or precision, e.g. "%5%", gives a single '%'. It ignores
            // the width and uses no argument.
            case '%':
                out_ += '%';
                return;
            // No argument is used for %n.
            case 'n':
                out_ += "%!n(UNSUPPORTED)";
                return;
            // An unknown verb uses no argument, so the following conversions still get theirs in
            // order.
            default:
                out_ += "%!";
                AppendLiteral(std::basic_string_view<Char>(&rawVerb, 1));
                out_ += "(BADVERB)";
                return;
        }
        // Widths and precisions above the limit give a marker instead of a huge text; a width of
        // 1000000 becomes BADWIDTH.
        if (s.width > kMaxFormatWidth || (s.hasPrecision && s.precision > kMaxFormatWidth)) {
            bad = true;
        }
        const FormatArg* a = NextArg();
        // MISSING takes precedence over BADWIDTH. A "*" whose argument ran out also counts as
        // missing.
        if (a == nullptr || missing) {
            out_ += std::string("%!") + verb + "(MISSING)";
            return;
        }
        if (bad) {
            out_ += std::string("%!") + verb + "(BADWIDTH)";
            return;
        }
        out_ += Convert(verb, s, *a);
    }

    std::string Convert(char verb, const Spec& s, const FormatArg& a) {
        switch (verb) {
            case 'd':
            case 'i': {
                if (!IsInteger(a)) return Mismatch(verb, a);
                // A size prefix overrides the argument's own width. Example: "%hd" of 70000 keeps
                // the low 16 bits 0x1170 and gives 4464; "%hhd" of 255 gives -1.
                const uint8_t bits = s.sizeBits != 0 ? s.sizeBits : ArgBits(a);
                return CFormat(CSpec(s, "ll", 'd'),
                               static_cast<long long>(SignExtend(RawBits(a), bits)));
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                if (!IsInteger(a)) return Mismatch(verb, a);
                // Example: "%x" of int -1 cuts the all-ones bits to 32 and gives "ffffffff", as
                // printf would.
                const uint8_t bits = s.sizeBits != 0 ? s.sizeBits : ArgBits(a);
                return CFormat(CSpec(s, "ll", verb),
                               static_cast<unsigned long long>(Truncate(RawBits(a), bits)));
            }
            case 'c':
            case 'C': {
                if (!IsInteger(a) || a.kind == ArgKind::Pointer) return Mismatch(verb, a);
                // The precision is ignored; only the width pads.
                return Pad(CharUtf8(a), s, 1);
            }
            case 's':
            case 'S': {
                if (a.kind != ArgKind::Narrow && a.kind != ArgKind::Wide) return Mismatch(verb, a);
                std::string text = StringUtf8(a);
                // The precision counts bytes for a narrow format and characters for a wide one.
                // The padding counts the same way.
                if (s.hasPrecision) text = CutText(std::move(text), s.precision, sizeof(Char) == 1);
                return Pad(text, s, sizeof(Char) == 1 ? text.size() : Utf8Length(text));
            }
            case 'p': {
                // Any integer is accepted as well as a pointer. Only the width applies.
                if (!IsInteger(a)) return Mismatch(verb, a);
                const std::string text = PointerText(RawBits(a));
                return Pad(text, s, text.size());
            }
            // Integer arguments are converted to double. No length prefix is used because the
            // value is always passed as a double, so "L" has no effect.
            default: {  // floating conversions
                double v = 0;
                if (a.kind == ArgKind::Float) {
                    v = a.d;
                } else if (a.kind == ArgKind::Signed) {
                    v = static_cast<double>(a.i);
                } else if (a.kind == ArgKind::Unsigned) {
                    v = static_cast<double>(a.u);
                } else {
                    return Mismatch(verb, a);
                }
                return CFormat(CSpec(s, "", verb), v);
            }
        }
    }

    std::basic_string_view<Char> format_;
    std::span<const FormatArg> args_;
    size_t pos_ = 0;
    size_t next_ = 0;
    std::string out_;
};

// Ends the result at its first zero character, as the header states for "%c" of 0.
std::string CutAtZero(std::string text) {
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

}  // namespace

std::wstring FormatWide(std::wstring_view format, std::span<const FormatArg> args) {
    return platform::Utf8ToWide(CutAtZero(Formatter<wchar_t>(format, args).Run()));
}

std::string FormatNarrow(std::string_view format, std::span<const FormatArg> args) {
    return CutAtZero(Formatter<char>(format, args).Run());
}

}  // namespace format_detail

std::string ToUtf8String(const std::wstring& text) {
    return platform::WideToUtf8(std::wstring_view(text).substr(0, text.find(L'\0')));
}

std::wstring IntToWString(int value) {
    char digits[16];
    // to_chars writes ASCII without a terminator, so each byte widens to one wide character.
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    return std::wstring(digits, result.ptr);
}

}  // namespace ShareCode
