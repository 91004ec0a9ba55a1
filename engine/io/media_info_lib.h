#pragma once

// The MediaInfo library, loaded at run time. Only its C interface is used, and
// only the five functions of one open, query and close cycle. A library that
// is missing or lacks a function answers every query with an empty text.

#include <locale.h>

#include <mutex>
#include <string>

// Stream kinds of MediaInfo's C interface.
enum class MediaInfoStream : int {
    kGeneral = 0,
    kVideo = 1,
    kAudio = 2,
};

class MediaInfoLib {
public:
    static constexpr const char* kDefaultName = "libmediainfo.so.0";

    // Nothing is loaded before the first query.
    explicit MediaInfoLib(std::string libraryName = kDefaultName);
    ~MediaInfoLib();
    MediaInfoLib(const MediaInfoLib&) = delete;
    MediaInfoLib& operator=(const MediaInfoLib&) = delete;

    // The process's instance for the installed library.
    static const MediaInfoLib& Default();

    // Loads the library on first use; false when it or one of its functions
    // cannot be found.
    bool Available() const;

    // Opens the file, asks for one parameter of stream 0 of that kind as text
    // and closes the file. Empty when the library is unavailable, the file
    // cannot be opened or MediaInfo knows nothing.
    std::wstring Query(const std::wstring& path, MediaInfoStream kind,
                       const wchar_t* parameter) const;

    const std::string& Name() const { return name_; }

private:
    using NewFn = void* (*)();
    using OpenFn = size_t (*)(void*, const wchar_t*);
    using GetFn = const wchar_t* (*)(void*, int, size_t, const wchar_t*, int, int);
    using HandleFn = void (*)(void*);

    void Load() const;

    std::string name_;
    mutable std::once_flag loadOnce_;
    // Written once under loadOnce_, read-only afterwards.
    mutable void* handle_ = nullptr;
    mutable NewFn new_ = nullptr;
    mutable OpenFn open_ = nullptr;
    mutable GetFn get_ = nullptr;
    mutable HandleFn close_ = nullptr;
    mutable HandleFn delete_ = nullptr;
    mutable locale_t utf8Locale_ = static_cast<locale_t>(nullptr);
};
