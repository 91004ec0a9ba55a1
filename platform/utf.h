#pragma once

// Conversions between the program's wide text (std::wstring, UTF-32 on Linux)
// and the byte encodings it meets outside: UTF-8 and UTF-16. Invalid input
// never fails. File names are bytes, so UTF-8 conversion is lossless: each
// byte that is not part of valid UTF-8 becomes U+DC80..U+DCFF and turns back
// into that byte, so every name round-trips. Other lone surrogates, and the
// escaped bytes in UTF-16, become U+FFFD.

#include <string>
#include <string_view>

namespace platform {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

// True when the text carries bytes that were not UTF-8.
bool HasEscapedBytes(std::wstring_view text);

// The text to show a person: escaped bytes become U+FFFD.
std::wstring ForDisplay(std::wstring_view text);

std::wstring Utf16ToWide(std::u16string_view text);
std::u16string WideToUtf16(std::wstring_view text);

// Length of the text in UTF-16 code units (limits given in UTF-16 units).
size_t Utf16Length(std::wstring_view text);

}  // namespace platform
