/*
 * Runs a list of effects over a stream of audio frames. Effects and formats are set first;
 * Run(true) builds one graph (source, each effect's filters in the order added, aresample and
 * aformat to the output format, sink) and opens a sample FIFO. SendFrame pushes a frame and Pump
 * moves finished frames from the sink into the FIFO, feeding effects' side inputs while the graph
 * waits on them; ReceiveFrame cuts the FIFO into frames timed in output samples. Run(false) closes
 * the input and drains the graph. TakeOutputFrom puts what a previous linker still holds ahead of
 * this one's samples.
 */
#include "extlibs/audio_effect/ae_linker.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "extlibs/audio_effect/ae_chain.h"

namespace VAE {
namespace {

using detail::AEEffect;

struct GraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// SWR's limit on channels.
constexpr int kMaxChannels = 64;

// A format must map to an FFmpeg sample format and have 1 to 64 channels and a positive rate.
bool Usable(const AEAudioFormat& format) {
    return AefmtToFffmt(format.format) != AV_SAMPLE_FMT_NONE && format.channels > 0 &&
           format.channels <= kMaxChannels && format.sampleRate > 0;
}

class AELinkerFfmpeg final : public IAELinkerFfmpeg {
public:
    AELinkerFfmpeg() : in_(av_frame_alloc()), out_(av_frame_alloc()) {}
    ~AELinkerFfmpeg() override {
        // The graph goes before the effects whose side sources live in it.
        graph_.reset();
        av_channel_layout_uninit(&inLayout_);
        av_channel_layout_uninit(&outLayout_);
    }
    AELinkerFfmpeg(const AELinkerFfmpeg&) = delete;
    AELinkerFfmpeg& operator=(const AELinkerFfmpeg&) = delete;

    int SendFrame(const AVFrame* frame) override;
    AEFramePtr ReceiveFrame(int samples, bool draining) override;
    int AddEffect(std::unique_ptr<IAEEffect> effect) override;
    int SetFormat(const AEAudioFormat& in, const AEAudioFormat& out) override;
    int64_t GetBufferedSamples() const override {
        return fifo_ ? av_audio_fifo_size(fifo_.get()) : 0;
    }
    int Run(bool start) override { return start ? Start() : EndInput(); }
    int TakeOutputFrom(IAELinkerFfmpeg& previous) override;

private:
    int Start();
    int BuildGraph();
    int EndInput();
    int Pump();
    int Store(AVFrame* frame);

    std::vector<std::unique_ptr<AEEffect>> effects_;
    AEAudioFormat inFormat_;
    AEAudioFormat outFormat_;
    bool formatSet_ = false;
    AVChannelLayout inLayout_{};
    AVChannelLayout outLayout_{};

    std::unique_ptr<AVFilterGraph, GraphDeleter> graph_;
    AVFilterContext* source_ = nullptr;  // owned by the graph
    AVFilterContext* sink_ = nullptr;    // owned by the graph
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo_;
    AEFramePtr in_;   // scratch: our reference of an input frame
    AEFramePtr out_;  // scratch: a frame from the sink
    double tempo_ = 1.0;
    bool running_ = false;
    bool inputEnded_ = false;
    int64_t inputSamples_ = 0;  // samples sent, the graph's own timestamps
    bool ptsKnown_ = false;
    int64_t nextPts_ = 0;  // timestamp of the first sample in the output buffer
};

// Effects can be added only before the graph exists. A rejected effect is destroyed with the
// parameter; an accepted one is owned by effects_ through its AEEffect pointer.
int AELinkerFfmpeg::AddEffect(std::unique_ptr<IAEEffect> effect) {
    if (graph_) return AVERROR(EINVAL);
    auto* ours = dynamic_cast<AEEffect*>(effect.get());
    if (ours == nullptr) return AVERROR(EINVAL);  // only effects made by GnrEffect
    effect.release();
    effects_.emplace_back(ours);
    return 0;
}

// Layouts come from count and mask through MakeLayout, so a mask that does not match the count is
// replaced by the default layout.
int AELinkerFfmpeg::SetFormat(const AEAudioFormat& in, const AEAudioFormat& out) {
    if (graph_) return AVERROR(EINVAL);
    if (!Usable(in) || !Usable(out)) return AVERROR(EINVAL);
    inFormat_ = in;
    outFormat_ = out;
    detail::MakeLayout(in.channels, in.channelMask, &inLayout_);
    detail::MakeLayout(out.channels, out.channelMask, &outLayout_);
    formatSet_ = true;
    return 0;
}

int AELinkerFfmpeg::Start() {
    // A linker starts at most once: the graph stays after EndInput, so a second Run(true) fails.
    if (graph_ || !formatSet_ || !in_ || !out_) return AVERROR(EINVAL);
    const int ret = BuildGraph();
    // A failed build drops the partial graph, leaving graph_ null.
    if (ret < 0) {
        graph_.reset();
        return ret;
    }
    // The FIFO holds output-format samples; 4096 is only the first capacity, as writes enlarge it.
    fifo_.reset(av_audio_fifo_alloc(static_cast<AVSampleFormat>(AefmtToFffmt(outFormat_.format)),
                                    outFormat_.channels, 4096));
    if (!fifo_) {
        graph_.reset();
        return AVERROR(ENOMEM);
    }
    running_ = true;
    return 0;
}

int AELinkerFfmpeg::BuildGraph() {
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) return AVERROR(ENOMEM);
    graph_->nb_threads = 1;  // audio filters have no slice threading to gain from

