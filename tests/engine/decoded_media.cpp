/*
 * Decodes whole files for tests that compare outputs with their sources. Pictures keeps the first
 * plane of each video frame. Samples converts each audio frame to interleaved float at the frame's
 * own rate and layout. Rms measures loudness over a time window of that result. Both decoders go
 * through DecodeAll, which wraps e2e::DecodeEach and never asks it to stop early.
 */
#include "decoded_media.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "engine/av_ptr.h"

namespace decoded {

namespace {

// Every frame of the best stream of the kind.
template <typename Take>
bool DecodeAll(const std::string& path, AVMediaType kind, Take take) {
    return e2e::DecodeEach(path, kind, [&](AVFrame* frame, const AVStream*) {
        take(frame);
        return true;
    });
}

}  // namespace

std::vector<e2e::Picture> Pictures(const std::string& path) {
    std::vector<e2e::Picture> pictures;
    DecodeAll(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* frame) {
        e2e::Picture picture;
        picture.width = frame->width;
        picture.height = frame->height;
        for (int y = 0; y < frame->height; ++y) {
            // Rows are copied one at a time because linesize can exceed width, so the copy drops
            // any padding at the end of each row; only plane 0 is kept.
            const uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
            picture.luma.insert(picture.luma.end(), row, row + frame->width);
        }
        pictures.push_back(std::move(picture));
    });
    return pictures;
}

Sound Samples(const std::string& path) {
    Sound sound;
    MCSwrPtr resampler;
    DecodeAll(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* frame) {
        // The resampler is built from the first frame that reaches here and is then reused. Rate
        // and layout stay as they are and only the sample format becomes float, so rate and
        // channels are taken from that first frame.
        if (!resampler) {
            SwrContext* made = nullptr;
            AVChannelLayout layout = frame->ch_layout;
            if (swr_alloc_set_opts2(&made, &layout, AV_SAMPLE_FMT_FLT, frame->sample_rate, &layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                    0, nullptr) < 0 ||
                swr_init(made) < 0) {
                swr_free(&made);
                // If setup fails, this frame is dropped and the resampler stays unset, so the next
                // frame tries again.
                return;
            }
            resampler.reset(made);
            sound.sampleRate = frame->sample_rate;
            sound.channels = frame->ch_layout.nb_channels;
        }
        const size_t at = sound.samples.size();
        sound.samples.resize(at + static_cast<size_t>(frame->nb_samples) * sound.channels);
        uint8_t* out = reinterpret_cast<uint8_t*>(sound.samples.data() + at);
        const int converted =
            swr_convert(resampler.get(), &out, frame->nb_samples,
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        // The buffer was sized for the whole frame; it is cut back to what swr_convert produced,
        // and a negative error keeps nothing.
        sound.samples.resize(at + static_cast<size_t>(std::max(converted, 0)) * sound.channels);
    });
    return sound;
}

double Rms(const Sound& sound, double begin, double end) {
    if (sound.channels <= 0 || sound.sampleRate <= 0) return 0;
    // Times map to whole-frame indexes clamped into the buffer, and last is never below first. For
    // example, 0.5 to 1.0 s at 48000 Hz covers frames 24000 to 48000, while an empty or reversed
    // window returns 0.
    const auto frames = static_cast<int64_t>(sound.samples.size() / sound.channels);
    const int64_t first =
        std::clamp<int64_t>(static_cast<int64_t>(begin * sound.sampleRate), 0, frames);
    const int64_t last =
        std::clamp<int64_t>(static_cast<int64_t>(end * sound.sampleRate), first, frames);
    double sum = 0;
    for (int64_t i = first * sound.channels; i < last * sound.channels; ++i) {
        sum += static_cast<double>(sound.samples[i]) * sound.samples[i];
    }
    const int64_t count = (last - first) * sound.channels;
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

}  // namespace decoded
