#pragma once

// Reading whole text files as wide text, and creating a file from bytes.

#include <cstddef>
#include <string>

namespace ShareCode {

// The file's bytes as UTF-16LE text. A leading U+FEFF stays as the first
// character; the text ends at its first zero character; a last odd byte counts
// as a character of its own.
bool ReadFileText(const std::wstring& path, std::wstring& text);

// A legacy Chinese text file (code page 936 / GBK, read as GB18030) as wide
// text; undecodable bytes become U+FFFD. Line ends stay as they are.
bool ReadTextFile(const std::wstring& path, std::wstring& text);

// The same text as UTF-16 units copied, without a terminator, into the
// caller's buffer of `capacity` bytes; false when the file is not smaller than
// the buffer or the text does not fit.
bool ReadTextToBuffer(const std::wstring& path, char16_t* destination, size_t capacity);

// Creates or replaces the file with exactly these bytes.
bool WriteFileBytes(const std::wstring& path, const void* bytes, size_t count);

}  // namespace ShareCode
