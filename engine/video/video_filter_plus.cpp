/*
 * Collects the picture's filters as a labelled description text in chain, and turns them into
 * filters of graph only in Configure. current holds the label of the latest picture output. Each
 * step reads current, gives its output a fresh label from NewLabel, and moves current to that
 * label, while width, height and sampleAspect track the picture. Burnt-in subtitles are filters
 * made directly and recorded as labelled pads. Configure links each label that joins two existing
 * pads itself, and leaves the rest for the parser to join to the text.
 */
#include "engine/video/video_filter_plus.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

extern "C" {
#include <libavutil/error.h>
}

#include "engine/io/local_url.h"

namespace {

// Filter texts never depend on the user's numeric locale.
std::string FormatDouble(double value, std::chars_format format, int precision) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    // A text too long for the 64 chars yields "0".
    if (ec != std::errc()) {
        return "0";
    }
    return std::string(buffer, end);
}

// As "%g": six significant digits, the shorter of fixed and scientific.
std::string Shortest(double value) {
    // "general" with precision 6 gives 0.5 as "0.5" and 1234567 as "1.23457e+06".
    return FormatDouble(value, std::chars_format::general, 6);
}

// As "%f".
std::string Fixed6(double value) {
    return FormatDouble(value, std::chars_format::fixed, 6);
}

std::string Int(int value) {
    return std::to_string(value);
}

// A file name as FFmpeg opens it, quoted for the description text.
std::string QuotedPath(const std::string& path) {
    return QuoteFilterValue(UrlOfLocalPath(path));
}

constexpr double kPi = 3.141592653589793;

// Owns an FFmpeg inout list through head, so that entries the parser leaves over are freed with
// it.
struct InOutList {
    MCFilterInOutPtr head;

    // Prepends; the order of the entries does not matter to the parser.
    bool Add(const std::string& label, AVFilterContext* filter, int pad) {
        AVFilterInOut* entry = avfilter_inout_alloc();
        if (entry == nullptr) {
            return false;
        }
        // If the name cannot be copied, the entry is still linked in and owned by head, and false
        // is returned.
        entry->name = av_strdup(label.c_str());
        entry->filter_ctx = filter;
        entry->pad_idx = pad;
        // Taking the old head before resetting keeps every entry owned at each step.
        entry->next = head.release();
        head.reset(entry);
        return entry->name != nullptr;
    }
};

}  // namespace

// A single counter serves every prefix, so no label repeats within one object; "scale" with
// labelCount 3 gives "scale3".
std::string MCVideoFilterPlus::NewLabel(const char* filterName) {
    return std::string(filterName) + std::to_string(labelCount++);
}

// One input, read from current, and one fresh output label, which then becomes current.
void MCVideoFilterPlus::AddSingle(const char* name, const MCFilterChain::Options& options) {
    std::string label = NewLabel(name);
    chain.AddFilter({current}, name, options, {label});
    current = label;
}

int MCVideoFilterPlus::Crop(int cropWidth, int cropHeight, int left, int top) {
    cropWidth &= ~1;
    cropHeight &= ~1;
    // Options are set by name, with width and height made even as in the direct path: 641 becomes
    // 640.
    AddSingle("crop",
              {{"w", Int(cropWidth)}, {"h", Int(cropHeight)}, {"x", Int(left)}, {"y", Int(top)}});
    width = cropWidth;
    height = cropHeight;
    return 0;
}

int MCVideoFilterPlus::AddOverlay(const std::string& imagePath, int overlayHeight,
                                  const std::string& position) {
    std::string x = "0";
    std::string y = "0";
    // Without a colon both x and y stay "0", whatever the text. With a colon only the first one
    // splits, and later colons stay in y.
    size_t colon = position.find(':');
    if (colon != std::string::npos) {
        x = position.substr(0, colon);
        y = position.substr(colon + 1);
    }
    std::string movie = NewLabel("movie");
    // The movie has no input label. Its output feeds a scale whose w of -1 keeps the image's
    // aspect.
    chain.AddFilter({}, "movie", {{"filename", QuotedPath(imagePath)}}, {movie});
    std::string scaled = NewLabel("scale");
    chain.AddFilter({movie}, "scale", {{"w", "-1"}, {"h", Int(overlayHeight)}}, {scaled});
    std::string overlaid = NewLabel("overlay");
    // The main picture from current is overlay input 0, and the scaled image is input 1.
    chain.AddFilter({current, scaled}, "overlay", {{"x", x}, {"y", y}}, {overlaid});
    current = overlaid;
    return 0;
}

int MCVideoFilterPlus::AddMovieOverlay(const std::string& imagePath, int imageWidth,
                                       int imageHeight, int left, int top) {
    std::string movie = NewLabel("movie");
    chain.AddFilter({}, "movie", {{"filename", QuotedPath(imagePath)}}, {movie});
    std::string scaled = NewLabel("scale");
    // Here the image gets a fixed size and the overlay a numeric place.
    chain.AddFilter({movie}, "scale", {{"w", Int(imageWidth)}, {"h", Int(imageHeight)}}, {scaled});
    std::string overlaid = NewLabel("overlay");
    chain.AddFilter({current, scaled}, "overlay", {{"x", Int(left)}, {"y", Int(top)}}, {overlaid});
    current = overlaid;
    return 0;
}

