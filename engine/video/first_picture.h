#pragma once

// The first picture of a file, small: one frame decoded on one thread and
// scaled straight into memory, for previews that must not cost a whole
// conversion. The picture is turned as the input is displayed (its display
// rotation, snapped to a quarter turn) and drawn with its display aspect.

#include <cstdint>
#include <vector>

struct MCPicture {
    int width = 0;
    int height = 0;
    // width x height words 0xAARRGGBB, colour premultiplied by alpha (opaque
    // for most video), rows top to bottom.
    std::vector<uint32_t> pixels;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

// The size the first picture of a display size is drawn at: a picture higher
// than boxHeight is brought to that height with its width in proportion; a
// lower one keeps its size.
void FitPictureToHeight(int displayWidth, int displayHeight, int boxHeight, int& width,
                        int& height);

// The first picture of the UTF-8 path's best video stream (a cover picture
// counts) at the size FitPictureToHeight gives its display size. Empty when
// the file cannot be read or holds no decodable picture; never throws.
MCPicture DecodeFirstPicture(const char* path, int boxHeight);
