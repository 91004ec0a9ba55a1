/*
 * Stretches the second of two adjacent audio frames over both of them. Its samples are resampled
 * to the combined count; the first part then overwrites the first frame and the rest overwrites
 * the second. The first frame's own samples are discarded. Frames that differ in rate, format or
 * channel count are left as they are, and 0 is returned.
 */
#include "engine/audio/stretch_frame_pair.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "engine/av_ptr.h"

int StretchFramePair(AVFrame* first, AVFrame* second) {
    if (first == nullptr || second == nullptr) return AVERROR(EINVAL);
    if (first->sample_rate != second->sample_rate || first->format != second->format ||
        first->ch_layout.nb_channels != second->ch_layout.nb_channels) {
        return 0;
    }
    const int firstCount = first->nb_samples;
    const int secondCount = second->nb_samples;
    // The sum is checked before it is formed, so it cannot overflow int.
    if (firstCount <= 0 || secondCount <= 0 || firstCount > INT_MAX - secondCount) {
        return AVERROR(EINVAL);
    }
    const int total = firstCount + secondCount;
    const auto format = static_cast<AVSampleFormat>(second->format);
    const int channels = second->ch_layout.nb_channels;

    // The counts stand in for the rates: secondCount samples become total.
    SwrContext* raw = nullptr;
    // Passing the sample counts as rates makes the resampler turn 1024 input samples into 2048
    // when the first frame also has 1024.
    int ret = swr_alloc_set_opts2(&raw, &second->ch_layout, format, total, &second->ch_layout,
                                  format, secondCount, 0, nullptr);
    MCSwrPtr swr(raw);
    if (ret < 0) return ret;
    ret = swr_init(swr.get());
    if (ret < 0) return ret;

    MCFramePtr stretched(av_frame_alloc());
    if (!stretched) return AVERROR(ENOMEM);
    stretched->format = format;
    stretched->nb_samples = total;
    ret = av_channel_layout_copy(&stretched->ch_layout, &second->ch_layout);
    if (ret >= 0) ret = av_frame_get_buffer(stretched.get(), 0);
    if (ret < 0) return ret;
    // Whatever the resampler does not deliver stays silent.
    ret = av_samples_set_silence(stretched->extended_data, 0, total, channels, format);
    if (ret < 0) return ret;

    int produced = swr_convert(swr.get(), stretched->extended_data, total,
                               const_cast<const uint8_t**>(second->extended_data), secondCount);
    if (produced < 0) return produced;
    // When the drain returns no more samples, the rest of the tail keeps the silence written
    // above.
    while (produced < total) {
        // The resampler's delay: drain it into the rest of the buffer.
        const int planeCount = av_sample_fmt_is_planar(format) ? channels : 1;
        // Byte offset per written sample: interleaved stereo s16 has one plane and 4 bytes per
        // sample, while planar stereo float has two planes of 4 bytes each.
        const int bytes = av_get_bytes_per_sample(format) * (planeCount == 1 ? channels : 1);
        std::vector<uint8_t*> planes(planeCount);
        for (int p = 0; p < planeCount; ++p) {
            planes[p] = stretched->extended_data[p] + static_cast<ptrdiff_t>(produced) * bytes;
        }
        const int more = swr_convert(swr.get(), planes.data(), total - produced, nullptr, 0);
        if (more < 0) return more;
        if (more == 0) break;
        produced += more;
    }

    // Both frames are made writable before copying, so buffers shared with other references are
    // not overwritten.
    ret = av_frame_make_writable(first);
    if (ret >= 0) ret = av_frame_make_writable(second);
    if (ret < 0) return ret;
    ret = av_samples_copy(first->extended_data, stretched->extended_data, 0, 0, firstCount,
                          channels, format);
    if (ret < 0) return ret;
    return av_samples_copy(second->extended_data, stretched->extended_data, 0, firstCount,
                           secondCount, channels, format);
}
