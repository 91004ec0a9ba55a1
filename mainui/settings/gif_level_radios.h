#pragma once

// The GIF steps' radios, as the main window's GIF page and the GIF settings
// dialog name them.

#include <array>

#include "app/gif/gif_levels.h"

struct GifLevelRadio {
    const wchar_t* name;
    GifBand band;
};

inline constexpr std::array<GifLevelRadio, 4> kGifLevelRadios = {{
    {L"set_high", GifBand::High},
    {L"set_middle", GifBand::Middle},
    {L"set_low", GifBand::Low},
    {L"set_keep", GifBand::Keep},
}};

// The radio that shows a stored level.
constexpr const wchar_t* GifLevelRadioOf(int32_t level) {
    const GifBand band = GifBandOf(level);
    for (const GifLevelRadio& radio : kGifLevelRadios) {
        if (radio.band == band) return radio.name;
    }
    return kGifLevelRadios.back().name;
}
