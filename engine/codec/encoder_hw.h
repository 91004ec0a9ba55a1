#pragma once

// The encoder of re-encoded streams when hardware encoding is wanted: for
// H.264, HEVC and VP9 video it tries the hardware encoders in order (the first
// that opens wins) and otherwise encodes in software exactly as MCEnCoderBase,
// with the caller's options as they were. Failed hardware attempts are never
// recorded in error.

#include <functional>
#include <string>
#include <vector>

#include "engine/codec/encoder.h"

// Hardware encoder names for a codec, in the order they are tried.
using MCHwEncoderCandidates = std::function<std::vector<std::string>(int codecId)>;

// NVENC, then AMF (only with a usable AMF runtime), then Quick Sync; "vp9_qsv"
// for VP9; none for other codecs.
std::vector<std::string> GetHwEncoderNames(int codecId);

// TuneEncoderContext, then MapPresetForHardware, then no B-frames for Quick Sync.
void TuneHwEncoderContext(MCEnCoderBase* owner, AVCodecContext* context, AVDictionary** options);

class MCEnCoderHw : public MCEnCoderBase {
public:
    // candidates replaces GetHwEncoderNames (asked only for video streams).
    explicit MCEnCoderHw(MCHwEncoderCandidates candidates = GetHwEncoderNames);

    int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                    AVDictionary** options, const AVCodecContext* decoder) override;

private:
    // 0 when the named encoder opened and now is codecContext.
    int TryHardware(const std::string& name, const AVCodecParameters* parameters,
                    AVRational timeBase, AVDictionary** options, const AVCodecContext* decoder);

    MCHwEncoderCandidates candidates_;
};
