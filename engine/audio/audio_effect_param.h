#pragma once

// The sound part of a conversion's effects, as the audio converter carries
// it, and how it is made from MCEffectParam.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio_effect_item.h"
#include "engine/convert_param.h"

struct MCAudioEffectParam {
    std::string mixFile;  // UTF-8 path; empty: nothing mixed in
    double speed = 1.0;
    int64_t mixStart = 0;  // microseconds (the audio-effect library's unit)
    int64_t mixEnd = INT64_MAX;
    double volume = 1.0;
    double mixVolume = 1.0;
    // The caller's effects, then those derived from the fields above. The
    // converter reads only this list.
    std::vector<MCAudioEffectItem> effects;

    bool operator==(const MCAudioEffectParam&) const = default;
};

// Copies the sound fields of `effect` and appends to its effect list:
// speed (type 5) when speed is not 1 and the list has no speed entry yet,
// volume (type 6) when volume is not 1, and the mix (type 2) when a file is
// named.
MCAudioEffectParam SplitAudioEffects(const MCEffectParam& effect);
