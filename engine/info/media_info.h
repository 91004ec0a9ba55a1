#pragma once

// What one media file holds, as the media-information reader reports it: the
// container, its duration and size, which stream kinds exist, a summary of the
// main video and audio streams and one record per stream. The record owns
// everything in it and is independent of the reader that built it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/mc_rational.h"
#include "engine/meta_tags.h"

// One audio stream.
struct MCAudioInfo {
    double duration = 0.0;  // seconds; 0 when the stream's own duration is unknown
    int sampleRate = 0;     // Hz
    int bitsPerSample = 0;  // bits per raw sample
    int channels = 0;
    double bitRate = 0.0;                         // kbit/s, fractions kept
    int codecId = 0;                              // AVCodecID
    std::map<std::string, std::string> metadata;  // the stream's tags as stored (UTF-8)
    MCRational timeBase;
    int streamIndex = -1;
    std::string codecName;  // FFmpeg's name of the codec (UTF-8)
};

// One video stream; cover art counts as a video stream.
struct MCVideoInfo {
    std::wstring codecName;
    std::wstring sizeText;    // "<width>x<height>"
    uint64_t frameCount = 0;  // duration x real frame rate, truncated
    MCRational frameRate;     // guessed rate, repaired by AdjustFrameRate
    int width = 0;            // coded size; a display rotation is in metadata["rotate"]
    int height = 0;
    double duration = 0.0;  // seconds; 0 when the stream's own duration is unknown
    int64_t bitRate = 0;    // kbit/s, whole units
    MCRational sampleAspectRatio;
    // The stream's tags, plus "rotate" (degrees, six decimals) when the
    // display matrix turns the picture.
    std::map<std::string, std::string> metadata;
    MCRational timeBase;
    int codecId = 0;
    int streamIndex = -1;
};

// One subtitle stream.
struct MCSubtitleInfo {
    std::string codecName;
    int codecId = 0;
    int streamIndex = -1;
    std::map<std::string, std::string> metadata;
};

// One file. The inherited tag set holds the container's tags and then those of
// every audio stream (upper-case keys, later ones replacing earlier ones), and
// the container's short names.
struct MCMediaInfo : MCMetaTags {
    std::wstring path;                      // the path that was opened
    std::wstring formatName;                // e.g. "mov,mp4,m4a,3gp,3g2,mj2", lower case
    std::vector<std::wstring> formatNames;  // formatName split at ','
    double duration = -1.0;                 // seconds; 0 or below when unknown
    int64_t fileSize = 0;                   // bytes; 0 when the file cannot be opened
    bool hasVideo = false;
    bool hasAudio = false;
    bool hasSubtitle = false;
    MCAudioInfo audio;  // the main audio stream; defaults when there is none
    MCVideoInfo video;  // the main video stream; defaults when there is none
    std::vector<MCAudioInfo> audioStreams;
    std::vector<MCVideoInfo> videoStreams;
    std::vector<MCSubtitleInfo> subtitleStreams;

    // True when the extension of path (lower-cased, with m4r->m4a, wma->asf,
    // aifc->aiff and mp2->mp3) is one of formatNames.
    bool MatchesExtension() const;
    // Milliseconds in the time base of the main audio stream (selector < 0)
    // or of the main video stream; AV_NOPTS_VALUE when that time base is unset.
    int64_t MsToStreamTime(int64_t ms, int selector) const;
};
