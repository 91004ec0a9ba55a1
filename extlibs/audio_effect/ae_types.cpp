/*
 * Maps sample formats between the library's enumeration and FFmpeg's AVSampleFormat by a linear
 * search of one shared pair table, so both directions agree.
 */
#include "extlibs/audio_effect/ae_types.h"

#include <array>
#include <utility>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace VAE {
namespace {

// Each library format and each FFmpeg format appears once; a format absent here maps to None or
// AV_SAMPLE_FMT_NONE in both directions.
constexpr std::array<std::pair<AESmplFmt, AVSampleFormat>, 12> kFormats{{
    {AESmplFmt::U8, AV_SAMPLE_FMT_U8},
    {AESmplFmt::S16, AV_SAMPLE_FMT_S16},
    {AESmplFmt::S32, AV_SAMPLE_FMT_S32},
    {AESmplFmt::Flt, AV_SAMPLE_FMT_FLT},
    {AESmplFmt::Dbl, AV_SAMPLE_FMT_DBL},
    {AESmplFmt::U8P, AV_SAMPLE_FMT_U8P},
    {AESmplFmt::S16P, AV_SAMPLE_FMT_S16P},
    {AESmplFmt::S32P, AV_SAMPLE_FMT_S32P},
    {AESmplFmt::FltP, AV_SAMPLE_FMT_FLTP},
    {AESmplFmt::DblP, AV_SAMPLE_FMT_DBLP},
    {AESmplFmt::S64, AV_SAMPLE_FMT_S64},
    {AESmplFmt::S64P, AV_SAMPLE_FMT_S64P},
}};

}  // namespace

AESmplFmt FffmtToAefmt(int ffmpegSampleFormat) {
    for (const auto& [ours, theirs] : kFormats) {
        if (theirs == ffmpegSampleFormat) return ours;
    }
    return AESmplFmt::None;
}

int AefmtToFffmt(AESmplFmt format) {
    for (const auto& [ours, theirs] : kFormats) {
        if (ours == format) return theirs;
    }
    return AV_SAMPLE_FMT_NONE;
}

}  // namespace VAE
