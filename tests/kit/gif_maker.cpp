/*
 * Builds a looping GIF89a byte string in memory. After the header and four-colour palette, each
 * frame gets a graphic control block with its delay, an image descriptor covering the whole
 * canvas, and LZW data. That data is the frame's palette index for every pixel, packed as 3-bit
 * codes, lowest bits first, and cut into sub-blocks of at most 255 bytes; a trailer byte ends the
 * file.
 */
#include "tests/kit/gif_maker.h"

#include <cstdint>

namespace kittest {

std::string MakeGif(int width, int height, const std::vector<GifFrame>& frames) {
    std::string out = "GIF89a";
    auto word = [&out](int v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    word(width);
    word(height);
    out += std::string("\xF1\x00\x00", 3);  // global palette of 4, 8 bits per primary
    out += std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const GifFrame& f : frames) {
        out += std::string("\x21\xF9\x04\x04", 4);  // graphic control: keep, no transparency
        word(f.delayCs);
        out += std::string("\x00\x00", 2);
        out.push_back('\x2C');
        word(0);
        word(0);
        word(width);
        word(height);
        out.push_back('\x00');
        out.push_back('\x02');  // minimum code size
        std::vector<int> codes;
        const int pixels = width * height;
        for (int i = 0; i < pixels; ++i) {
            if (i % 2 == 0) codes.push_back(4);  // clear
            codes.push_back(f.colour);
        }
        codes.push_back(5);  // end of information
        std::string data;
        std::uint32_t bits = 0;
        int count = 0;
        for (const int code : codes) {
            // Each code is ORed in above the bits still pending and whole bytes leave from the
            // bottom. With 3-bit codes at most 10 bits wait at once, so 32 bits never overflow.
            bits |= static_cast<std::uint32_t>(code) << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<char>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        if (count > 0) data.push_back(static_cast<char>(bits & 0xFF));
        // Each sub-block starts with its length, at most 255. The zero byte after the loop closes
        // the frame's data.
        for (size_t at = 0; at < data.size(); at += 255) {
            const std::string block = data.substr(at, 255);
            out.push_back(static_cast<char>(block.size()));
            out += block;
        }
        out.push_back('\x00');
    }
    out.push_back('\x3B');
    return out;
}

}  // namespace kittest
