#pragma once

// Builds the picture graph of one image-converter configuration. Each
// operation appends filters that read the picture named by the current label
// and makes the last new output the current label, so the operations form one
// chain in call order. Filters are written as description text; subtitle
// burn-in filters are created directly (their file name is set as an option,
// never written into the text) and joined to the text by label, so they sit
// exactly where they were added. Configure parses the text between the
// buffer source and the buffersink and configures the graph.

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/rational.h>
}

#include "engine/filter_chain.h"
#include "engine/video/video_filter.h"

class MCVideoFilterPlus : public MCVideoFilter {
public:
    MCVideoFilterPlus() = default;
    virtual ~MCVideoFilterPlus() = default;

    // Width and height lose their lowest bit.
    int Crop(int cropWidth, int cropHeight, int left, int top);
    // The image scaled to overlayHeight (aspect kept), placed by "x:y" (no ':'
    // places it at 0:0).
    int AddOverlay(const std::string& imagePath, int overlayHeight, const std::string& position);
    int AddMovieOverlay(const std::string& imagePath, int imageWidth, int imageHeight, int left,
                        int top);
    int DrawText(const std::string& text, const std::string& fontFile, int fontSize, int x, int y);
    int Pad(int padWidth, int padHeight, int left, int top);  // black
    int Scale(int scaleWidth, int scaleHeight);
    // Within a degree of 90, 180 or 270: transpose or flips; within a degree
    // of 0: nothing; otherwise "rotate" onto a canvas that holds the result.
    int Rotate(double degrees);
    int RotateText(const std::string& degrees);  // not a number: 0
    int Deinterlace();
    int ColorBalance(double red, double green, double blue);
    int SetSpeed(double speed);
    int Equalize(double contrast, double brightness, double saturation);
    // A fixed palette from the image, or one palette per frame.
    int Palette(bool hasPaletteImage, const std::string& paletteImage);
    // The subtitle stream of path burned in here (MCVideoFilter::AddSubtitles).
    int BurnSubtitles(const std::string& path, int codedWidth, int codedHeight,
                      AVRational sampleAspect);

    // Finishes the text and configures the graph; null on failure (the
    // builder is then unusable). lastResult tells the FFmpeg code.
    AVFilterGraph* Configure();

    MCFilterChain chain;
    std::string current = "in";
    int32_t labelCount = 0;
    // Sample aspect ratio of the picture the current label names (the source's,
    // inverted by a transpose).
    AVRational sampleAspect{0, 1};
    int lastResult = 0;

private:
    struct LabelledPad {
        std::string label;
        AVFilterContext* filter;
        int pad;
    };

    std::string NewLabel(const char* filterName);
    void AddSingle(const char* name, const MCFilterChain::Options& options);
    AVFilterGraph* Fail(int code);

    // Pads of directly created filters, joined to the text by label.
    std::vector<LabelledPad> directOutputs_;
    std::vector<LabelledPad> directInputs_;
};
