#pragma once

#include "extlibs/audio_effect/ae_arg.h"

// One caller-built audio effect: the effect type of the audio-effect library
// and the arguments it is configured with. Copies own their own bag.
struct MCAudioEffectItem {
    int type = 0;
    VAE::AEArg args;

    bool operator==(const MCAudioEffectItem&) const = default;
};
