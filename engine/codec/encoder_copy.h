#pragma once

// Stands in for the encoder of a stream that is copied without re-encoding:
// its context only describes the stream (for SetStreamFromEncoder); the
// copied packets never pass through it.

#include "engine/codec/encoder.h"

class MCEnCoderStreamCopy : public MCEnCoderBase {
public:
    // Fills the context from the parameters (frame rate 1/timeBase, time base
    // timeBase, the decoder's chroma location) without opening any encoder,
    // so a codec without an encoder, or one that would refuse the parameters,
    // is still copied. options is left as it is.
    int InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                    AVDictionary** options, const AVCodecContext* decoder) override;
};
