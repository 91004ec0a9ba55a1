/*
 * Builds the sound settings for the audio converter from a conversion's effect parameters. Speed,
 * volume and the mix file are turned into entries appended after the caller's effects, which the
 * converter adds to its chain in list order.
 */
#include "engine/audio/audio_effect_param.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "extlibs/audio_effect/ae_effect.h"

namespace {

MCAudioEffectItem MakeItem(VAE::AEEffectType type) {
    MCAudioEffectItem item;
    item.type = static_cast<int>(type);
    return item;
}

// mixEnd - mixStart without overflow: an open end stays open.
int64_t RangeLength(int64_t start, int64_t end) {
    int64_t length = 0;
    // On overflow the length becomes the widest value of the matching sign: a start of -1000 with
    // an end of INT64_MAX gives INT64_MAX.
    if (__builtin_sub_overflow(end, start, &length)) return start < 0 ? INT64_MAX : INT64_MIN;
    return length;
}

// Percent as the library takes it: the integer part, kept within int.
int32_t Percent(double level) {
    // A level of 1.0 gives 100, 0.257 gives 25 and -0.019 gives -1, truncating toward zero; NaN
    // gives 0, and values out of range are clamped to int.
    const double percent = std::trunc(level * 100);
    if (std::isnan(percent)) return 0;
    return static_cast<int32_t>(std::clamp(percent, double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace

MCAudioEffectParam SplitAudioEffects(const MCEffectParam& effect) {
    MCAudioEffectParam audio;
    audio.mixFile = effect.mixFile;
    audio.speed = effect.speed;
    audio.mixStart = effect.mixStart;
    audio.mixEnd = effect.mixEnd;
    audio.volume = effect.volume;
    audio.mixVolume = effect.mixVolume;
    audio.effects = effect.effects;

    const int speedType = static_cast<int>(VAE::AEEffectType::Speed);
    // A speed entry from the caller is kept as is, so this field never adds a second one.
    const bool hasSpeed =
        std::any_of(audio.effects.begin(), audio.effects.end(),
                    [speedType](const MCAudioEffectItem& item) { return item.type == speedType; });
    if (audio.speed != 1.0 && !hasSpeed) {
        MCAudioEffectItem item = MakeItem(VAE::AEEffectType::Speed);
        item.args.SetFloat(VAE::kArgSpeedRatio, static_cast<float>(audio.speed));
        audio.effects.push_back(std::move(item));
    }
    // Unlike speed, volume is appended even when the list already has a volume entry.
    if (audio.volume != 1.0) {
        MCAudioEffectItem item = MakeItem(VAE::AEEffectType::Volume);
        item.args.SetFloat(VAE::kArgVolumeRatio, static_cast<float>(audio.volume));
        audio.effects.push_back(std::move(item));
    }
    if (!audio.mixFile.empty()) {
        MCAudioEffectItem item = MakeItem(VAE::AEEffectType::Mix);
        // kArgMixVolumeDst takes mixVolume as a percent, while kArgMixVolumeSrc stays at 100.
        item.args.SetBool(VAE::kArgMixRepeat, true);
        item.args.SetString(VAE::kArgMixFile, audio.mixFile);
        item.args.SetInt64(VAE::kArgMixStart, audio.mixStart);
        item.args.SetInt64(VAE::kArgMixLength, RangeLength(audio.mixStart, audio.mixEnd));
        item.args.SetInt(VAE::kArgMixVolumeDst, Percent(audio.mixVolume));
        item.args.SetInt(VAE::kArgMixVolumeSrc, 100);
        audio.effects.push_back(std::move(item));
    }
    return audio;
}
