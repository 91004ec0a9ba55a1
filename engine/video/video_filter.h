#pragma once

// The filter graph of one image-converter configuration: the graph, its
// "buffer" source for the main picture and its "buffersink", and the subtitle
// burn-in. Text subtitles go through FFmpeg's "subtitles" filter (libass);
// bitmap subtitles are decoded here and laid over the picture as image layers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include "engine/av_ptr.h"
#include "engine/io/io_stop.h"

class MCSubtitleSource;

// Makes an empty graph with its buffer source and buffersink for the current
// input and output; the image converter implements it.
class IVideoFilterInit {
public:
    virtual ~IVideoFilterInit() = default;
    // callback is passed through untouched and may be null. On success the
    // caller owns *graph. 0 or a negative FFmpeg code.
    virtual int InitFilterGraph(void* callback, AVFilterGraph** graph, AVFilterContext** bufferSrc,
                                AVFilterContext** bufferSink) = 0;
};

// Where a directly created filter group takes the picture in and gives it out.
struct MCFilterPads {
    AVFilterContext* inFilter = nullptr;
    int inPad = 0;
    AVFilterContext* outFilter = nullptr;
    int outPad = 0;
};

class MCVideoFilter {
public:
    MCVideoFilter();
    ~MCVideoFilter();
    MCVideoFilter(const MCVideoFilter&) = delete;
    MCVideoFilter& operator=(const MCVideoFilter&) = delete;

    // -1 without graphInit; otherwise graphInit's result. tail becomes the
    // buffer source either way.
    int InitGraph(void* callback);

    // Creates the filters that burn the subtitle stream of the UTF-8 path into
    // a picture of the tracked size and sampleAspect: one "subtitles" filter
    // for a text codec, or a bitmap layer (buffer -> scale -> overlay) for any
    // other codec. codedWidth x codedHeight is the source picture's coded
    // size, the layer canvas when the subtitle stream states no size of its
    // own. The created
    // filters are not linked to the picture: placed tells where it enters and
    // leaves them (both null when there is no graph; the result is then 0).
    int AddSubtitles(const std::string& path, int codedWidth, int codedHeight,
                     AVRational sampleAspect, MCFilterPads* placed);

    // Takes the frame's reference into the buffer source and supplies every
    // bitmap layer with the subtitle picture valid at the frame's time. A null
    // frame ends the input: end of stream goes into every source, so the
    // graph gives out what it still holds and then AVERROR_EOF.
    int SendFrame(AVFrame* frame);

    AVFilterGraph* Graph() const { return graph.get(); }

    AVFilterContext* bufferSrc = nullptr;
    AVFilterContext* bufferSink = nullptr;
    int width = 0;  // picture size after the filters added so far
    int height = 0;
    AVRational timeBase{1, 90000};          // time base of the main frames
    bool configured = false;                // the graph is configured and takes frames
    IVideoFilterInit* graphInit = nullptr;  // not owned
    MCFilterGraphPtr graph;
    AVFilterContext* tail = nullptr;  // its output is what the label "in" stands for
    int filterCount = 0;              // number in the names of directly created filters
    MCIoStop* ioStop = nullptr;       // the run's, asked by the subtitle files' reads; borrowed

protected:
    // After a failed parse FFmpeg has freed every filter of the graph: forget them.
    void ForgetFilters();

private:
    struct SubtitleLayer;

    int SupplyLayer(SubtitleLayer& layer, int64_t time);

    std::vector<std::unique_ptr<SubtitleLayer>> layers_;
};
