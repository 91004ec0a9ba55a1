#pragma once

// Fits a filled, not yet opened encoder context to its encoder just before it
// is opened, and applies the engine's per-codec rate-control choices.

extern "C" {
#include <libavcodec/avcodec.h>
}

class MCEnCoderBase;

// Changes context and the option dictionary. The encoder is the context's
// codec. owner (may be null) learns how many packets a subtitle yields.
void TuneEncoderContext(MCEnCoderBase* owner, AVCodecContext* context, AVDictionary** options);
