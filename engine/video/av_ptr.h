/*
 * Each deleter passes FFmpeg's own free function the address of a local copy of the pointer. The
 * matching unique_ptr alias then releases its frame, filter graph or in/out list when it goes out
 * of scope.
 */
#pragma once

// Owners for the FFmpeg objects of the picture pipeline.

#include <memory>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
}

struct MCFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using MCFramePtr = std::unique_ptr<AVFrame, MCFrameFree>;

struct MCFilterGraphFree {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using MCFilterGraphPtr = std::unique_ptr<AVFilterGraph, MCFilterGraphFree>;

struct MCFilterInOutFree {
    void operator()(AVFilterInOut* list) const { avfilter_inout_free(&list); }
};
using MCFilterInOutPtr = std::unique_ptr<AVFilterInOut, MCFilterInOutFree>;
