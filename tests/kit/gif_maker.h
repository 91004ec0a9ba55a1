#pragma once

// Animated GIFs made in memory for tests and the gallery.

#include <string>
#include <vector>

namespace kittest {

// One frame of a GIF: a colour of the palette filling the image, shown for
// `delayCs` hundredths of a second.
struct GifFrame {
    int colour;
    int delayCs;
};

// A looping GIF89a with a four-colour palette (red, green, blue, white).
// The pixels are coded as LZW with a clear code after every two, so that
// the codes stay 3 bits wide and no compression is needed.
std::string MakeGif(int width, int height, const std::vector<GifFrame>& frames);

}  // namespace kittest