int MCVideoFilterPlus::DrawText(const std::string& text, const std::string& fontFile, int fontSize,
                                int x, int y) {
    AddSingle("drawtext", {{"fontfile", QuoteFilterValue(fontFile)},
                           {"text", QuoteFilterValue(text)},
                           {"fontsize", Int(fontSize)},
                           {"x", Int(x)},
                           {"y", Int(y)}});
    return 0;
}

int MCVideoFilterPlus::Pad(int padWidth, int padHeight, int left, int top) {
    // "#000000" fills the border black.
    AddSingle("pad", {{"w", Int(padWidth)},
                      {"h", Int(padHeight)},
                      {"x", Int(left)},
                      {"y", Int(top)},
                      {"color", "#000000"}});
    width = padWidth;
    height = padHeight;
    return 0;
}

int MCVideoFilterPlus::Scale(int scaleWidth, int scaleHeight) {
    AddSingle("scale", {{"w", Int(scaleWidth)}, {"h", Int(scaleHeight)}});
    width = scaleWidth;
    height = scaleHeight;
    return 0;
}

int MCVideoFilterPlus::Rotate(double degrees) {
    // Turns of a full circle change nothing; -90 is 270.
    double angle = std::fmod(degrees, 360.0);
    // fmod keeps the sign, so -90 stays -90 and is lifted to 270; 450 becomes 90.
    if (angle < 0) {
        angle += 360.0;
    }
    if (std::fabs(angle - 90) < 1) {
        AddSingle("transpose", {{"dir", "clock"}});
    } else if (std::fabs(angle - 180) < 1) {
        // A half turn is hflip and then vflip, joined by a label of its own. The size does not
        // change, so it returns before the swap.
        std::string flipped = NewLabel("hflip");
        chain.AddFilter({current}, "hflip", {}, {flipped});
        current = flipped;
        AddSingle("vflip", {});
        return 0;  // same size
    } else if (std::fabs(angle - 270) < 1) {
        AddSingle("transpose", {{"dir", "cclock"}});
    } else if (angle > 1 && angle < 359) {
        double a = angle / 180 * kPi;
        double c = std::fabs(std::cos(a));
        double s = std::fabs(std::sin(a));
        // At 30 degrees on 640x480 this gives 794 x 735, the box that holds the turned picture;
        // this branch leaves sampleAspect alone.
        int newWidth = static_cast<int>(c * width + s * height);
        int newHeight = static_cast<int>(c * height + s * width);
        AddSingle("rotate", {{"angle", Fixed6(angle) + "*PI/180"},
                             {"out_w", Int(newWidth)},
                             {"out_h", Int(newHeight)}});
        width = newWidth;
        height = newHeight;
        return 0;
    } else {
        return 0;
    }
    // A transpose swaps the picture's sides and inverts its pixel aspect.
    std::swap(width, height);
    if (sampleAspect.num != 0 && sampleAspect.den != 0) {
        sampleAspect = av_inv_q(sampleAspect);
    }
    return 0;
}

int MCVideoFilterPlus::RotateText(const std::string& degrees) {
    double value = 0;
    const char* begin = degrees.data();
    const char* end = begin + degrees.size();
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // Text that is not wholly a number, such as "90deg" or "", becomes 0, which Rotate treats as
    // no turn, so this never fails. "90" takes the transpose path.
    if (ec != std::errc() || ptr != end) {
        value = 0;
    }
    return Rotate(value);
}

int MCVideoFilterPlus::Deinterlace() {
    AddSingle("yadif", {});
    return 0;
}

int MCVideoFilterPlus::ColorBalance(double red, double green, double blue) {
    std::string r = Shortest(red);
    std::string g = Shortest(green);
    std::string b = Shortest(blue);
    // Each colour's value goes to its shadows, midtones and highlights.
    AddSingle("colorbalance", {{"rs", r},
                               {"rm", r},
                               {"rh", r},
                               {"gs", g},
                               {"gm", g},
                               {"gh", g},
                               {"bs", b},
                               {"bm", b},
                               {"bh", b}});
    return 0;
}

int MCVideoFilterPlus::SetSpeed(double speed) {
    // Speed 2 gives "0.500000*PTS".
    AddSingle("setpts", {{"", Fixed6(1.0 / speed) + "*PTS"}});
    return 0;
}

int MCVideoFilterPlus::Equalize(double contrast, double brightness, double saturation) {
    AddSingle("eq", {{"contrast", Shortest(contrast)},
                     {"brightness", Shortest(brightness)},
                     {"saturation", Shortest(saturation)}});
    return 0;
}

