/*
 * Builds the filter graph for the effect library. AEChain allocates each filter in its graph under
 * a name made unique by a running counter, sets its options and initializes it. Append also links
 * the tail's first output into the new filter and makes that filter the tail, so effects calling
 * Append in turn form one chain. Create and CreateSource leave filters unlinked and the tail
 * untouched, for branches the caller wires itself. The free helpers turn numbers and layouts into
 * option text and build silent frames.
 */
#include "extlibs/audio_effect/ae_chain.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace VAE::detail {

int AEChain::Create(const char* filterName, const FilterOptions& options,
                    AVFilterContext** created) {
    const AVFilter* filter = avfilter_get_by_name(filterName);
    if (filter == nullptr) return AVERROR_FILTER_NOT_FOUND;
    // The counter is shared by all filters of the chain, so a source named "abuffer0" followed by
    // an atempo gives "atempo1".
    const std::string name = std::string(filterName) + std::to_string(counter_++);
    AVFilterContext* context = avfilter_graph_alloc_filter(graph_, filter, name.c_str());
    if (context == nullptr) return AVERROR(ENOMEM);
    for (const auto& [key, value] : options) {
        // AV_OPT_SEARCH_CHILDREN lets a key reach the filter's private options; on the first
        // failing key the allocated context stays in the graph and is freed with it.
        const int ret = av_opt_set(context, key.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (ret < 0) return ret;
    }
    const int ret = avfilter_init_str(context, nullptr);
    if (ret < 0) return ret;
    *created = context;
    return 0;
}

int AEChain::Append(const char* filterName, const FilterOptions& options) {
    AVFilterContext* context = nullptr;
    int ret = Create(filterName, options, &context);
    if (ret < 0) return ret;
    // Needs a tail from SetTail first; if linking fails, the new filter stays in the graph
    // unlinked and the tail is unchanged.
    ret = avfilter_link(tail_, 0, context, 0);
    if (ret < 0) return ret;
    tail_ = context;
    return 0;
}

int AEChain::CreateSource(AVSampleFormat format, int rate, const AVChannelLayout& layout,
                          AVFilterContext** created) {
    const AVFilter* filter = avfilter_get_by_name("abuffer");
    if (filter == nullptr) return AVERROR_FILTER_NOT_FOUND;
    const std::string name = "abuffer" + std::to_string(counter_++);
    AVFilterContext* context = avfilter_graph_alloc_filter(graph_, filter, name.c_str());
    if (context == nullptr) return AVERROR(ENOMEM);

    AVBufferSrcParameters* params = av_buffersrc_parameters_alloc();
    if (params == nullptr) return AVERROR(ENOMEM);
    params->format = format;
    params->sample_rate = rate;
    params->time_base = AVRational{1, rate};
    int ret = av_channel_layout_copy(&params->ch_layout, &layout);
    if (ret >= 0) ret = av_buffersrc_parameters_set(context, params);
    // The parameters' own layout copy is released whether or not setting them succeeded.
    av_channel_layout_uninit(&params->ch_layout);
    av_free(params);
    if (ret < 0) return ret;

    ret = avfilter_init_str(context, nullptr);
    if (ret < 0) return ret;
    *created = context;
    return 0;
}

std::string FormatNumber(double value) {
    std::array<char, 64> text{};
    // Without a format argument to_chars writes the shortest text that reads back to the same
    // double, with '.' whatever the locale: 1.25 gives "1.25".
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

void MakeLayout(int channels, uint64_t mask, AVChannelLayout* layout) {
    av_channel_layout_uninit(layout);
    // A mask is used only when its bit count equals the channel count: 2 channels with 0x3 keep
    // 0x3, while 2 with 0x7 fall back to the default.
    if (mask != 0 && std::popcount(mask) == channels) {
        av_channel_layout_from_mask(layout, mask);
        return;
    }
    av_channel_layout_default(layout, channels);
    // Counts whose default is native, counts up to 8 and counts from 64 keep the default.
    if (layout->order == AV_CHANNEL_ORDER_NATIVE || channels <= 8 || channels >= 64) return;
    // Beyond 7.1 the resampler remixes only layouts with paired sides, so the
    // extra channels are taken such that every left has its right.
    uint64_t chosen = AV_CH_LAYOUT_7POINT1;
    // Example for 11 channels: 3 extra, an odd number, so back center is added; the next 2 take
    // front left and right of center, giving 7.1 plus 3. Any further extras take the lowest native
    // bits not yet chosen.
    int extra = channels - 8;
    if (extra % 2 != 0) {
        chosen |= AV_CH_BACK_CENTER;
        --extra;
    }
    if (extra >= 2) {
        chosen |= AV_CH_FRONT_LEFT_OF_CENTER | AV_CH_FRONT_RIGHT_OF_CENTER;
        extra -= 2;
    }
    for (int bit = 0; bit < 64 && extra > 0; ++bit) {
        const uint64_t channel = uint64_t{1} << bit;
        const bool paired = (channel & (AV_CH_FRONT_LEFT_OF_CENTER | AV_CH_FRONT_RIGHT_OF_CENTER |
                                        AV_CH_BACK_CENTER)) != 0;
        if ((chosen & channel) != 0 || paired) continue;
        chosen |= channel;
        --extra;
    }
    av_channel_layout_uninit(layout);
    av_channel_layout_from_mask(layout, chosen);
}

uint64_t LayoutMask(const AVChannelLayout& layout) {
    if (layout.order != AV_CHANNEL_ORDER_NATIVE || layout.nb_channels <= 0) return 0;
    if (std::popcount(layout.u.mask) != layout.nb_channels) return 0;
    return layout.u.mask;
}

std::string LayoutText(const AVChannelLayout& layout) {
    std::array<char, 64> text{};
    if (const uint64_t mask = LayoutMask(layout); mask != 0) {
        std::snprintf(text.data(), text.size(), "0x%llx", static_cast<unsigned long long>(mask));
    } else {
        std::snprintf(text.data(), text.size(), "%d channels", layout.nb_channels);
    }
    return text.data();
}

int MakeSilentFrame(AVSampleFormat format, int rate, const AVChannelLayout& layout, int samples,
                    AVFrame* frame) {
    // The frame is unreferenced first, so a reused frame drops its old buffers before new ones of
    // `samples` samples are allocated and silenced.
    av_frame_unref(frame);
    frame->format = format;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    int ret = av_channel_layout_copy(&frame->ch_layout, &layout);
    if (ret < 0) return ret;
    ret = av_frame_get_buffer(frame, 0);
    if (ret < 0) return ret;
    return av_samples_set_silence(frame->extended_data, 0, samples, layout.nb_channels, format);
}

}  // namespace VAE::detail
