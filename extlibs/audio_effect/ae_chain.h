#pragma once

// Library-internal: the filter graph a linker builds from its effects, and
// the effect base class that knows how to add itself to it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "extlibs/audio_effect/ae_effect.h"

namespace VAE::detail {

using FilterOptions = std::vector<std::pair<std::string, std::string>>;

// The graph under construction: new filters are linked behind the tail.
class AEChain {
public:
    explicit AEChain(AVFilterGraph* graph) : graph_(graph) {}

    // Creates a filter with its options, unlinked.
    int Create(const char* filterName, const FilterOptions& options, AVFilterContext** created);
    // Creates a filter, links the tail into its first input and makes it the tail.
    int Append(const char* filterName, const FilterOptions& options);
    // Creates an audio buffer source (time base 1/rate), unlinked.
    int CreateSource(AVSampleFormat format, int rate, const AVChannelLayout& layout,
                     AVFilterContext** created);

    AVFilterContext* Tail() const { return tail_; }
    void SetTail(AVFilterContext* tail) { tail_ = tail; }

    // Product of the tempo factors of the effects so far.
    double Tempo() const { return tempo_; }
    void ScaleTempo(double factor) { tempo_ *= factor; }

private:
    AVFilterGraph* graph_;
    AVFilterContext* tail_ = nullptr;
    int counter_ = 0;
    double tempo_ = 1.0;
};

// Base of every effect the library makes.
class AEEffect : public IAEEffect {
public:
    AEArg& GetArg() override { return arg_; }

    // Adds the effect's filters behind the chain's tail, reading the
    // arguments. A bad argument gives AVERROR(EINVAL).
    virtual int Append(AEChain& chain) = 0;
    // Gives an input of the effect's own (a mixed file) what the graph asked
    // for. *fed tells whether anything was given or closed.
    virtual int FeedSideInput(bool* fed) {
        *fed = false;
        return 0;
    }

protected:
    AEArg arg_;
};

// Text of a number for filter options, independent of the locale.
std::string FormatNumber(double value);
// `mask` when it is a native mask of `channels` channels, else the default
// layout for the count; counts without a default get the first channels of
// the native order, so they can still be remixed.
void MakeLayout(int channels, uint64_t mask, AVChannelLayout* layout);
// Native mask of a layout whose channel count matches, else 0.
uint64_t LayoutMask(const AVChannelLayout& layout);
// Text of a layout for the "aformat" filter.
std::string LayoutText(const AVChannelLayout& layout);
// A silent frame of `samples` samples; its buffers are new.
int MakeSilentFrame(AVSampleFormat format, int rate, const AVChannelLayout& layout, int samples,
                    AVFrame* frame);

}  // namespace VAE::detail