    detail::AEChain chain(graph_.get());
    const auto inFormat = static_cast<AVSampleFormat>(AefmtToFffmt(inFormat_.format));
    int ret = chain.CreateSource(inFormat, inFormat_.sampleRate, inLayout_, &source_);
    if (ret < 0) return ret;
    chain.SetTail(source_);
    for (const auto& effect : effects_) {
        ret = effect->Append(chain);
        if (ret < 0) return ret;
    }

    const auto outFormat = static_cast<AVSampleFormat>(AefmtToFffmt(outFormat_.format));
    // Whatever the effects leave is converted here to the output format, rate and layout, so
    // frames at the sink match outFormat_.
    ret = chain.Append("aresample", {});
    if (ret < 0) return ret;
    ret = chain.Append("aformat", {{"sample_fmts", av_get_sample_fmt_name(outFormat)},
                                   {"sample_rates", std::to_string(outFormat_.sampleRate)},
                                   {"channel_layouts", detail::LayoutText(outLayout_)}});
    if (ret < 0) return ret;
    ret = chain.Create("abuffersink", {}, &sink_);
    if (ret < 0) return ret;
    ret = avfilter_link(chain.Tail(), 0, sink_, 0);
    if (ret < 0) return ret;
    ret = avfilter_graph_config(graph_.get(), nullptr);
    if (ret < 0) return ret;
    // The product of the speed ratios, read once the graph is configured.
    tempo_ = chain.Tempo();
    return 0;
}

int AELinkerFfmpeg::SendFrame(const AVFrame* frame) {
    if (!running_ || frame == nullptr) return AVERROR(EINVAL);
    // Empty frames are accepted and ignored; only the channel count, not the caller's layout, has
    // to match.
    if (frame->nb_samples <= 0) return 0;
    if (frame->format != AefmtToFffmt(inFormat_.format) ||
        frame->sample_rate != inFormat_.sampleRate ||
        frame->ch_layout.nb_channels != inFormat_.channels) {
        return AVERROR(EINVAL);
    }
    // The first frame fixes the output timeline: its pts, counted in input samples, is rescaled to
    // the output rate and divided by the tempo. With 48000 at 48 kHz in, 44.1 kHz out and tempo 2,
    // nextPts_ starts at 22050; a missing pts counts as 0.
    if (!ptsKnown_) {
        const int64_t first = frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts;
        if (tempo_ == 1.0) {
            nextPts_ = av_rescale(first, outFormat_.sampleRate, inFormat_.sampleRate);
        } else {
            nextPts_ = std::llround(static_cast<long double>(first) * outFormat_.sampleRate /
                                    inFormat_.sampleRate / tempo_);
        }
        ptsKnown_ = true;
    }

    int ret = av_frame_ref(in_.get(), frame);
    if (ret < 0) return ret;
    // The source checks the layout exactly; the caller's may name the same
    // channels differently or not at all.
    av_channel_layout_uninit(&in_->ch_layout);
    ret = av_channel_layout_copy(&in_->ch_layout, &inLayout_);
    if (ret < 0) {
        av_frame_unref(in_.get());
        return ret;
    }
    // Inside the graph timestamps are a running sample count from 0, so gaps or jumps in the
    // caller's later pts never reach the filters.
    in_->pts = inputSamples_;
    inputSamples_ += frame->nb_samples;
    ret = av_buffersrc_add_frame_flags(source_, in_.get(), 0);
    av_frame_unref(in_.get());
    if (ret < 0) return ret;
    return Pump();
}

int AELinkerFfmpeg::EndInput() {
    if (!graph_) return AVERROR(EINVAL);
    // Ending twice is harmless; running_ turns false so SendFrame refuses further frames.
    if (inputEnded_) return 0;
    running_ = false;
    inputEnded_ = true;
    // Closing at the count of samples sent marks where the input ends; the pump then drains what
    // the filters still hold.
    const int ret = av_buffersrc_close(source_, inputSamples_, 0);
    if (ret < 0) return ret;
    return Pump();
}

int AELinkerFfmpeg::Pump() {
    for (;;) {
        // Frames are taken until the sink has none; each is copied into the FIFO and its reference
        // dropped.
        int ret = av_buffersink_get_frame(sink_, out_.get());
        if (ret >= 0) {
            ret = Store(out_.get());
            av_frame_unref(out_.get());
            if (ret < 0) return ret;
            continue;
        }
        if (ret == AVERROR_EOF) return 0;
        if (ret != AVERROR(EAGAIN)) return ret;
        // The graph waits: either for the caller's next frame or for a side
        // input of an effect, which is fed here.
        bool fedAny = false;
        for (const auto& effect : effects_) {
            bool fed = false;
            ret = effect->FeedSideInput(&fed);
            if (ret < 0) return ret;
            fedAny = fedAny || fed;
        }
        // No effect had anything to give, so the graph is waiting for the caller's next frame.
        if (!fedAny) return 0;
    }
}

int AELinkerFfmpeg::Store(AVFrame* frame) {
    // The final aformat fixes format and channels, so a mismatch here is treated as an internal
    // error.
    if (frame->format != AefmtToFffmt(outFormat_.format) ||
        frame->ch_layout.nb_channels != outFormat_.channels) {
        return AVERROR_BUG;
    }
    const int written = av_audio_fifo_write(
        fifo_.get(), reinterpret_cast<void**>(frame->extended_data), frame->nb_samples);
    if (written < 0) return written;
    return written < frame->nb_samples ? AVERROR(ENOMEM) : 0;
}

AEFramePtr AELinkerFfmpeg::ReceiveFrame(int samples, bool draining) {
    const int64_t ready = GetBufferedSamples();
    if (samples <= 0 || ready <= 0) return nullptr;
    // Outside draining only whole frames are given; while draining the last, shorter part comes
    // out too. A null result means too little is buffered or an allocation failed.
    if (!draining && ready < samples) return nullptr;
    const int taken = static_cast<int>(std::min<int64_t>(ready, samples));

    AEFramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    const auto format = static_cast<AVSampleFormat>(AefmtToFffmt(outFormat_.format));
    frame->format = format;
    frame->sample_rate = outFormat_.sampleRate;
    frame->nb_samples = samples;
    if (av_channel_layout_copy(&frame->ch_layout, &outLayout_) < 0) return nullptr;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    // The buffer is sized for the full request; when fewer samples are left, e.g. 300 of 1024, all
    // of it is silenced and the frame reports 300 samples.
    if (taken < samples &&
        av_samples_set_silence(frame->extended_data, 0, samples, outFormat_.channels, format) < 0) {
        return nullptr;
    }
    if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->extended_data), taken) !=
        taken) {
        return nullptr;
    }
    frame->nb_samples = taken;
    frame->pts = nextPts_;
    nextPts_ += taken;
    return frame;
}

