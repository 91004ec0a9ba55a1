#pragma once

#include <map>
#include <string>

struct AVDictionary;
class MCDictionary;  // engine/av_ptr.h

// Tag set carried from input to output container: tag names are upper case
// ("TITLE", "ARTIST", ...); formatSet holds each container short name of the
// file as key and value and is used as a set.
struct MCMetaTags {
    MCMetaTags() = default;
    // All entries added, later ones overwriting.
    explicit MCMetaTags(const AVDictionary* dictionary);
    // formats: comma-separated container short names (UTF-8), may be null.
    MCMetaTags(const char* formats, const AVDictionary* dictionary);

    std::wstring GetArtist(const std::wstring& fallback = {}) const;
    std::wstring GetAlbum(const std::wstring& fallback = {}) const;
    std::wstring GetTitle(const std::wstring& fallback = {}) const;
    std::wstring GetGenre(const std::wstring& fallback = {}) const;
    void SetArtist(const std::wstring& value);
    void SetAlbum(const std::wstring& value);
    void SetTitle(const std::wstring& value);
    void SetGenre(const std::wstring& value);

    // The year tag, named after the container family: "WM/YEAR" (asf, wma),
    // "TYER" (mp3, aiff) or "DATE". GetDate falls back to "DATE".
    std::wstring GetDate(const std::wstring& fallback = {}) const;
    void SetDate(const std::wstring& value);
    std::wstring DateTagName() const;

    // Keys upper-cased (ASCII letters); values decoded as UTF-8, or from the
    // legacy code page when they are not valid UTF-8. Existing
    // keys are replaced only with overwrite. A null dictionary adds nothing.
    void AddFromDictionary(const AVDictionary* dictionary, bool overwrite);
    // A new dictionary with every tag in key order, in UTF-8 or in the
    // legacy code page. Empty when there are no tags.
    MCDictionary ToDictionary(bool utf8) const;
    // Comma-separated container short names (UTF-8) into formatSet; null adds
    // nothing.
    void SetFormats(const char* formats);

    std::map<std::wstring, std::wstring> tags;
    std::map<std::wstring, std::wstring> formatSet;

    bool operator==(const MCMetaTags&) const = default;
};

// False for outputs whose extension is "ac3", "mp2", "amr" or empty.
bool HasTagSupport(const std::wstring& path);
// False for outputs whose extension is "wav" or "aac": they get their tags in
// the legacy code page.
bool WritesUtf8Tags(const std::wstring& path);
