#pragma once

// Pieces of "/"-separated paths, taken from the last component only. None of
// them touches the disk but GetFileSize64.

#include <cstdint>
#include <string>

// The path up to and including its last "/"; "" for a bare name.
std::wstring GetDirOfPath(const std::wstring& path);
// The file name without its extension; "" when the path ends with "/".
std::wstring GetFileTitle(const std::wstring& path);
// The text after the last "/"; the whole path for a bare name.
std::wstring GetPathFileName(const std::wstring& path);
// The file name's extension without the dot ("" for none). A dot in a folder
// name or at the start of the name (".profile") starts no extension.
std::wstring GetFileExt(const std::wstring& path);
// folder + "/" (unless the folder is empty or ends with one) + name.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// The size of the file; 0 for a folder or when nothing is found.
uint64_t GetFileSize64(const std::wstring& path);
