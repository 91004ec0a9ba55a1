#pragma once

// How long a GIF plays: the sum of its images' delays. The optimiser merges
// identical neighbouring images into one with their delays added, so the
// number of images says nothing about how much of a source a result holds,
// while the display time stays the same.

#include <cstdint>
#include <string>

struct GifTimeline {
    // The file opens and its header and screen descriptor read as a GIF's.
    bool gif = false;
    int64_t images = 0;
    // The delays of the graphic control blocks, in hundredths of a second;
    // an image without one counts 0.
    int64_t delayCs = 0;
    // The walk reached the trailer; false for a cut or damaged file.
    bool complete = false;
    // The file ended before its trailer, inside a block or between blocks;
    // a GIF neither complete nor cut is damaged (an unknown block).
    bool cut = false;
    // The picture the optimiser works on: the logical screen, grown to the
    // right and bottom edges of the images read, which may reach past it.
    int64_t canvasWidth = 0;
    int64_t canvasHeight = 0;
};

// Walks the blocks of the GIF at the UTF-8 path without decoding; the walk
// stops at the first truncated or unknown block. All zero for a file that
// does not open or is no GIF.
GifTimeline ReadGifTimeline(const std::string& utf8Path);
