#pragma once

// Which lengths a source states exactly, as against the ones FFmpeg
// estimates. A stated length (sample tables, frame counts, a Duration
// element, a play duration, an index) is held whatever follows in the file:
// zeros or junk in place of its last part make no whole file. An estimate
// (a bit rate, the last time stamp found) keeps the tolerance.

#include <cstdint>

struct AVFormatContext;
struct AVStream;

// The length the container states for this stream alone, from where the
// stream starts, in microseconds; -1 when it states none of its own (the
// container's length given to every stream is none). AVI, Ogg and SWF are
// read apart.
int64_t StatedStreamUs(const AVFormatContext* input, const AVStream* stream);

// The container states its whole length exactly: Matroska's Duration
// element, ASF's play duration, RealMedia's properties, a DV file's size in
// frames.
bool StatesWholeLength(const AVFormatContext* input);

// FFmpeg's reader of the input has this name ("ogg", "swf", ...).
bool ReadBy(const AVFormatContext* input, const char* name);
