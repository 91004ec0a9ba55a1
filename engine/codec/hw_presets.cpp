/*
 * Rewrites libx264-style "preset" and "crf" entries of an FFmpeg option dictionary into the
 * settings of a hardware encoder family. The family comes from the encoder name's ending. The
 * two-argument MapPresetForHardware reads the name from the context's codec and hands over to the
 * three-argument one. That one looks up the caller's preset in kPresetRows and always takes "crf"
 * out of the dictionary. It then writes the family's preset, reference count and quality fields
 * into the options and the context.
 */
#include "engine/codec/hw_presets.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One row per libx264 preset name; refs is the reference-frame count as text for the "refs"
// option, and the last three are that family's own preset name.
struct PresetRow {
    const char* preset;  // libx264's name
    const char* refs;
    const char* nvenc;
    const char* amf;
    const char* qsv;
};

// NVENC's "fast" is its fastest lossy preset; its "lossless" presets would turn
// a speed choice into huge files.
constexpr PresetRow kPresetRows[] = {
    {"ultrafast", "1", "fast", "speed", "veryfast"},
    {"superfast", "1", "fast", "speed", "veryfast"},
    {"veryfast", "1", "fast", "speed", "veryfast"},
    {"faster", "2", "fast", "speed", "faster"},
    {"fast", "2", "fast", "speed", "fast"},
    {"medium", "2", "medium", "balanced", "medium"},
    {"slow", "5", "medium", "balanced", "slow"},
    {"slower", "8", "medium", "balanced", "slower"},
    {"veryslow", "16", "slow", "quality", "veryslow"},
    {"placebo", "16", "slow", "quality", "veryslow"},
};

// The size test comes first so substr never gets a start position past the end of text.
bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Exact, case-sensitive match on the entry's value; a missing entry or an unlisted name gives
// null, and then neither "preset" nor "refs" is rewritten.
const PresetRow* FindRow(const AVDictionaryEntry* preset) {
    if (preset == nullptr) return nullptr;
    for (const PresetRow& row : kPresetRows) {
        if (std::strcmp(row.preset, preset->value) == 0) return &row;
    }
    return nullptr;
}

// Fixed-quantizer mode with a window around the crf, for example crf 23 gives qmin 21 and qmax 26;
// nothing clamps it, so crf 0 gives qmin -2.
void SetConstantQuality(AVCodecContext* context, int crf) {
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->qmin = crf - 2;
    context->qmax = crf + 3;
}

}  // namespace

// Suffixes are tested in this order, for example "h264_nvenc" gives kNvenc and "libx264" gives
// kNone.
MCHwFamily HwFamilyOf(std::string_view encoderName) {
    if (EndsWith(encoderName, "nvenc")) return MCHwFamily::kNvenc;
    if (EndsWith(encoderName, "amf")) return MCHwFamily::kAmf;
    if (EndsWith(encoderName, "qsv")) return MCHwFamily::kQsv;
    return MCHwFamily::kNone;
}

void MapPresetForHardware(AVCodecContext* context, AVDictionary** options) {
    if (context == nullptr || context->codec == nullptr) return;
    MapPresetForHardware(HwFamilyOf(context->codec->name), context, options);
}

void MapPresetForHardware(MCHwFamily family, AVCodecContext* context, AVDictionary** options) {
    if (family == MCHwFamily::kNone || context == nullptr || options == nullptr) return;
    // The preset is looked up before anything is changed, so the row reflects the caller's own
    // choice.
    const PresetRow* row = FindRow(av_dict_get(*options, "preset", nullptr, 0));
    bool hasCrf = false;
    int crf = 0;
    // The crf leaves the dictionary for every hardware family and survives only in the context
    // fields set below; strtol turns non-numeric text into 0.
    if (const AVDictionaryEntry* e = av_dict_get(*options, "crf", nullptr, 0)) {
        hasCrf = true;
        crf = static_cast<int>(std::strtol(e->value, nullptr, 10));
        av_dict_set(options, "crf", nullptr, 0);
    }
    // Written for every family with a known preset; the NVENC branch deletes it again.
    if (row != nullptr) av_dict_set(options, "refs", row->refs, 0);

    switch (family) {
        case MCHwFamily::kQsv:
            if (row != nullptr) av_dict_set(options, "preset", row->qsv, 0);
            if (hasCrf) {
                // QSV takes the crf value directly as global_quality (crf 23 gives 23), and the
                // fixed-quantizer flag is cleared instead of set.
                context->global_quality = crf;
                context->flags &= ~AV_CODEC_FLAG_QSCALE;
            }
            break;
        case MCHwFamily::kNvenc:
            if (row != nullptr) av_dict_set(options, "preset", row->nvenc, 0);
            if (hasCrf) SetConstantQuality(context, crf);
            // Removed whatever the preset was, so neither the row's refs nor a caller's "tune"
            // reaches an NVENC encoder.
            av_dict_set(options, "refs", nullptr, 0);
            av_dict_set(options, "tune", nullptr, 0);
            break;
        case MCHwFamily::kAmf:
            if (row != nullptr) av_dict_set(options, "preset", row->amf, 0);
            if (hasCrf) SetConstantQuality(context, crf);
            break;
        case MCHwFamily::kNone:
            break;
    }
}
