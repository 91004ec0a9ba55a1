#pragma once

// printf-style formatting that is type-safe: the format texts keep their
// Windows meanings (they come from code and from language packs), but every
// argument carries its type, so "%s" takes wide or narrow strings alike and a
// bad format text cannot read memory it was not given.
//
//   %d %i        signed integer        %u %o %x %X   unsigned integer
//   %c %C        character             %s %S         string (wide or narrow)
//   %f %F %e %E %g %G %a %A  floating  %p            pointer, 16 upper-case digits
//   %%           a percent sign
// Flags "-+ #0", widths and precisions (also "*") work as in printf. Size
// prefixes h, hh, l, ll, L, I, I32, I64, j, z, t, w are accepted; h, hh and
// I32 cut the value to that width, the others leave the argument's own width.
// Numbers never depend on the locale.
//
// Faults in the format text show as markers in the result instead of undefined
// behaviour:
//   "%!d(MISSING)"        no argument left for the conversion
//   "%!(EXTRA int=5)"     arguments left over after the format
//   "%!d(string=abc)"     an argument of a kind the conversion cannot take
//   "%!y(BADVERB)"        an unknown conversion; "%!(NOVERB)" a "%" at the end
//   "%!d(BADWIDTH)"       a width or precision above kMaxFormatWidth
//   "%!n(UNSUPPORTED)"    "%n" writes nothing anywhere
// The result ends at its first zero character, as a C text would ("%c" of 0).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace ShareCode {

inline constexpr size_t kMaxFormatWidth = 4096;

namespace format_detail {

enum class ArgKind : uint8_t { Signed, Unsigned, Float, Char, Narrow, Wide, Pointer };

struct FormatArg {
    ArgKind kind = ArgKind::Signed;
    uint8_t bits = 0;  // width of an integer or character argument
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    char32_t c = 0;  // Char: the character (a byte for char)
    const void* p = nullptr;
    std::string_view narrow;
    std::wstring_view wide;
    bool null = false;  // a null string pointer
};

template <typename T>
inline constexpr bool kAlwaysFalse = false;

// A C string that may be null.
inline FormatArg NarrowPointerArg(const char* text) {
    FormatArg a;
    a.kind = ArgKind::Narrow;
    a.null = text == nullptr;
    if (text != nullptr) a.narrow = text;
    return a;
}

inline FormatArg WidePointerArg(const wchar_t* text) {
    FormatArg a;
    a.kind = ArgKind::Wide;
    a.null = text == nullptr;
    if (text != nullptr) a.wide = text;
    return a;
}

template <typename T>
FormatArg MakeArg(const T& value) {
    using D = std::decay_t<T>;
    FormatArg a;
    if constexpr (std::is_same_v<D, bool>) {
        a.kind = ArgKind::Signed;
        a.bits = 32;
        a.i = value ? 1 : 0;
    } else if constexpr (std::is_same_v<D, char>) {
        a.kind = ArgKind::Char;
        a.bits = 8;
        a.i = value;  // printf promotes a char to int
        a.c = static_cast<unsigned char>(value);
    } else if constexpr (std::is_same_v<D, wchar_t> || std::is_same_v<D, char16_t> ||
                         std::is_same_v<D, char32_t> || std::is_same_v<D, char8_t>) {
        a.kind = ArgKind::Char;
        a.bits = 32;
        a.i = static_cast<int64_t>(value);
        a.c = static_cast<char32_t>(value);
    } else if constexpr (std::is_enum_v<D>) {
        return MakeArg(static_cast<std::underlying_type_t<D>>(value));
    } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
        a.kind = ArgKind::Signed;
        a.bits = static_cast<uint8_t>(sizeof(D) * 8);
        a.i = value;
    } else if constexpr (std::is_integral_v<D>) {
        a.kind = ArgKind::Unsigned;
        a.bits = static_cast<uint8_t>(sizeof(D) * 8);
        a.u = value;
    } else if constexpr (std::is_floating_point_v<D>) {
        a.kind = ArgKind::Float;
        a.d = static_cast<double>(value);
    } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
        a.kind = ArgKind::Pointer;  // before the string checks: it would convert to one
    } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
        return NarrowPointerArg(value);
    } else if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*>) {
        return WidePointerArg(value);
    } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
        a.kind = ArgKind::Narrow;
        a.narrow = value;
    } else if constexpr (std::is_convertible_v<const D&, std::wstring_view>) {
        a.kind = ArgKind::Wide;
        a.wide = value;
    } else if constexpr (std::is_pointer_v<D>) {
        a.kind = ArgKind::Pointer;
        a.p = static_cast<const void*>(value);
    } else {
        static_assert(kAlwaysFalse<D>, "StringFormat: argument type cannot be formatted");
    }
    return a;
}

std::wstring FormatWide(std::wstring_view format, std::span<const FormatArg> args);
std::string FormatNarrow(std::string_view format, std::span<const FormatArg> args);

}  // namespace format_detail

// Formats a wide printf-style text; no length limit.
template <typename... Args>
std::wstring StringFormat(std::wstring_view format, const Args&... args) {
    const std::array<format_detail::FormatArg, sizeof...(Args)> list{
        format_detail::MakeArg(args)...};
    return format_detail::FormatWide(format, list);
}

// A null format gives an empty text.
template <typename... Args>
std::wstring StringFormat(const wchar_t* format, const Args&... args) {
    if (format == nullptr) return {};
    return StringFormat(std::wstring_view(format), args...);
}

// The same on a narrow (UTF-8) format text; wide string arguments become UTF-8.
template <typename... Args>
std::string StringFormatA(std::string_view format, const Args&... args) {
    const std::array<format_detail::FormatArg, sizeof...(Args)> list{
        format_detail::MakeArg(args)...};
    return format_detail::FormatNarrow(format, list);
}

template <typename... Args>
std::string StringFormatA(const char* format, const Args&... args) {
    if (format == nullptr) return {};
    return StringFormatA(std::string_view(format), args...);
}

// UTF-8 of the text up to its first zero character.
std::string ToUtf8String(const std::wstring& text);

// Decimal text of the number: optional minus sign and digits, no grouping.
std::wstring IntToWString(int value);

}  // namespace ShareCode
