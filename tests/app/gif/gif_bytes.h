#pragma once

// Small hand-made GIF files and child-process helpers for the GIF tests.

#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

// Builds a GIF block by block. Images are 1x1 with valid LZW data, so the
// files also decode.
class GifBytes {
public:
    // Header and logical screen descriptor with the given packed byte.
    explicit GifBytes(uint8_t screenPacked, int width = 1, int height = 1);
    // A global or local colour table of 2^(bits+1) entries.
    GifBytes& ColourTable(int bits);
    // An image; localBits < 0: no local colour table.
    GifBytes& Image(int localBits);
    // Where an image lies on the logical screen.
    struct Box {
        int left = 0;
        int top = 0;
        int width = 1;
        int height = 1;
    };
    // An image of colour 0 in `box`, without a local table, whose data holds
    // `pixels` of its pixels (-1: all), so fewer make a stream that ends early.
    GifBytes& ImageIn(const Box& box, int64_t pixels = -1);
    GifBytes& Comment(const std::string& text);
    // A graphic control block with the delay of the next image.
    GifBytes& GraphicControl(int delayCs = 10);
    GifBytes& Trailer();
    const std::string& bytes() const { return m_bytes; }

private:
    void Word(int value);
    std::string m_bytes;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Runs argv[0] found at `program` with argv as given (no shell); the exit
// status, or -1 when it could not start or did not exit normally.
int RunProgram(const std::string& program, const std::vector<std::string>& argv);

// An animated GIF from FFmpeg's test source; false when ffmpeg failed.
bool MakeAnimatedGif(const std::string& path, int width, int height, int rate, double seconds);

}  // namespace giftest
