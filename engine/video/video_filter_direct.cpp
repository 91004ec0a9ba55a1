/*
 * Builds an FFmpeg picture graph by creating each filter object directly in the graph and linking
 * it at once behind tail, the filter whose output 0 the next step reads. One of the InitBuffers
 * overloads must run first: through MakeBuffers it makes the graph, its "buffer" source and its
 * "buffersink". Every editing step then goes through NewFilter, mostly by way of Append. width and
 * height track the picture size each step leaves, which Rotate needs to size its canvas.
 * LinkAndConfigure runs last and joins tail to the sink.
 */
#include "engine/video/video_filter_direct.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
}

#include "engine/io/local_url.h"

namespace {

constexpr double kPi = 3.141592653589793;

// As "%f", whatever the user's numeric locale.
std::string Fixed6(double value) {
    char buffer[64];
    // Six digits after the point: 0.5 gives "0.500000" and 30 gives "30.000000".
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    // A value whose fixed text does not fit in 64 chars, such as 1e100, yields "0".
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string Int(int value) {
    return std::to_string(value);
}

// Colon-joined, as positional filter arguments take them: Pair(640, 480) is "640:480".
std::string Pair(int first, int second) {
    return Int(first) + ":" + Int(second);
}

std::string Numbered(const char* name, int number) {
    return std::string(name) + Int(number);
}

struct RotatedSize {
    int width;
    int height;
};

// Bounding box of a width x height rectangle turned by radians, with fractions dropped. At 30
// degrees on 640x480, c is about 0.866 and s is 0.5, which gives 794 x 735.
RotatedSize Rotated(double radians, int width, int height) {
    const double c = std::fabs(std::cos(radians));
    const double s = std::fabs(std::sin(radians));
    return {static_cast<int>(c * width + s * height), static_cast<int>(s * width + c * height)};
}

}  // namespace

// Looks the filter up by name, allocates it in the current graph under the instance name, sets
// each value as an option, and only then initialises it with args. An empty args initialises with
// no argument text at all. created is written only on success.
int MCVideoFilterDirect::NewFilter(AVFilterContext** created, const char* filterName,
                                   const std::string& instance, const std::string& args,
                                   const Values& values) {
    const AVFilter* filter = avfilter_get_by_name(filterName);
    if (filter == nullptr) return AVERROR_FILTER_NOT_FOUND;
    AVFilterContext* context = avfilter_graph_alloc_filter(graph.get(), filter, instance.c_str());
    if (context == nullptr) return AVERROR(ENOMEM);
    int result = 0;
    // The first option the filter rejects ends the loop, and initialisation is then skipped.
    for (const auto& [key, value] : values) {
        result = av_opt_set(context, key.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (result < 0) break;
    }
    if (result >= 0) result = avfilter_init_str(context, args.empty() ? nullptr : args.c_str());
    // A failed filter is freed, so it leaves the graph and cannot be linked or configured later.
    if (result < 0) {
        avfilter_free(context);
        return result;
    }
    *created = context;
    return 0;
}

int MCVideoFilterDirect::MakeBuffers(int pictureWidth, int pictureHeight, int pixelFormat,
                                     AVRational timeBase, AVRational aspect, int sinkFormat) {
    // The filters of an earlier graph go with it.
    bufferSrc = nullptr;
    bufferSink = nullptr;
    tail = nullptr;
    // configured stays false until LinkAndConfigure succeeds on the new graph.
    configured = false;
    graph.reset(avfilter_graph_alloc());
    // With no graph, the later editing calls return early.
    if (!graph) return AVERROR(ENOMEM);

    // For 640x480 in pixel format 0, time base 1/30 and no aspect, this gives
    // "video_size=640x480:pix_fmt=0:time_base=1/30:pixel_aspect=0/1".
    const std::string args = "video_size=" + Int(pictureWidth) + "x" + Int(pictureHeight) +
                             ":pix_fmt=" + Int(pixelFormat) + ":time_base=" + Int(timeBase.num) +
                             "/" + Int(timeBase.den) + ":pixel_aspect=" + Int(aspect.num) + "/" +
                             Int(aspect.den);
    AVFilterContext* source = nullptr;
    int result = NewFilter(&source, "buffer", "in", args, {});
    if (result < 0) return result;
    AVFilterContext* sink = nullptr;
    // If the sink cannot be made, the source stays in the graph but bufferSrc and tail stay null,
    // so Append and LinkAndConfigure refuse the graph.
    result = NewFilter(&sink, "buffersink", "out", "", {});
    if (result < 0) return result;
    // av_opt_set_int_list stops at AV_PIX_FMT_NONE, so the sink accepts sinkFormat alone.
    const AVPixelFormat formats[] = {static_cast<AVPixelFormat>(sinkFormat), AV_PIX_FMT_NONE};
    result =
        av_opt_set_int_list(sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (result < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot set output pixel format\n");
        return result;
    }
    // The three pointers are set only once both filters exist and the sink is restricted.
    bufferSrc = source;
    bufferSink = sink;
    tail = source;
    return 0;
}

int MCVideoFilterDirect::InitBuffers(const AVCodecContext* decoder) {
    // One context serves as both, so the sink takes the decoder's own pixel format.
    return InitBuffers(decoder, decoder);
}

int MCVideoFilterDirect::InitBuffers(const AVCodecContext* decoder, const AVCodecContext* encoder) {
    // On this early return nothing is reset, and any earlier graph stays as it was.
    if (decoder == nullptr || encoder == nullptr) return -1;
    decoderContext = decoder;
    width = decoder->width;
    height = decoder->height;
    // Decoders leave time_base unset; their packets' time base is the frames'.
    const AVRational timeBase = decoder->time_base.num > 0 && decoder->time_base.den > 0
                                    ? decoder->time_base
                                    : decoder->pkt_timebase;
    // The source takes its size, format and aspect from the decoder; the sink takes its format
    // from the encoder.
    return MakeBuffers(decoder->width, decoder->height, decoder->pix_fmt, timeBase,
                       decoder->sample_aspect_ratio, encoder->pix_fmt);
}

// decoderContext is left untouched here, and the sink accepts the same format the source gives.
int MCVideoFilterDirect::InitBuffers(int pixelFormat, int pictureWidth, int pictureHeight) {
    width = pictureWidth;
    height = pictureHeight;
    return MakeBuffers(pictureWidth, pictureHeight, pixelFormat, AVRational{1, 30},
                       AVRational{0, 1}, pixelFormat);
}

int MCVideoFilterDirect::Append(const char* filterName, const std::string& instance,
                                const std::string& args, const Values& values) {
    if (!graph || tail == nullptr) return AVERROR(EINVAL);
    AVFilterContext* filter = nullptr;
    int result = NewFilter(&filter, filterName, instance, args, values);
    if (result < 0) return result;
    // If the link fails, the new filter stays in the graph unlinked and tail is unchanged.
    result = avfilter_link(tail, 0, filter, 0);
    if (result < 0) return result;
    tail = filter;
    return 0;
}

int MCVideoFilterDirect::Crop(int cropWidth, int cropHeight, int left, int top) {
    // Clearing bit 0 rounds down to an even size: 641 becomes 640, and 640 stays 640.
    cropWidth &= ~1;
    cropHeight &= ~1;
    // Positional crop arguments are w:h:x:y, as in "640:480:10:20"; width and height change only
    // once the filter is in.
    const int result = Append("crop", "crop", Pair(cropWidth, cropHeight) + ":" + Pair(left, top));
    if (result < 0) return result;
    width = cropWidth;
    height = cropHeight;
    return 0;
}

// The movie filter has no input. Its output carries the decoded image, and the caller links it.
int MCVideoFilterDirect::AddMovie(const std::string& imagePath, const std::string& instance,
                                  AVFilterContext** movie) {
    // The name is an option value: no character of it is parsed.
    return NewFilter(movie, "movie", instance, "", {{"filename", UrlOfLocalPath(imagePath)}});
}

// All three filters share one number, as in movie3, scale3 and overlay3; filterCount advances only
// once all three are linked.
int MCVideoFilterDirect::Overlay(const std::string& imagePath, const std::string& scaleArgs,
                                 const Values& place, const std::string& placeArgs) {
    if (!graph || tail == nullptr) return AVERROR(EINVAL);
    AVFilterContext* movie = nullptr;
    AVFilterContext* scale = nullptr;
    AVFilterContext* overlay = nullptr;
    int result = AddMovie(imagePath, Numbered("movie", filterCount), &movie);
    if (result >= 0)
        result = NewFilter(&scale, "scale", Numbered("scale", filterCount), scaleArgs, {});
    if (result >= 0) {
        result = NewFilter(&overlay, "overlay", Numbered("overlay", filterCount), placeArgs, place);
    }
    // The image passes through the scale into overlay input 1, and the main picture from tail goes
    // into input 0, so the image is drawn over it.
    if (result >= 0) result = avfilter_link(movie, 0, scale, 0);
    if (result >= 0) result = avfilter_link(scale, 0, overlay, 1);
    if (result >= 0) result = avfilter_link(tail, 0, overlay, 0);
    if (result < 0) return result;
    // The overlay's output is the new tail; width and height stay those of the main picture.
    tail = overlay;
    ++filterCount;
    return 0;
}

int MCVideoFilterDirect::AddOverlay(const std::string& imagePath, int imageWidth, int imageHeight,
                                    int left, int top) {
    // The scale takes "w:h" and the overlay takes "x:y", as in "200:100" and "10:20".
    return Overlay(imagePath, Pair(imageWidth, imageHeight), {}, Pair(left, top));
}

int MCVideoFilterDirect::AddOverlay(const std::string& imagePath, int overlayHeight,
                                    const std::string& position) {
    // Each expression is one option value: a position text cannot reach
    // other options of the overlay.
    const size_t colon = position.find(':');
    const std::string x = position.substr(0, colon);
    const std::string y = colon == std::string::npos ? "0" : position.substr(colon + 1);
    // A scale width of -1 keeps the image's aspect at height overlayHeight.
    return Overlay(imagePath, "-1:" + Int(overlayHeight), {{"x", x}, {"y", y}}, "");
}

int MCVideoFilterDirect::AddText(const std::string& args, const Values& values) {
    const int result = Append("drawtext", Numbered("drawtext", filterCount), args, values);
    if (result < 0) return result;
    ++filterCount;
    return 0;
}

int MCVideoFilterDirect::DrawText(const std::string& text, const std::string& fontFile,
                                  int fontSize, int x, int y) {
    // Full-opacity white. Position and size are plain numbers in the argument text, while the text
    // and font file go in as option values.
    return AddText(
        "fontcolor=0xFFFFFF@1:x=" + Int(x) + ":y=" + Int(y) + ":fontsize=" + Int(fontSize),
        {{"fontfile", fontFile}, {"text", text}});
}

int MCVideoFilterDirect::DrawText(const std::string& text, const MCFontName& font, int fontSize,
                                  int x, int y) {
    return AddText(
        "fontcolor=0xFFFFFF@1:x=" + Int(x) + ":y=" + Int(y) + ":fontsize=" + Int(fontSize),
        {{"font", font.name}, {"text", text}});
}

int MCVideoFilterDirect::Pad(int padWidth, int padHeight, int left, int top) {
    // The post-increment uses up a number even when Append fails. The colour argument fills the
    // border outside the picture.
    const int result = Append("pad", Numbered("pad", filterCount++),
                              Pair(padWidth, padHeight) + ":" + Pair(left, top) + ":black");
    if (result < 0) return result;
    width = padWidth;
    height = padHeight;
    return 0;
}

int MCVideoFilterDirect::Scale(int scaleWidth, int scaleHeight) {
    const int result =
        Append("scale", Numbered("scale", filterCount++), Pair(scaleWidth, scaleHeight));
    if (result < 0) return result;
    width = scaleWidth;
    height = scaleHeight;
    return 0;
}

int MCVideoFilterDirect::Rotate(double degrees) {
    // Without a graph this returns 0 rather than EINVAL, and adds nothing.
    if (!graph) return 0;
    // The canvas size is worked out up front but used only by the general "rotate" branch.
    const RotatedSize size = Rotated(degrees / 180 * kPi, width, height);
    int result = 0;
    // Each case has a one-degree window, so 89.5 counts as 90. -90 falls outside the quarter-turn
    // windows and takes the general branch.
    if (std::fabs(degrees - 90) < 1) {
        result = Append("transpose", "transpose", "clock");
    } else if (std::fabs(degrees - 180) < 1) {
        // A flip both ways equals a half turn and keeps the size.
        result = Append("hflip", "hflip", "");
        if (result >= 0) result = Append("vflip", "vflip", "");
    } else if (std::fabs(degrees - 270) < 1) {
        result = Append("transpose", "transpose", "cclock");
    } else if (std::fabs(degrees) > 1) {
        // The angle goes in degrees inside an expression the filter evaluates, such as
        // "30.000000*PI/180". out_w and out_h take the bounding box so no corner is cut off.
        result = Append(
            "rotate", "rotate",
            Fixed6(degrees) + "*PI/180:out_w=" + Int(size.width) + ":out_h=" + Int(size.height));
    } else {
        return 0;
    }
    if (result < 0) return result;
    if (std::fabs(degrees - 90) < 1 || std::fabs(degrees - 270) < 1) {
        // A transpose turns by exactly a quarter: the sides swap.
        std::swap(width, height);
    } else if (std::fabs(degrees - 180) >= 1) {
        width = size.width;
        height = size.height;
    }
    return 0;
}

int MCVideoFilterDirect::Rotate(const std::string& degrees) {
    if (!graph) return 0;
    int whole = 0;
    const char* end = degrees.data() + degrees.size();
    const auto [parsed, ec] = std::from_chars(degrees.data(), end, whole);
    // Only an integer that fills the whole text passes: "45" is taken, while "45.5", " 45" and ""
    // give EINVAL and add nothing.
    if (ec != std::errc() || parsed != end) return AVERROR(EINVAL);
    const double radians = whole / 180.0 * kPi;
    const RotatedSize size = Rotated(radians, width, height);
    // Here the angle goes in as radians: "45" becomes "0.785398".
    const int result =
        Append("rotate", "rotate",
               Fixed6(radians) + ":out_w=" + Int(size.width) + ":out_h=" + Int(size.height));
    if (result < 0) return result;
    width = size.width;
    height = size.height;
    return 0;
}

int MCVideoFilterDirect::ColorBalance(double red, double green, double blue) {
    if (!graph) return 0;
    std::string args;
    const std::pair<char, double> colours[] = {{'r', red}, {'g', green}, {'b', blue}};
    for (const auto& [colour, value] : colours) {
        // Shadows, midtones and highlights of each colour get the same value, giving nine options
        // in the order rs, rm, rh, gs, and so on.
        for (char range : {'s', 'm', 'h'}) {
            if (!args.empty()) args += ':';
            args += std::string{colour, range} + "=" + Fixed6(value);
        }
    }
    return Append("colorbalance", "colorbalance", args);
}

int MCVideoFilterDirect::SetSpeed(double speed) {
    if (!graph) return 0;
    // Timestamps are scaled by the inverse of speed: speed 2 gives "0.500000*PTS", so the pictures
    // play twice as fast.
    return Append("setpts", "setpts", Fixed6(1.0 / speed) + "*PTS");
}

int MCVideoFilterDirect::Equalize(double contrast, double brightness, double saturation) {
    if (!graph) return 0;
    return Append("eq", "eq",
                  "contrast=" + Fixed6(contrast) + ":brightness=" + Fixed6(brightness) +
                      ":saturation=" + Fixed6(saturation));
}

int MCVideoFilterDirect::Palette(bool hasPaletteImage, const std::string& paletteImage) {
    if (!graph) return 0;
    if (tail == nullptr) return AVERROR(EINVAL);
    AVFilterContext* use = nullptr;
    int result = 0;
    // With an image, its decoded picture is the fixed palette on paletteuse input 1, and tail's
    // pictures go to input 0.
    if (hasPaletteImage) {
        AVFilterContext* movie = nullptr;
        result = AddMovie(paletteImage, "moviepal", &movie);
        if (result >= 0) {
            result = NewFilter(&use, "paletteuse", "paletteuse", "diff_mode=rectangle", {});
        }
        if (result >= 0) result = avfilter_link(tail, 0, use, 0);
        if (result >= 0) result = avfilter_link(movie, 0, use, 1);
    } else {
        // Without an image, split sends each picture both to palettegen and to paletteuse input 0.
        // With stats_mode=single, palettegen makes one palette per frame, and with new=1,
        // paletteuse takes each new palette on input 1.
        AVFilterContext* split = nullptr;
        AVFilterContext* generate = nullptr;
        result = NewFilter(&split, "split", "split", "", {});
        if (result >= 0) {
            result = NewFilter(&generate, "palettegen", "palettegen",
                               "stats_mode=single:reserve_transparent=0", {});
        }
        if (result >= 0) result = NewFilter(&use, "paletteuse", "paletteuse", "new=1", {});
        if (result >= 0) result = avfilter_link(tail, 0, split, 0);
        if (result >= 0) result = avfilter_link(split, 0, generate, 0);
        if (result >= 0) result = avfilter_link(split, 1, use, 0);
        if (result >= 0) result = avfilter_link(generate, 0, use, 1);
    }
    if (result < 0) return result;
    // In both cases the output of paletteuse becomes the new tail.
    tail = use;
    return 0;
}

int MCVideoFilterDirect::Deinterlace() {
    return Append("w3fdif", "deinterlace", "");
}

AVFilterGraph* MCVideoFilterDirect::LinkAndConfigure() {
    // Any failure returns null and leaves configured false.
    if (!graph || tail == nullptr || bufferSink == nullptr) return nullptr;
    // tail's output 0 goes into the sink's only input, which closes the chain.
    if (avfilter_link(tail, 0, bufferSink, 0) < 0) return nullptr;
    if (avfilter_graph_config(graph.get(), nullptr) < 0) return nullptr;
    configured = true;
    return graph.get();
}
