/*
 * Keeps a file's metadata as a map from upper-cased wide key to wide value, filled from an FFmpeg
 * dictionary and turned back into one for writing. Keys are upper-cased as ASCII on the way in, so
 * the getters find a tag whatever its case in the file. Which key holds the date depends on the
 * container names given to SetFormats, which the two-argument constructor applies before reading
 * the dictionary. The free functions decide from a path's extension whether tags are written at
 * all and whether they are written as UTF-8.
 */
#include "engine/meta_tags.h"

#include <string_view>

extern "C" {
#include <libavutil/dict.h>
}

#include "engine/av_ptr.h"
#include "engine/path_helpers.h"
#include "engine/text_helpers.h"
#include "platform/legacy_text.h"
#include "platform/utf.h"

namespace {

// Returns a copy of the stored value, or the fallback only when the key is absent; a stored empty
// value is returned as it is.
std::wstring Lookup(const std::map<std::wstring, std::wstring>& tags, const std::wstring& key,
                    const std::wstring& fallback) {
    const auto found = tags.find(key);
    return found == tags.end() ? fallback : found->second;
}

// Byte-wise, ASCII letters only, as the "C" locale's toupper does.
std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        // Bytes outside 'a'..'z', including every byte of a multibyte UTF-8 sequence, stay
        // unchanged, so the key still decodes afterwards.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

}  // namespace

MCMetaTags::MCMetaTags(const AVDictionary* dictionary) {
    AddFromDictionary(dictionary, true);
}

MCMetaTags::MCMetaTags(const char* formats, const AVDictionary* dictionary) {
    SetFormats(formats);
    AddFromDictionary(dictionary, true);
}

std::wstring MCMetaTags::GetArtist(const std::wstring& fallback) const {
    return Lookup(tags, L"ARTIST", fallback);
}
std::wstring MCMetaTags::GetAlbum(const std::wstring& fallback) const {
    return Lookup(tags, L"ALBUM", fallback);
}
std::wstring MCMetaTags::GetTitle(const std::wstring& fallback) const {
    return Lookup(tags, L"TITLE", fallback);
}
std::wstring MCMetaTags::GetGenre(const std::wstring& fallback) const {
    return Lookup(tags, L"GENRE", fallback);
}
void MCMetaTags::SetArtist(const std::wstring& value) {
    tags[L"ARTIST"] = value;
}
void MCMetaTags::SetAlbum(const std::wstring& value) {
    tags[L"ALBUM"] = value;
}
void MCMetaTags::SetTitle(const std::wstring& value) {
    tags[L"TITLE"] = value;
}
void MCMetaTags::SetGenre(const std::wstring& value) {
    tags[L"GENRE"] = value;
}

std::wstring MCMetaTags::DateTagName() const {
    // ASF/WMA is checked first, so formats "asf,mp3" give "WM/YEAR"; "mp3" alone gives "TYER"; no
    // formats at all give "DATE".
    if (formatSet.contains(L"asf") || formatSet.contains(L"wma")) return L"WM/YEAR";
    if (formatSet.contains(L"mp3") || formatSet.contains(L"aiff")) return L"TYER";
    return L"DATE";
}

std::wstring MCMetaTags::GetDate(const std::wstring& fallback) const {
    const auto found = tags.find(DateTagName());
    if (found != tags.end()) return found->second;
    // A date stored under the generic "DATE" key is still found when the format-specific key is
    // missing.
    return Lookup(tags, L"DATE", fallback);
}

void MCMetaTags::SetDate(const std::wstring& value) {
    // Only the format-specific key is written; an existing "DATE" entry stays beside it.
    tags[DateTagName()] = value;
}

void MCMetaTags::AddFromDictionary(const AVDictionary* dictionary, bool overwrite) {
    if (dictionary == nullptr) return;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // walks the whole dictionary once.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        std::wstring key = platform::Utf8ToWide(UpperAscii(entry->key));
        const std::string_view value(entry->value);
        // Bytes that are not UTF-8 are legacy text.
        std::wstring text = platform::Utf8ToWide(value);
        // When the UTF-8 decode leaves escaped bytes, the raw bytes are decoded again as GB18030.
        if (platform::HasEscapedBytes(text)) text = platform::Gb18030ToWideLenient(value);
        // With overwrite, a later entry whose key upper-cases the same replaces the earlier one;
        // without it, the value already in the map is kept.
        if (overwrite) {
            tags[std::move(key)] = std::move(text);
        } else {
            tags.try_emplace(std::move(key), std::move(text));
        }
    }
}

MCDictionary MCMetaTags::ToDictionary(bool utf8) const {
    MCDictionary dictionary;
    for (const auto& [key, value] : tags) {
        // Keys and values use the same encoding; the GB18030 path serves files for which
        // WritesUtf8Tags is false.
        const std::string name = utf8 ? platform::WideToUtf8(key) : platform::WideToGb18030(key);
        const std::string text =
            utf8 ? platform::WideToUtf8(value) : platform::WideToGb18030(value);
        av_dict_set(dictionary.Address(), name.c_str(), text.c_str(), 0);
    }
    return dictionary;
}

void MCMetaTags::SetFormats(const char* formats) {
    if (formats == nullptr) return;
    // Each comma-separated name becomes its own entry, so "mov,mp4" lets both names match;
    // repeated names collapse into one.
    for (const std::wstring& name : SplitText(platform::Utf8ToWide(formats), L",")) {
        formatSet[name] = name;
    }
}

bool HasTagSupport(const std::wstring& path) {
    const std::wstring extension = PathExtW(path);
    // A path without an extension counts as having no tag support.
    return !(extension.empty() || extension == L"ac3" || extension == L"mp2" ||
             extension == L"amr");
}

bool WritesUtf8Tags(const std::wstring& path) {
    const std::wstring extension = PathExtW(path);
    // Only WAV and AAC get legacy-encoded tags; every other extension, even an empty one, gets
    // UTF-8.
    return extension != L"wav" && extension != L"aac";
}
