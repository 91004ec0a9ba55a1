#pragma once

// Reads what a media file holds into an MCMediaInfo. FFmpeg supplies every
// value; the MediaInfo library is asked only for a duration or a bit rate that
// FFmpeg leaves missing or that cannot be right.

#include <atomic>
#include <memory>
#include <string>

#include "engine/info/media_info.h"

class MCDeMuxerBase;
class MediaInfoLib;

class MCMediaInfoReader {
public:
    MCMediaInfoReader();
    ~MCMediaInfoReader();
    MCMediaInfoReader(const MCMediaInfoReader&) = delete;
    MCMediaInfoReader& operator=(const MCMediaInfoReader&) = delete;

    // Opens the UTF-8 path and builds its record; null when the path is null,
    // FFmpeg cannot open or probe the file, or no stream qualifies. The input
    // stays open until Close, the next Open or the destructor.
    std::unique_ptr<MCMediaInfo> Open(const char* path);
    // The record of the input the last Open opened; null without one.
    std::unique_ptr<MCMediaInfo> BuildMediaInfo() const;
    void Close();

    // A slow open or probe on another thread gives up while stopped.
    void Stop() { running = false; }
    void Resume() { running = true; }

    // The MediaInfo library asked for the fallbacks; the installed one unless
    // set. It must outlive the reader.
    void SetMediaInfoLib(const MediaInfoLib& lib) { mediaInfo_ = &lib; }

    // The record of an input that a demuxer has opened (for callers with a
    // demuxer of their own); null when it has no input or no stream qualifies.
    static std::unique_ptr<MCMediaInfo> BuildMediaInfo(const MCDeMuxerBase& demuxer,
                                                       const MediaInfoLib& lib);

private:
    const MediaInfoLib& MediaInfo() const;

    std::unique_ptr<MCDeMuxerBase> demuxer;
    std::wstring path;
    std::atomic<bool> running{true};
    const MediaInfoLib* mediaInfo_ = nullptr;
};
