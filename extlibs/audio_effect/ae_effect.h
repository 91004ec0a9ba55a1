#pragma once

// Effects of the audio-effect library. An effect is created by type with
// GnrEffect, configured through its argument bag and handed to a linker,
// which owns it from then on and applies effects in the order they were
// added. Arguments are read when the linker starts.

#include <memory>

#include "extlibs/audio_effect/ae_arg.h"
#include "extlibs/audio_effect/ae_types.h"

namespace VAE {

// Argument names. Numbers may be stored with any numeric setter.
// FormatConvert: channel count, sample rate, AESmplFmt value; -1 (or
// missing) keeps the stream's value.
inline constexpr char kArgChannelsOut[] = "chnl_out";
inline constexpr char kArgRateOut[] = "smplr_out";
inline constexpr char kArgFormatOut[] = "fmt_out";
// Speed: tempo factor, 2.0 plays twice as fast. Pitch is kept.
inline constexpr char kArgSpeedRatio[] = "sox_ratio";
// Volume: linear gain, 0.5 halves the amplitude.
inline constexpr char kArgVolumeRatio[] = "volume_ratio";
// Mix: the UTF-8 path of the file; whether it starts over when it ends;
// where on the stream's timeline it starts and for how long it sounds (both
// in microseconds of the stream as it leaves the effects before the mix);
// the levels in percent of the stream itself (src) and of the file (dst).
inline constexpr char kArgMixFile[] = "mix_file_name";
inline constexpr char kArgMixRepeat[] = "mix_repeat";
inline constexpr char kArgMixStart[] = "mix_start";
inline constexpr char kArgMixLength[] = "mix_nmb";
inline constexpr char kArgMixVolumeSrc[] = "mix_volume_src";
inline constexpr char kArgMixVolumeDst[] = "mix_volume_dst";

class IAEEffect {
public:
    virtual ~IAEEffect() = default;

    virtual AEEffectType Type() const = 0;
    // The effect's own arguments.
    virtual AEArg& GetArg() = 0;
};

// A new effect of the given type; null for a type the library does not know.
std::unique_ptr<IAEEffect> GnrEffect(AEEffectType type);

}  // namespace VAE
