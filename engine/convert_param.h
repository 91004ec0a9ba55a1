#pragma once

// The record with which a caller describes one conversion to the engine. The
// caller fills a default-constructed MCConvertParam and hands it to an
// MCTaskRunner operation; the state machine works on its own copy.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "engine/audio_effect_item.h"
#include "engine/filter_chain.h"
#include "engine/meta_tags.h"

// Per-stream-kind arrays are indexed by AVMediaType; only video (0), audio (1)
// and subtitle (3) are used.
inline constexpr int kMCStreamKinds = 5;

// Picture and sound effects of a conversion.
struct MCEffectParam {
    double speed = 1.0;
    double contrast = 1.0;
    double brightness = 0.0;
    double saturation = 1.0;
    double redBalance = 0.0;
    double greenBalance = 0.0;
    double blueBalance = 0.0;
    std::string mixFile;       // audio file mixed into the sound
    std::string subtitleFile;  // subtitle file burned into the picture
    int64_t mixStart = 0;      // in the audio-effect library's unit
    int64_t mixEnd = INT64_MAX;
    double volume = 1.0;
    double mixVolume = 1.0;
    int32_t rotation = 0;           // degrees, added to the input's own display rotation
    bool forceVideoEncode = false;  // never copy the video stream
    bool overlayEnabled = false;
    int32_t overlayMode = 0;
    int32_t overlayImageWidth = 0;
    int32_t overlayImageHeight = 0;
    std::string overlayImage;
    int32_t cropWidth = -1;
    int32_t cropHeight = -1;
    int32_t cropX = -1;  // -1: no crop at all
    int32_t cropY = -1;
    bool keepAspect = true;
    bool reverse = false;
    bool gifPal8Select = true;
    std::string paletteImage;
    MCFilterChain userChain;                 // spliced into the picture graph
    std::vector<MCAudioEffectItem> effects;  // applied before speed, volume, mix

    bool operator==(const MCEffectParam&) const = default;
};

struct MCConvertParam {
    std::string format;  // container short name; empty: from the output file name
    bool useHwEncoder = true;
    bool keepVideo = true;
    bool keepAudio = true;
    bool keepSubtitle = true;
    bool burnSubtitle = false;
    bool allowStreamCopy = true;
    int64_t videoBitRate = 0;  // bit/s; below 1: the encoder's own choice
    int32_t quality = 2;       // crf level; 0 or below sets no crf
    int32_t width = -1;        // below 1 (either term): the input's display size
    int32_t height = -1;
    int32_t flacCompression = -1;
    int32_t vorbisQuality = 0;
    double audioBitRate = -1.0;  // kbit/s; 0 or below: derived from rate and codec
    int32_t sampleRate = -1;     // below 1 keeps the input's
    int32_t channels = -1;       // below 1 keeps the input's
    double frameRateFactor = 1.0;
    std::vector<int64_t> mergeGaps;
    std::vector<std::pair<int64_t, int64_t>> cutRanges;  // (start, end) in microseconds
    MCMetaTags metadataTags;
    MCEffectParam effect;
    int32_t progressInterval = 1;  // packets skipped between two progress reports
    int64_t titleStart = 0;
    int64_t titleOffset = 0;
    bool titleFlag = false;
    double titleValue = 0.0;
    std::string titlePath;
    bool copyErrorsFatal = true;
    bool shiftToZero = true;
    std::array<int32_t, kMCStreamKinds> codecIds{};  // 0: the container's default
    std::array<int32_t, kMCStreamKinds> streamIndexes{-1, -1, -1, -1, -1};  // <0: best stream
    std::map<std::string, std::string> videoOptions;
    std::map<std::string, std::string> audioOptions;
    AVRational outputFrameRate{0, 1};  // when both terms are non-zero: encoder time base 1/rate
    bool fillGaps = false;
    // The source's length as the caller read it from the file's own header
    // (a row's duration), microseconds: its announced length where the
    // container gives FFmpeg none. 0 or below: not known.
    int64_t sourceLengthUs = 0;
};
