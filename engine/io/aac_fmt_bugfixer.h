#pragma once

// Duration of raw ADTS AAC input by counting its frames: FFmpeg estimates it
// from the bit rate, which is wrong for variable-rate streams.

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/io/fmt_bugfixer.h"

class MCaacFmtBugfixer : public IFmtBugfixer {
public:
    // Sets the container duration and that of every audio stream to
    // frames x ceil(1024 x 1000000 / rate) microseconds.
    bool FixFormat(AVFormatContext* context) override;
    std::string GetName() const override { return "aac"; }
};

// File offset of the first ADTS sync word (0xFF, then a byte with the sync
// bits set and layer 0), searched from the start of the file; -1 when none.
int64_t FindFirstAdtsSync(FILE* file);

struct AdtsFrameCount {
    int64_t frames = 0;
    int sampleRate = 0;  // of the last frame counted; 0 when none counted
};

// Walks the ADTS headers from start, frame by frame, until a header is
// missing or damaged. A frame length below the 7 header bytes ends the walk,
// so crafted input cannot hold it in place.
AdtsFrameCount CountAdtsFrames(FILE* file, int64_t start);
