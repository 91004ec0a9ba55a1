#pragma once

// The picture half of a conversion's effect settings, as the image converter
// reads it. The Init state fills it from MCEffectParam and adds what it learns
// from the input (display rotation, burn-in source, GIF palette).

#include <cstdint>
#include <string>

#include "engine/convert_param.h"
#include "engine/filter_chain.h"
#include "engine/io/io_stop.h"

struct MCVideoEffectParam {
    double speed = 1.0;  // other than 1 adds "setpts"
    double contrast = 1.0;
    double brightness = 0.0;
    double saturation = 1.0;
    double redBalance = 0.0;  // shadows, midtones and highlights alike
    double greenBalance = 0.0;
    double blueBalance = 0.0;
    std::string subtitleFile;   // UTF-8 path, burned in after the rotation
    int32_t rotation = 0;       // requested, degrees
    int32_t extraRotation = 0;  // the input's own display rotation, degrees
    bool overlayEnabled = false;
    int32_t overlayMode = 0;  // 0: two corners; other: two corners and the centre
    int32_t overlayImageWidth = 0;
    int32_t overlayImageHeight = 0;
    std::string overlayImage;
    int32_t cropX = -1;  // -1: no crop
    int32_t cropY = -1;
    int32_t cropWidth = -1;
    int32_t cropHeight = -1;
    bool keepAspect = true;          // fit by display aspect and pad with black
    std::string paletteImage;        // fixed GIF palette; empty: one palette per frame
    MCFilterChain userChain;         // spliced in when its balance is not empty
    bool gifPalette = false;         // build the GIF palette chain, bilinear scaling
    std::string sourceSubtitleFile;  // file whose subtitle stream is burned in first
    MCIoStop* ioStop = nullptr;      // the run's, for the subtitle files it reads; borrowed

    int32_t TotalRotation() const { return rotation + extraRotation; }
};

// The picture settings of effect; extraRotation, gifPalette and
// sourceSubtitleFile stay at their defaults for the caller to fill.
MCVideoEffectParam MakeVideoEffectParam(const MCEffectParam& effect);
