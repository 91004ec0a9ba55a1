/*
 * Fills a stream-copy context from the parameters through FillContext with no encoder and never
 * opens it; a failure is recorded in error and leaves CodecContext() null.
 */
#include "engine/codec/encoder_copy.h"

int MCEnCoderStreamCopy::InitEnCoder(const AVCodecParameters* parameters, AVRational timeBase,
                                     AVDictionary** /*options*/, const AVCodecContext* decoder) {
    codecContext.reset();
    int result = AVERROR(EINVAL);
    if (parameters != nullptr) {
        result = FillContext(nullptr, parameters, timeBase, decoder, &codecContext);
    }
    if (result < 0) {
        SetMCError(&error, result, "MCEnCoderStreamCopy::InitEnCoder");
        codecContext.reset();
    }
    return result;
}
