#pragma once

// Enumerations and the stream format of the audio-effect library.

#include <cstdint>

namespace VAE {

// Effect types as callers number them; other numbers are not effects.
enum class AEEffectType : int {
    FormatConvert = 0,  // "chnl_out", "smplr_out", "fmt_out"
    Mix = 2,            // mixes a second audio file into the stream
    Speed = 5,          // "sox_ratio": tempo without pitch change
    Volume = 6,         // "volume_ratio"
};

// Sample formats of the library. Planar formats end in P.
enum class AESmplFmt : int {
    None = -1,
    U8 = 0,
    S16,
    S32,
    Flt,
    Dbl,
    U8P,
    S16P,
    S32P,
    FltP,
    DblP,
    S64,
    S64P,
};

// FFmpeg sample format (an AVSampleFormat value) to the library's; None for
// anything unknown.
AESmplFmt FffmtToAefmt(int ffmpegSampleFormat);
// The reverse; AV_SAMPLE_FMT_NONE (-1) for None.
int AefmtToFffmt(AESmplFmt format);

// One side of a linker: what goes in, or what comes out.
struct AEAudioFormat {
    AESmplFmt format = AESmplFmt::None;
    int channels = 0;
    int sampleRate = 0;
    // Native FFmpeg channel mask. 0, or a mask whose channel count differs
    // from `channels`, means "not known": a default layout for the count is
    // used.
    uint64_t channelMask = 0;

    bool operator==(const AEAudioFormat&) const = default;
};

}  // namespace VAE
