/*
 * Turns the constant tables of supported types into lookups and file-dialog filters.
 * BuildFormatFlagMap splits each row's patterns into a pattern-to-flag map, which the two type
 * tests build once and search by a path's folded extension. The video filters put one pair of
 * every pattern first, then one pair per row from row 2. TranslatedOpenFilters recognises that
 * first pair by its name's prefix and rebuilds its shown name with each pattern once, leaving the
 * patterns themselves as they are. Every built list is a function-local static, made on first use
 * and only read afterwards.
 */
#include "app/formats/supported_formats.h"

#include <set>

#include "app/lang/tr.h"
#include "app/output/path_pieces.h"
#include "base/files/ini_text.h"
#include "base/text/string_helpers.h"

const std::array<FileTypeRow, 33> SupportedFormatTable = {{
    {L"*.qsv", L"none", L"爱奇艺视频文件 (*.qsv)", true, false},
    {L"*.kux;*.ykv", L"none", L"优酷非会员视频文件 (*.kux,*.ykv)", true, false},
    {L"*.qlv", L"none", L"腾讯视频 (*.qlv)", true, false},
    {L"*.ifox", L"none", L"搜狐视频 (*.ifox)", true, false},
    {L"*.mtv", L"none", L"芒果tv (*.mtv)", true, false},
    {L"*.webm", L"video/webm", L"Open Web Media Project - Video File (*.webm)", true, false},
    {L"*.f4v", L"video/x-f4v", L"Flash Video File (*.f4v)", true, true},
    {L"*.ogv", L"video/ogg", L"Ogg Video File (*.ogv)", true, false},
    {L"*.avi", L"video/x-msvideo", L"Audio Video Interleaved File (*.avi)", true, true},
    {L"*.flv", L"video/x-flv", L"Flash Video File (*.flv)", true, true},
    {L"*.mkv", L"video/x-matroska", L"MKV file format File (*.mkv)", true, true},
    {L"*.mov", L"video/quicktime", L"QuickTime File (*.mov)", true, true},
    {L"*.mp4", L"video/mp4", L"MPEG-4 File (*.mp4)", true, true},
    {L"*.3gp;*.3gpp", L"video/3gp", L"3GPP file format(*.3gp,*.3gpp)", true, true},
    {L"*.mpg;*.mpeg;*.ps", L"video/mpeg", L"MPEG program stream File(*.mpg,*.mpeg,*.ps)", true,
     true},
    {L"*.rmvb", L"application/vnd.rn-realmedia", L"RealMedia VBR File (*.rmvb)", true, false},
    {L"*.swf", L"application/x-shockwave-flash", L"Shock wave flash (*.swf)", true, false},
    {L"*.vob", L"video/x-ms-vob", L"Video Object File (*.vob)", true, true},
    {L"*.wmv", L"video/x-ms-wmv", L"Windows Media File (*.wmv)", true, true},
    {L"*.wtv", L"video/wtv", L"Windows Recorded TV Show File (*.wtv)", true, true},
    {L"*.rm", L"application/vnd.rn-realmedia", L"RealMedia File (*.rm)", true, false},
    {L"*.asf", L"video/x-ms-asf", L"Microsoft Advanced Systems Format (ASF) File (*.asf)", true,
     true},
    {L"*.m4v", L"video/x-m4v", L"M4v File (*.m4v)", true, true},
    {L"*.m2v", L"video/mpeg", L"raw MPEG-2 video File (*.m2v)", true, false},
    {L"*.m2ts;*.m2t;*.mts;*.ts", L"video/wtv",
     L"MPEG-2 Transport Stream File(*.ts,*.mts,*.m2t,*.m2ts)", true, true},
    {L"*.dv", L"video/x-dv", L"Digital Video Format File (*.dv)", true, false},
    {L"*.mxf", L"application/mxf", L"Material eXchange Format (*.mxf)", true, true},
    {L"*.m4v;*.m4b", L"video/mp4", L"iPod H.264 MP4 (MPEG-4 Part 14) File (*.m4v,*.m4b)", true,
     true},
    {L"*.m4s", L"video/mp4", L"MPEG-4 File Segment (*.mp4)", true, false},
    {L"*.h264;*.h265", L"video/h26x", L"H.26x File(*.h264,*.h265)", true, false},
    {L"*.dav", L"unkown", L"Dahua video Stream File(*.dav)", true, false},
    {L"*.mod;*.dat;*.vdat", L"none", L"Unkown File(*.mod,*dat,*.vdat)", true, false},
    {L"*.amv", L"none", L"AMV FILE(*.amv)", true, true},
}};

const FileTypeRow GifFormatRow = {L"*.gif", L"image/gif", L"Graphics Interchange Format (*.gif)",
                                  true, false};

