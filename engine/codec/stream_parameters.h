#pragma once

// Decides what an output stream will be (codec, size, rates, time base and the
// encoder's option dictionary) from the input stream and the conversion
// parameters.

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/av_ptr.h"
#include "engine/convert_param.h"

// New parameters for the output stream of input's kind, the options for its
// encoder (added to *options; the caller frees them) and its time base. The
// codec is codecIds[kind], else defaultCodecId. Returns 0, AVERROR(EINVAL)
// when no encoder (nor, for a codec kept as it is, a decoder) of that kind
// exists, or AVERROR(ENOMEM).
int BuildStreamParameters(const MCConvertParam& param, int defaultCodecId, AVStream* input,
                          MCCodecParametersPtr* parameters, AVDictionary** options,
                          AVRational* timeBase);

// The audio part of BuildStreamParameters: output already holds codec id and
// kind. Returns 0 or AVERROR(ENOMEM).
int BuildAudioParameters(const MCConvertParam& param, AVCodecParameters* output,
                         const AVCodecParameters* input, AVRational* timeBase,
                         AVDictionary** options);

// Bit rate (bit/s) used when the caller asks for none. Raises a rate below
// 8000 to 8000 and moves MP2/MP3 to a rate MPEG audio has (else 44100).
int64_t DefaultAudioBitRate(int* sampleRate, int codecId);

// The quality level as the encoder's "crf" (or GIF's "pal8select").
// Returns 0 or AVERROR(ENOMEM).
int AddQualityOptions(const MCConvertParam& param, AVDictionary** options, int codecId);
