#pragma once

// Path pieces for the engine's UTF-8 paths. '/' is the only separator; a
// backslash is an ordinary file-name character.

#include <cstdint>
#include <string>
#include <string_view>

// The text before the last '/'; the whole text when there is none.
std::string PathDir(std::string_view path);
std::wstring PathDirW(std::wstring_view path);

// From the last '/' (included; from the start when there is none) up to the
// last dot; up to the end when there is no dot after that '/'.
std::string PathName(std::string_view path);
std::wstring PathNameW(std::wstring_view path);

// The text after the last dot; empty when there is no dot after the last '/'.
std::string PathExt(std::string_view path);
std::wstring PathExtW(std::wstring_view path);

// Size in bytes of the file at the UTF-8 path, opened as it stands; 0 when it
// cannot be opened for reading or is neither a file nor a block device.
int64_t FileSize(const std::string& path);

// True when both name one file: equal texts, or paths the file system
// resolves to the same file. A path that cannot be resolved counts as
// another file.
bool SameFile(const std::string& a, const std::string& b);
