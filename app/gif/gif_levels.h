#pragma once

// The GIF session's compression steps: the level each step stores and the
// band a stored level falls into. A level read from the settings file need
// not be one of the four, so everything that acts on it goes by the band.

#include <cstdint>

enum class GifBand { Keep, Low, Middle, High };

inline constexpr int32_t kGifLevelHigh = 85;
inline constexpr int32_t kGifLevelMiddle = 65;
inline constexpr int32_t kGifLevelLow = 25;
// No colour reduction; the one level below 10 the settings accept.
inline constexpr int32_t kGifLevelKeep = 0;

// Above 75 high, above 50 middle, above 10 low, else keep.
constexpr GifBand GifBandOf(int32_t level) {
    if (level > 75) return GifBand::High;
    if (level > 50) return GifBand::Middle;
    if (level > 10) return GifBand::Low;
    return GifBand::Keep;
}

// The level a step stores.
constexpr int32_t GifLevelOf(GifBand band) {
    switch (band) {
        case GifBand::High:
            return kGifLevelHigh;
        case GifBand::Middle:
            return kGifLevelMiddle;
        case GifBand::Low:
            return kGifLevelLow;
        case GifBand::Keep:
            break;
    }
    return kGifLevelKeep;
}

// Bits taken off the colour table's size: high 3, middle 2, low 1, keep 0.
constexpr int GifColourStep(GifBand band) {
    switch (band) {
        case GifBand::High:
            return 3;
        case GifBand::Middle:
            return 2;
        case GifBand::Low:
            return 1;
        case GifBand::Keep:
            break;
    }
    return 0;
}

// Each step's level shows as that step again.
static_assert(GifBandOf(kGifLevelHigh) == GifBand::High);
static_assert(GifBandOf(kGifLevelMiddle) == GifBand::Middle);
static_assert(GifBandOf(kGifLevelLow) == GifBand::Low);
static_assert(GifBandOf(kGifLevelKeep) == GifBand::Keep);