int AELinkerFfmpeg::TakeOutputFrom(IAELinkerFfmpeg& previous) {
    auto* other = dynamic_cast<AELinkerFfmpeg*>(&previous);
    // This linker must be running, and the other must be a different linker of the same class.
    if (other == nullptr || other == this || !running_) return AVERROR(EINVAL);
    if (!other->graph_) return 0;  // never started: holds nothing
    // Ending the previous linker's input drains its graph into its FIFO before that FIFO is read.
    int ret = other->EndInput();
    if (ret < 0) return ret;
    const int held = av_audio_fifo_size(other->fifo_.get());
    if (held > 0) {
        if (other->outFormat_.format != outFormat_.format ||
            other->outFormat_.channels != outFormat_.channels ||
            other->outFormat_.sampleRate != outFormat_.sampleRate) {
            return AVERROR(EINVAL);
        }
        // The older samples go first: the previous ones, then our own.
        std::unique_ptr<AVAudioFifo, FifoDeleter> joined(
            av_audio_fifo_alloc(static_cast<AVSampleFormat>(AefmtToFffmt(outFormat_.format)),
                                outFormat_.channels, held + av_audio_fifo_size(fifo_.get())));
        if (!joined) return AVERROR(ENOMEM);
        // Each FIFO is read out whole through one temporary frame into the joined one: if the
        // previous holds 500 and this one 200, the joined FIFO of 700 gives the previous 500
        // first, and the previous FIFO is left empty.
        for (AVAudioFifo* from : {other->fifo_.get(), fifo_.get()}) {
            const int count = av_audio_fifo_size(from);
            if (count == 0) continue;
            AEFramePtr piece(av_frame_alloc());
            if (!piece) return AVERROR(ENOMEM);
            piece->format = AefmtToFffmt(outFormat_.format);
            piece->nb_samples = count;
            ret = av_channel_layout_copy(&piece->ch_layout, &outLayout_);
            if (ret >= 0) ret = av_frame_get_buffer(piece.get(), 0);
            if (ret < 0) return ret;
            void** planes = reinterpret_cast<void**>(piece->extended_data);
            if (av_audio_fifo_read(from, planes, count) != count ||
                av_audio_fifo_write(joined.get(), planes, count) != count) {
                return AVERROR(ENOMEM);
            }
        }
        fifo_ = std::move(joined);
    }
    if (other->ptsKnown_) {
        // Timestamps continue where the previous linker would have gone on.
        nextPts_ = other->nextPts_;
        ptsKnown_ = true;
    }
    return 0;
}

}  // namespace

std::unique_ptr<IAELinkerFfmpeg> GnrLinkerFfmpeg() {
    return std::make_unique<AELinkerFfmpeg>();
}

}  // namespace VAE
