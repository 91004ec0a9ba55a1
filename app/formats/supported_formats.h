#pragma once

// Which files the sessions accept, which of them may keep their own
// container, the add-file dialog's type filters and the encoder mode names.
// Constant data; the lookups are safe from any thread.

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct FileTypeRow {
    std::wstring_view patterns;     // "*.ext", several joined by ";"
    std::wstring_view mime;         // carried, read by nobody
    std::wstring_view description;  // shown as it stands
    bool input;                     // the video session accepts it
    bool keepFormat;                // the output may keep the source container
};

// The video session's rows, in the order the filters show them.
extern const std::array<FileTypeRow, 33> SupportedFormatTable;
// The GIF session's one row.
extern const FileTypeRow GifFormatRow;

// Every pattern of SupportedFormatTable ("*.mp4") -> the row's keep-format
// flag when `keepFormat`, else its input flag. A pattern in several rows takes
// the later row's flag.
std::map<std::wstring, bool> BuildFormatFlagMap(bool keepFormat);

// Looked up by "*." + the lower-case extension of the path's file name.
bool IsSupportedInputType(const std::wstring& path);
bool IsKeepFormatType(const std::wstring& path);

// (display name, patterns) pairs of a file dialog.
using OpenFilterList = std::vector<std::pair<std::wstring, std::wstring>>;

// The video session's filters: one pair of every supported pattern, then one
// per row from row 2 on (32 pairs). Built once.
void GetVideoOpenFilters(OpenFilterList& filters, size_t& count);
// The GIF session's single filter.
void GetGifOpenFilters(OpenFilterList& filters, size_t& count);

// The filters as the picker shows them: every name through the translator,
// and the name of all patterns listing each pattern once.
OpenFilterList TranslatedOpenFilters(const OpenFilterList& filters);

// Encoder mode (CompressParam::cmode) -> name: 0 "speed", 1 "medium", 2 "quality".
const std::map<int, std::wstring>& CompressModeNames();
