#pragma once

// The engine's own text helpers. Engine texts are UTF-8; wide text (wchar_t,
// UTF-32) is made only for the progress listener. The legacy code page is
// GB18030 (a superset of GBK), used for tag bytes that are not UTF-8 and for
// tags written to containers that do not take UTF-8. Conversions never fail:
// undecodable input becomes U+FFFD, and no result carries a terminating zero.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

std::wstring MCUtf8ToWide(std::string_view utf8);
std::string MCWideToUtf8(std::wstring_view text);
// A file path as wide text without loss: each byte that is not part of valid
// UTF-8 becomes U+DC80..U+DCFF, the way the program's own conversions carry
// such names, so the path names the same file when converted back.
std::wstring MCPathToWide(std::string_view path);

// Legacy code page ("OEM"). Characters it cannot hold become '?'.
std::wstring OemToWide(std::string_view oem);
std::string WideToOem(std::wstring_view text);
std::string Utf8ToOem(std::string_view utf8);
std::string OemToUtf8(std::string_view oem);

// False exactly when the text is valid UTF-8 holding at least one byte of
// 0x80 or above; true for pure ASCII and for text that is not valid UTF-8.
bool IsPlainOrInvalidUtf8(std::string_view text);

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
