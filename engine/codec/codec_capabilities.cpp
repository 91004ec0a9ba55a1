/*
 * Answers what an FFmpeg encoder may run with, and adjusts requested audio parameters for codecs
 * with fixed rate tables. The sample-rate and channel-count lists come from engine tables keyed by
 * encoder name or PCM/FLAC id, then from the encoder's own terminated lists, then from a fallback.
 * PickAtLeast picks a value from such an ascending list. FitAudioToCodec adjusts bit rate, sample
 * rate and channels per codec id. The frame-rate and sample-format pickers choose from the
 * encoder's lists.
 */
#include "engine/codec/codec_capabilities.h"

#include <algorithm>
#include <cstring>
#include <set>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace {

// PCM_S16LE (65536) up to PCM_F24LE (65570); FFmpeg's later PCM ids are left out.
bool IsPcmOrFlac(AVCodecID id) {
    return (id >= AV_CODEC_ID_PCM_S16LE && id <= AV_CODEC_ID_PCM_F24LE) || id == AV_CODEC_ID_FLAC;
}

bool NameIs(const AVCodec* encoder, const char* name) {
    return encoder->name != nullptr && std::strcmp(encoder->name, name) == 0;
}

std::vector<int> Sorted(std::vector<int> list) {
    std::sort(list.begin(), list.end());
    return list;
}

// MPEG audio Layer II bit rates (kbit/s, free format left out).
constexpr int kMp2Mpeg1Rates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kMp2Mpeg2Rates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

struct Mp2Version {
    const int* first;
    const int* last;
    int lowestSampleRate;
    int highestSampleRate;

    // Lists needs an exact kbit/s match, so 190 is not listed while 192 is.
    bool Lists(int kbits) const { return std::find(first, last, kbits) != last; }
    bool HoldsRate(int rate) const { return rate >= lowestSampleRate && rate <= highestSampleRate; }
};

constexpr Mp2Version kMp2Mpeg1{std::begin(kMp2Mpeg1Rates), std::end(kMp2Mpeg1Rates), 32000, 48000};
constexpr Mp2Version kMp2Mpeg2{std::begin(kMp2Mpeg2Rates), std::end(kMp2Mpeg2Rates), 16000, 24000};

// The sample rate the caller asks for wins over the bit rate: the bit rate
// becomes one its MPEG version lists (the next one up, else the highest); a
// sample rate above both versions becomes MPEG-1's highest.
void FitMp2(int64_t* bitRate, int* sampleRate) {
    *bitRate = std::min<int64_t>(*bitRate, 384000);
    // The sample rate picks the table: 32000 Hz and above use MPEG-1's table, anything lower uses
    // MPEG-2's.
    const Mp2Version& own = *sampleRate >= 32000 ? kMp2Mpeg1 : kMp2Mpeg2;
    // Bit rates are compared in whole kbit/s. For example, 192500 bit/s counts as 192, is listed,
    // and is left at 192500.
    const auto kbits = static_cast<int>(*bitRate / 1000);
    if (own.Lists(kbits)) return;
    // For example, 200000 bit/s at 44100 Hz: 200 is not in MPEG-1's list, the next entry up is
    // 224, so the bit rate becomes 224000. A request of 500000 is first capped to 384000, which is
    // listed and kept.
    const int* entry =
        std::find_if(own.first, own.last, [kbits](int value) { return value >= kbits; });
    *bitRate = int64_t{entry != own.last ? *entry : *(own.last - 1)} * 1000;
    // This is reached only when the bit rate was replaced. A rate of 12000 Hz lies below MPEG-2's
    // range and becomes 24000; 96000 Hz lies above MPEG-1's range and becomes 48000.
    if (!own.HoldsRate(*sampleRate)) *sampleRate = own.highestSampleRate;
}

void FitMp3(int64_t bitRate, int* sampleRate) {
    // Raises or caps the sample rate by bit-rate band. For example, 128000 bit/s at 8000 Hz raises
    // it to 16000, and 48000 bit/s at 44100 Hz lowers it to 32000.
    if (bitRate == 144000) {
        *sampleRate = std::min(*sampleRate, 24000);
    } else if (bitRate < 32000) {
        *sampleRate = std::min(*sampleRate, 8000);
    } else if (bitRate < 64000) {
        *sampleRate = std::min(*sampleRate, 32000);
    } else if (bitRate == 64000) {
        // every MP3 sample rate has a 64 kbit/s mode
    } else if (bitRate <= 160000) {
        *sampleRate = std::max(*sampleRate, 16000);
    } else {
        *sampleRate = std::max(*sampleRate, 32000);
    }
}

}  // namespace

std::vector<int> SupportedSampleRates(const AVCodec* encoder) {
    if (encoder == nullptr) return {};
    if (NameIs(encoder, "libopencore_amrnb")) return {8000};
    // The "ac3" list is the same one the no-argument overload returns.
    if (NameIs(encoder, "ac3")) return SupportedSampleRates();
    if (NameIs(encoder, "wmav2")) return {8000, 11025, 16000, 22050, 44100, 48000};
    if (NameIs(encoder, "mp2")) return {16000, 22050, 24000, 32000, 44100, 48000};
    if (NameIs(encoder, "aac")) {
        return {16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};
    }
    if (NameIs(encoder, "libvorbis")) {
        return {8000, 11025, 16000, 22050, 24000, 44100, 48000, 88200, 96000, 176400, 192000};
    }
    // PCM and FLAC take the engine's table, checked before anything the encoder itself lists.
    if (IsPcmOrFlac(encoder->id)) {
        return {8000,  11025, 16000,  22050,  44100,  48000,
                88200, 96000, 176400, 192000, 352800, 384000};
    }
    if (encoder->supported_samplerates != nullptr) {
        std::vector<int> list;
        // FFmpeg ends supported_samplerates with 0. The copy is sorted so the result is ascending,
        // as PickAtLeast expects.
        for (const int* rate = encoder->supported_samplerates; *rate != 0; ++rate) {
            list.push_back(*rate);
        }
        return Sorted(std::move(list));
    }
    return {8000, 11025, 16000, 22050, 44100, 48000, 88200, 96000};
}