int MCVideoFilterPlus::Palette(bool hasPaletteImage, const std::string& paletteImage) {
    if (hasPaletteImage) {
        std::string movie = NewLabel("movie");
        chain.AddFilter({}, "movie", {{"filename", QuotedPath(paletteImage)}}, {movie});
        std::string used = NewLabel("paletteuse");
        // The image's decoded picture is a fixed palette on paletteuse input 1.
        chain.AddFilter({current, movie}, "paletteuse", {{"diff_mode", "rectangle"}}, {used});
        current = used;
        return 0;
    }
    // The split's two outputs take two labels. The first feeds palettegen, and the second is
    // paletteuse input 0, with the new palette on input 1.
    std::string first = NewLabel("split");
    std::string second = NewLabel("split");
    chain.AddFilter({current}, "split", {}, {first, second});
    std::string palette = NewLabel("palettegen");
    chain.AddFilter({first}, "palettegen", {{"stats_mode", "single"}, {"reserve_transparent", "0"}},
                    {palette});
    std::string used = NewLabel("paletteuse");
    chain.AddFilter({second, palette}, "paletteuse", {{"new", "1"}}, {used});
    current = used;
    return 0;
}

int MCVideoFilterPlus::BurnSubtitles(const std::string& path, int codedWidth, int codedHeight,
                                     AVRational aspect) {
    MCFilterPads placed;
    int result = AddSubtitles(path, codedWidth, codedHeight, aspect, &placed);
    // A negative result, or a success that placed no filter, returns at once. In the second case
    // current stays as it was and no pad is recorded.
    if (result < 0 || placed.inFilter == nullptr) {
        return result;
    }
    // The group reads the current picture and gives out a new label, as a
    // text filter would; Configure joins both ends by label.
    directInputs_.push_back({current, placed.inFilter, placed.inPad});
    chain.AddBalance(current, 1);
    std::string label = NewLabel("subtitles");
    directOutputs_.push_back({label, placed.outFilter, placed.outPad});
    chain.AddBalance(label, -1);
    current = label;
    return 0;
}

AVFilterGraph* MCVideoFilterPlus::Fail(int code) {
    // Every failing path of Configure passes its code through here, so lastResult keeps it.
    lastResult = code;
    return nullptr;
}

AVFilterGraph* MCVideoFilterPlus::Configure() {
    if (!graph || tail == nullptr || bufferSink == nullptr) {
        return Fail(AVERROR(EINVAL));
    }
    std::string text;
    // Finish writes the text running from "in" to current; a chain it cannot close gives EINVAL.
    if (chain.Finish({"in"}, {current}, &text) < 0) {
        return Fail(AVERROR(EINVAL));
    }
    // Pads that exist before the parse: the source's output behind "in", the
    // sink's input behind the current label, and the direct filters' pads.
    std::vector<LabelledPad> outputs = directOutputs_;
    outputs.push_back({"in", tail, 0});
    std::vector<LabelledPad> inputs = directInputs_;
    inputs.push_back({current, bufferSink, 0});

    // Labels that join two existing pads need no text.
    for (auto out = outputs.begin(); out != outputs.end();) {
        auto in = inputs.begin();
        while (in != inputs.end() && in->label != out->label) {
            ++in;
        }
        if (in == inputs.end()) {
            ++out;
            continue;
        }
        int result = avfilter_link(out->filter, out->pad, in->filter, in->pad);
        if (result < 0) {
            return Fail(result);
        }
        inputs.erase(in);
        out = outputs.erase(out);
    }

    if (!text.empty()) {
        InOutList openOutputs;
        InOutList openInputs;
        // Pads still unmatched go to the parser under their labels, so that labels in the text can
        // join them.
        for (const LabelledPad& pad : outputs) {
            if (!openOutputs.Add(pad.label, pad.filter, pad.pad)) {
                return Fail(AVERROR(ENOMEM));
            }
        }
        for (const LabelledPad& pad : inputs) {
            if (!openInputs.Add(pad.label, pad.filter, pad.pad)) {
                return Fail(AVERROR(ENOMEM));
            }
        }
        // The parser takes and may replace both lists through raw pointers; whatever it hands back
        // is owned again by the holders and freed with them.
        AVFilterInOut* in = openInputs.head.release();
        AVFilterInOut* out = openOutputs.head.release();
        int result = avfilter_graph_parse_ptr(graph.get(), text.c_str(), &in, &out, nullptr);
        openInputs.head.reset(in);
        openOutputs.head.reset(out);
        if (result < 0) {
            ForgetFilters();
            return Fail(result);
        }
        if (openInputs.head || openOutputs.head) {
            return Fail(AVERROR(EINVAL));  // a label the text never joined
        }
    } else if (!outputs.empty() || !inputs.empty()) {
        return Fail(AVERROR(EINVAL));
    }

    int result = avfilter_graph_config(graph.get(), nullptr);
    if (result < 0) {
        return Fail(result);
    }
    // Only a run in which every step passed sets configured and clears lastResult.
    configured = true;
    lastResult = 0;
    return graph.get();
}
