#pragma once

// Conversions between the program's wide text (std::wstring, UTF-32 on Linux)
// and the byte encodings it meets outside: UTF-8 and UTF-16. Invalid input
// never fails: bad sequences and lone surrogates become U+FFFD.

#include <string>
#include <string_view>

namespace platform {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

std::wstring Utf16ToWide(std::u16string_view text);
std::u16string WideToUtf16(std::wstring_view text);

// Length of the text in UTF-16 code units (limits given in UTF-16 units).
size_t Utf16Length(std::wstring_view text);

}  // namespace platform