std::vector<int> SupportedSampleRates() {
    return {32000, 44100, 48000};
}

std::vector<int> SupportedChannelCounts(const AVCodec* encoder) {
    if (encoder == nullptr) return {};
    if (NameIs(encoder, "libopencore_amrnb")) return {1};
    if (NameIs(encoder, "libopus")) return {1, 2, 5, 6, 7, 8};
    if (IsPcmOrFlac(encoder->id)) return {1, 2, 3, 4, 5, 6, 7, 8};
    if (encoder->ch_layouts != nullptr) {
        std::set<int> counts;
        // ch_layouts ends with a layout of 0 channels. Counts above 8 are left out, and the set
        // drops duplicates: mono, stereo and two 6-channel layouts give {1, 2, 6}.
        for (const AVChannelLayout* layout = encoder->ch_layouts; layout->nb_channels != 0;
             ++layout) {
            if (layout->nb_channels <= 8) counts.insert(layout->nb_channels);
        }
        return {counts.begin(), counts.end()};
    }
    return {1, 2};
}

std::vector<int> SupportedChannelCounts(const std::string& encoderName) {
    // An unknown name makes avcodec_find_encoder_by_name return null, which yields an empty list.
    return SupportedChannelCounts(avcodec_find_encoder_by_name(encoderName.c_str()));
}

int PickAtLeast(const std::vector<int>& list, int wanted) {
    if (list.empty()) return wanted;
    // With the list {16000, 44100, 48000}, wanted 22050 gives 44100 and wanted 96000 gives the
    // last entry, 48000.
    const auto it = std::find_if(list.begin(), list.end(), [wanted](int v) { return v >= wanted; });
    return it != list.end() ? *it : list.back();
}

void FitAudioToCodec(int codecId, int64_t* bitRate, int* sampleRate, int* channels) {
    switch (codecId) {
        // AMR-NB is set to mono at 8000 Hz whatever was asked.
        case AV_CODEC_ID_AMR_NB:
            *channels = 1;
            *sampleRate = 8000;
            break;
        case AV_CODEC_ID_MP2:
            FitMp2(bitRate, sampleRate);
            break;
        case AV_CODEC_ID_MP3:
            FitMp3(*bitRate, sampleRate);
            break;
        case AV_CODEC_ID_AC3:
            if (*bitRate <= *sampleRate) *sampleRate = SupportedSampleRates().front();
            if (*bitRate <= 32000) *channels = std::min(*channels, 4);
            break;
        default:
            break;
    }
}

AVRational NearestSupportedFrameRate(const AVCodec* encoder, AVRational rate) {
    if (encoder == nullptr || encoder->supported_framerates == nullptr) return rate;
    const AVRational* below = nullptr;  // largest listed rate under rate
    const AVRational* above = nullptr;  // smallest listed rate over rate
    // The list ends with an entry of {0, 0}, and an exact match returns at once.
    for (const AVRational* listed = encoder->supported_framerates;
         listed->num != 0 || listed->den != 0; ++listed) {
        const int order = av_cmp_q(*listed, rate);
        if (order == 0) return rate;
        if (order < 0) {
            if (below == nullptr || av_cmp_q(*listed, *below) > 0) below = listed;
        } else if (above == nullptr || av_cmp_q(*listed, *above) < 0) {
            above = listed;
        }
    }
    if (below == nullptr && above == nullptr) return {0, 1};
    if (below == nullptr) return *above;
    if (above == nullptr) return *below;
    // av_nearer_q is positive when above is nearer and 0 on a tie, so a tie picks the higher rate.
    // For example, listed 24 and 30 with rate 27 is a tie and gives 30.
    return av_nearer_q(rate, *above, *below) >= 0 ? *above : *below;
}

int PickSampleFormat(const AVSampleFormat* list, int format) {
    if (list == nullptr || *list == AV_SAMPLE_FMT_NONE) return format;
    // Sizes come from av_get_bytes_per_sample, so the planar and packed forms of one sample type
    // have the same size. For example, S16 with the list {S16P, FLT} gives S16P.
    const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(format));
    const AVSampleFormat* sameSize = nullptr;
    const AVSampleFormat* larger = nullptr;
    for (const AVSampleFormat* listed = list; *listed != AV_SAMPLE_FMT_NONE; ++listed) {
        if (*listed == format) return format;
        const int listedBytes = av_get_bytes_per_sample(*listed);
        if (listedBytes == bytes && sameSize == nullptr) sameSize = listed;
        if (listedBytes > bytes) larger = listed;
    }
    if (sameSize != nullptr) return *sameSize;
    if (larger != nullptr) return *larger;
    return *list;
}
