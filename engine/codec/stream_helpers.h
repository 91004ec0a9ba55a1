#pragma once

// Small stream helpers shared by the engine's parts: frame-rate sanity, the
// display rotation, handing an encoder's description to an output stream, and
// predicates about streams, codecs and containers.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Repairs a frame rate that arrived as a time base: rate is inverted when it
// and the stream's real frame rate sit on opposite sides of 1. A rate above
// 240 gives 30/1. A rate that is not positive comes back unchanged, and so
// does any rate when the stream's real frame rate is unknown.
AVRational AdjustFrameRate(const AVStream* stream, AVRational rate);

// The same inversion rule for an encoder context's frame rate, without the 240 limit.
AVRational AdjustCodecFrameRate(const AVStream* stream, const AVCodecContext* context);

// Gives the output stream the opened encoder's side data, parameters and time
// base (and frame rates for video). Returns 0 or a negative FFmpeg code.
int SetStreamFromEncoder(AVStream* stream, const AVCodecContext* context);

// Clockwise display rotation in degrees, 0 up to under 360; 0 without a
// display matrix. An angle far from a multiple of 90 is logged as a warning.
double GetRotation(const AVStream* stream);

bool IsTextSubtitleCodec(int codecId);
bool IsAttachedPicture(const AVStream* stream);

// True for the outputs that carry a picture as cover art: "mp3", "flac", and
// "asf" written to a file whose extension is exactly "wma".
bool WantsCoverArt(const AVFormatContext* output);
