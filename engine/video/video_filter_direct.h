#pragma once

// Builds a picture graph by creating each filter directly in the graph of an
// MCVideoFilter and linking it behind tail at once, instead of writing a
// description text. Instance names are fixed ("crop", "rotate" ...) or
// numbered with filterCount ("scale0", "pad1" ...). Numbers are written
// without regard to the user's locale. File names and free texts are set as
// option values on the filter, never written into an argument text, so no
// character of them can change what the filter does. LinkAndConfigure closes
// the graph.
//
// Results are 0 or the first negative FFmpeg code met; after a failure the
// graph is not to be used any more, but tail still names a filter in it.

#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
}

#include "engine/video/video_filter.h"

// A font given by its fontconfig name rather than by a font file.
struct MCFontName {
    std::string name;
};

class MCVideoFilterDirect : public MCVideoFilter {
public:
    // Option values set on a filter before it is initialised.
    using Values = std::vector<std::pair<std::string, std::string>>;

    MCVideoFilterDirect() = default;
    virtual ~MCVideoFilterDirect() = default;

    // A new graph with a "buffer" source "in" for the decoder's pictures and
    // a "buffersink" "out" taking only the decoder's pixel format; tail
    // becomes the source. decoderContext, width and height come from the
    // decoder. -1 without a decoder.
    int InitBuffers(const AVCodecContext* decoder);
    // As above, the sink taking the encoder's pixel format.
    int InitBuffers(const AVCodecContext* decoder, const AVCodecContext* encoder);
    // Pictures of the given format and size, time base 1/30, no aspect.
    int InitBuffers(int pixelFormat, int pictureWidth, int pictureHeight);

    // Width and height lose their lowest bit.
    int Crop(int cropWidth, int cropHeight, int left, int top);
    // The image scaled to imageWidth x imageHeight at left, top.
    int AddOverlay(const std::string& imagePath, int imageWidth, int imageHeight, int left,
                   int top);
    // The image scaled to overlayHeight (aspect kept), placed by the overlay
    // expressions "x:y" (y 0 without a ':').
    int AddOverlay(const std::string& imagePath, int overlayHeight, const std::string& position);
    // White text in the font of fontFile, or of the fontconfig font name.
    int DrawText(const std::string& text, const std::string& fontFile, int fontSize, int x, int y);
    int DrawText(const std::string& text, const MCFontName& font, int fontSize, int x, int y);
    int Pad(int padWidth, int padHeight, int left, int top);  // black
    int Scale(int scaleWidth, int scaleHeight);
    // Within a degree of 90, 180 or 270: transpose or flips; within a degree
    // of 0: nothing; otherwise "rotate" onto a canvas that holds the result.
    int Rotate(double degrees);
    // Whole degrees as text, always through "rotate". Not a number: EINVAL.
    int Rotate(const std::string& degrees);
    int ColorBalance(double red, double green, double blue);
    int SetSpeed(double speed);
    int Equalize(double contrast, double brightness, double saturation);
    // A fixed palette from the image, or one palette per frame.
    int Palette(bool hasPaletteImage, const std::string& paletteImage);
    int Deinterlace();  // w3fdif

    // Links tail to the sink and configures the graph; the graph (still
    // owned here) or null on failure.
    AVFilterGraph* LinkAndConfigure();

    const AVCodecContext* decoderContext = nullptr;  // not owned

protected:
    // Creates one filter in the graph: values set as options first, then
    // initialised with the argument text. Tests see every filter here.
    virtual int NewFilter(AVFilterContext** created, const char* filterName,
                          const std::string& instance, const std::string& args,
                          const Values& values);

private:
    int MakeBuffers(int pictureWidth, int pictureHeight, int pixelFormat, AVRational timeBase,
                    AVRational aspect, int sinkFormat);
    // Creates the filter and links tail's output 0 to its input 0; tail
    // becomes the filter on success.
    int Append(const char* filterName, const std::string& instance, const std::string& args,
               const Values& values = {});
    int AddMovie(const std::string& imagePath, const std::string& instance,
                 AVFilterContext** movie);
    int Overlay(const std::string& imagePath, const std::string& scaleArgs, const Values& place,
                const std::string& placeArgs);
    int AddText(const std::string& args, const Values& values);
    int RotateBy(double radians, const std::string& args);
};
