#pragma once

// What an encoder accepts: the engine's sample-rate and channel-count lists per
// encoder, the fitting of an explicit audio bit rate to codecs with fixed rate
// tables, and the frame-rate and sample-format choices of the encoder tuning.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

// Sample rates the engine lets the encoder run at, ascending; empty for null.
std::vector<int> SupportedSampleRates(const AVCodec* encoder);
// The list of the "ac3" encoder.
std::vector<int> SupportedSampleRates();

// Channel counts the engine lets the encoder run with, ascending; empty for null.
std::vector<int> SupportedChannelCounts(const AVCodec* encoder);
// By encoder name; empty when FFmpeg has no such encoder.
std::vector<int> SupportedChannelCounts(const std::string& encoderName);

// The first value of the ascending list not below wanted, the last value when
// all are below, wanted itself for an empty list.
int PickAtLeast(const std::vector<int>& list, int wanted);

// Fits a requested bit rate (bit/s), sample rate and channel count to each
// other for codecs with fixed rate tables (AMR-NB, MP2, MP3, AC-3).
void FitAudioToCodec(int codecId, int64_t* bitRate, int* sampleRate, int* channels);

// The encoder's listed frame rate nearest to rate (a tie goes to the higher
// one); rate itself when it is listed or the encoder lists none (or is null).
AVRational NearestSupportedFrameRate(const AVCodec* encoder, AVRational rate);

// format when the list (ending in AV_SAMPLE_FMT_NONE) holds it; otherwise the
// first listed format of the same sample size, else the last listed larger
// one, else the first listed one. format itself for a null or empty list.
int PickSampleFormat(const AVSampleFormat* list, int format);