namespace {

// This text serves twice: BuildVideoFilters starts the all-patterns name with it, and
// TranslatedOpenFilters recognises that pair by it. A row description beginning with the same text
// would be taken for that pair.
constexpr wchar_t kAllFormatsName[] = L"All Supported Formats File (";
// The same name without its patterns, as the translator knows it.
constexpr wchar_t kAllFormatsTitle[] = L"All Supported Formats File";

// Splits the patterns at each ";", so "*.m2ts;*.m2t;*.mts;*.ts" gives four patterns.
std::vector<std::wstring> SplitPatterns(std::wstring_view patterns) {
    std::vector<std::wstring> list;
    ShareCode::SplitBySeparator(std::wstring(patterns), L";", list, false);
    return list;
}

bool LookUp(const std::map<std::wstring, bool>& flags, const std::wstring& path) {
    // The key is built like the map's keys, "*." plus the folded extension, so "Clip.MP4" finds
    // "*.mp4". An extension missing from the map gives false, the same as a row whose flag is
    // false.
    const auto found = flags.find(L"*." + ShareCode::FoldCase(GetFileExt(path)));
    return found != flags.end() && found->second;
}

// Every pattern of the table in the filters' order: rows 2 to 7 first, then
// the platform rows 0 and 1, which have no pair of their own, then the rest.
std::wstring AllVideoPatterns() {
    std::wstring all;
    auto append = [&all](size_t row) {
        if (!all.empty()) all += L";";
        all += SupportedFormatTable[row].patterns;
    };
    // Rows 2 to 7 come first, then rows 0 and 1, then 8 to the end, each joined with ";". "*.m4v"
    // sits in rows 22 and 27, so it appears twice in the result.
    for (size_t row = 2; row < 8; ++row) append(row);
    for (size_t row = 0; row < 2; ++row) append(row);
    for (size_t row = 8; row < SupportedFormatTable.size(); ++row) append(row);
    return all;
}

OpenFilterList BuildVideoFilters() {
    const std::wstring all = AllVideoPatterns();
    OpenFilterList filters;
    // The all-patterns pair comes first, and its name carries the whole list in brackets. The loop
    // then adds one pair for each of rows 2 to 32, 31 pairs, making 32 in all. Rows 0 and 1 reach
    // the dialog only through the first pair.
    filters.emplace_back(kAllFormatsName + all + L")", all);
    for (size_t row = 2; row < SupportedFormatTable.size(); ++row) {
        filters.emplace_back(std::wstring(SupportedFormatTable[row].description),
                             std::wstring(SupportedFormatTable[row].patterns));
    }
    return filters;
}

}  // namespace

std::map<std::wstring, bool> BuildFormatFlagMap(bool keepFormat) {
    std::map<std::wstring, bool> flags;
    for (const FileTypeRow& row : SupportedFormatTable) {
        for (const std::wstring& pattern : SplitPatterns(row.patterns)) {
            // Assignment rather than insert, so a pattern repeated in a later row takes that row's
            // flag. For "*.m4v" both rows carry true for both flags.
            flags[pattern] = keepFormat ? row.keepFormat : row.input;
        }
    }
    return flags;
}

bool IsSupportedInputType(const std::wstring& path) {
    // This function-local static is built once, on the first call. The language makes that
    // initialisation thread-safe, and the map is only read afterwards.
    static const std::map<std::wstring, bool> inputFlags = BuildFormatFlagMap(false);
    return LookUp(inputFlags, path);
}

bool IsKeepFormatType(const std::wstring& path) {
    static const std::map<std::wstring, bool> keepFlags = BuildFormatFlagMap(true);
    return LookUp(keepFlags, path);
}

void GetVideoOpenFilters(OpenFilterList& filters, size_t& count) {
    static const OpenFilterList videoFilters = BuildVideoFilters();
    // The caller gets its own copy of the cached list, and `count` gets its size, 32.
    filters = videoFilters;
    count = videoFilters.size();
}

void GetGifOpenFilters(OpenFilterList& filters, size_t& count) {
    // A single row needs no pair of all patterns.
    static const OpenFilterList gifFilters = {
        {std::wstring(GifFormatRow.description), std::wstring(GifFormatRow.patterns)}};
    filters = gifFilters;
    count = gifFilters.size();
}

OpenFilterList TranslatedOpenFilters(const OpenFilterList& filters) {
    OpenFilterList out;
    out.reserve(filters.size());
    for (const auto& [name, patterns] : filters) {
        // Any other name goes through the translator, and its patterns are passed on as they are.
        if (!name.starts_with(kAllFormatsName)) {
            out.emplace_back(Tr(name), patterns);
            continue;
        }
        // Repeats are dropped only from the shown list, keeping first-seen order. The pair's
        // patterns go out unchanged, repeats included, so matching in the dialog stays the same.
        std::wstring unique;
        std::set<std::wstring> seen;
        for (const std::wstring& pattern : SplitPatterns(patterns)) {
            if (!seen.insert(pattern).second) continue;
            if (!unique.empty()) unique += L";";
            unique += pattern;
        }
        // The bare title is what gets translated, not the built name, because the translator knows
        // the title without its pattern list.
        out.emplace_back(Tr(kAllFormatsTitle) + L" (" + unique + L")", patterns);
    }
    return out;
}

// Built once. Keys 0 to 2 follow CompressParam::cmode, and any other mode has no entry.
const std::map<int, std::wstring>& CompressModeNames() {
    static const std::map<int, std::wstring> names = {
        {0, L"speed"}, {1, L"medium"}, {2, L"quality"}};
    return names;
}
