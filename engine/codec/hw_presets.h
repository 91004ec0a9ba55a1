#pragma once

// Translates the libx264 speed choice ("preset") and "crf" into the options
// of the hardware encoder families.

#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
}

enum class MCHwFamily { kNone, kNvenc, kAmf, kQsv };

// By the encoder name's ending: "nvenc", "amf", "qsv"; kNone otherwise.
MCHwFamily HwFamilyOf(std::string_view encoderName);

// For the family of the context's encoder. Changes the options ("preset",
// "refs", "crf", "tune") and the context's quality fields.
void MapPresetForHardware(AVCodecContext* context, AVDictionary** options);
// For the given family; kNone leaves everything as it is.
void MapPresetForHardware(MCHwFamily family, AVCodecContext* context, AVDictionary** options);
