#pragma once

// The engine's small text and byte helpers. Conversions between UTF-8, wide
// text and the legacy code page are platform's (platform/utf.h,
// platform/legacy_text.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The pieces before each occurrence of delimiter, then the rest (possibly
// empty). An empty delimiter gives no pieces.
std::vector<std::wstring> SplitText(std::wstring_view text, std::wstring_view delimiter);

std::wstring IntToWide(int value);

// "0", "1", "2", ... unique across all threads of the process.
std::wstring NextUniqueText();

// A one-character C string: the character followed by three zero bytes.
std::unique_ptr<char[]> CharToText(int character);

// Position of the last occurrence of c, -1 when absent.
int64_t FindLastChar(std::string_view text, char c);
int64_t FindLastCharN(const char* buffer, size_t length, char c);

// Four bytes as a number: machine order with mode -1, big-endian otherwise.
// 0 for a null pointer.
uint32_t ReadUInt32(const uint8_t* bytes, int mode);
