/*
 * Converts decoded audio to the encoder's format through one effect chain in filter_ and can close
 * timestamp gaps with silence. InitConvert reads both formats and builds the chain;
 * SendFrameConvert restamps each frame and, on an input format change, builds a new chain that
 * first hands out what the old one held. Gap silence and the frame behind it stay pending until
 * GetFrameConvert feeds them to the chain piece by piece. GetFrameConvert also carries out a flush
 * that FlushConvert had to put off. nextPts_ is the next expected input timestamp and is rescaled
 * whenever the input rate changes.
 */
#include "engine/audio/audio_convert.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include "extlibs/audio_effect/ae_effect.h"

namespace {

// Reported in place of the library's own code whenever the chain cannot be built or yields no
// frame.
constexpr int kChainFailed = -5;
constexpr char kWhereConfigure[] = "MCAudioConvertBase::ConfigureFilter";
constexpr char kWhereSend[] = "MCAudioConvertBase::SendFrameConvert";
constexpr char kWhereGet[] = "MCAudioConvertBase::GetFrameConvert";
constexpr char kWhereInit[] = "MCAudioConvertBase::InitConvert";
constexpr char kWhereSilence[] = "MCAudioConvertBase::SendSilence";

// Native mask of a layout, counted only when it names as many channels as
// the layout has.
uint64_t MaskOf(const AVChannelLayout& layout) {
    // Other orders, or a mask whose bit count differs from the channel count, give 0 (unknown):
    // mask 0x3 with 2 channels stays 0x3, but with 3 channels it gives 0.
    if (layout.nb_channels <= 0 || layout.order != AV_CHANNEL_ORDER_NATIVE) return 0;
    return std::popcount(layout.u.mask) == layout.nb_channels ? layout.u.mask : 0;
}

}  // namespace

MCAudioConvertBase::MCAudioConvertBase(MCAudioEffectParam settings)
    : settings_(std::move(settings)),
      filter_(std::make_unique<MCAudioFilter>()),
      silence_(av_frame_alloc()) {}

MCAudioConvertBase::~MCAudioConvertBase() = default;

VAE::AEAudioFormat MCAudioConvertBase::InputFormat() const {
    return {VAE::FffmtToAefmt(inFormat_), inChannels_, inRate_, inLayout_};
}

VAE::AEAudioFormat MCAudioConvertBase::OutputFormat() const {
    return {VAE::FffmtToAefmt(outFormat_), outChannels_, outRate_, outLayout_};
}

int MCAudioConvertBase::InitConvert(const AVCodecContext* decoder, const AVCodecContext* encoder,
                                    int64_t startPts) {
    if (decoder == nullptr || encoder == nullptr) {
        SetMCError(&error, AVERROR(EINVAL), kWhereInit);
        return AVERROR(EINVAL);
    }
    inFormat_ = decoder->sample_fmt;
    inChannels_ = decoder->ch_layout.nb_channels;
    inLayout_ = MaskOf(decoder->ch_layout);
    inRate_ = decoder->sample_rate;
    outFormat_ = encoder->sample_fmt;
    outChannels_ = encoder->ch_layout.nb_channels;
    outLayout_ = MaskOf(encoder->ch_layout);
    outRate_ = encoder->sample_rate;
    // Encoders that report no fixed frame size get 2048-sample frames.
    frameSize_ = encoder->frame_size > 0 ? encoder->frame_size : 2048;

    // The max keeps the time base valid when the decoder has no rate; nextPts_ is carried from its
    // previous base into the new one.
    const AVRational inputBase{1, std::max(inRate_, 1)};
    nextPts_ = av_rescale_q(nextPts_, nextPtsTimeBase_, inputBase);
    if (startPts != -1) nextPts_ = startPts;
    // Only the first start of a whole conversion has a lead-in to keep.
    leading_ = !initialised_ && startPts == -1;
    initialised_ = true;
    nextPtsTimeBase_ = inputBase;
    // A restart drops any pending silence or held frame and cancels an earlier flush request.
    ClearPending();
    flushRequested_ = false;
    return ConfigureFilter(settings_);
}

// Taken by value so that the channel reduction below changes only this copy.
int MCAudioConvertBase::ConfigureFilter(MCAudioEffectParam settings) {
    if (inChannels_ > 8) {
        MCAudioEffectItem reduce;
        reduce.type = static_cast<int>(VAE::AEEffectType::FormatConvert);
        reduce.args.SetInt(VAE::kArgChannelsOut, 8);
        reduce.args.SetInt(VAE::kArgRateOut, -1);
        reduce.args.SetInt(VAE::kArgFormatOut, -1);
        settings.effects.insert(settings.effects.begin(), std::move(reduce));
    }
    // Replacing filter_ destroys the old chain unless the caller moved it out first.
    filter_ = std::make_unique<MCAudioFilter>();
    int ret = filter_->AddEffects(settings.effects);
    if (ret == 0) ret = filter_->SetFormat(InputFormat(), OutputFormat());
    if (ret == 0) ret = filter_->Start(frameSize_);
    // Each step runs only after the previous one returned 0.
    if (ret != 0) {
        SetMCError(&error, kChainFailed, kWhereConfigure);
        return kChainFailed;
    }
    return 0;
}

int MCAudioConvertBase::SendFrameConvert(AVFrame* frame) {
    if (frame == nullptr) {
        SetMCError(&error, AVERROR(EINVAL), kWhereSend);
        return AVERROR(EINVAL);
    }
    // Empty frames are dropped without moving nextPts_.
    if (frame->nb_samples <= 0) return 0;
    // Normally nothing is pending here: the caller took frames until EAGAIN.
    int ret = FeedPending(true);
    if (ret < 0) {
        SetMCError(&error, ret, kWhereSend);
        return ret;
    }

    const int channels = frame->ch_layout.nb_channels;
    // An unknown layout's 0 compares like any other mask, so switching between a known and an
    // unknown layout also rebuilds the chain.
    const uint64_t layout = MaskOf(frame->ch_layout);
    // A new sample format needs a new chain as much as a new layout or rate
    // does: the chain's source takes only the format it was built for.
    if (layout != inLayout_ || channels != inChannels_ || frame->sample_rate != inRate_ ||
        frame->format != inFormat_) {
        if (channels <= 0 || frame->sample_rate <= 0) {
            SetMCError(&error, AVERROR(EINVAL), kWhereSend);
            return AVERROR(EINVAL);
        }
        // For example, 44100 at 44100 Hz becomes 48000 at 48000 Hz; with no earlier rate there is
        // nothing to rescale.
        if (inRate_ > 0) {
            nextPts_ =
                av_rescale_q(nextPts_, AVRational{1, inRate_}, AVRational{1, frame->sample_rate});
        }
        inLayout_ = layout;
        inChannels_ = channels;
        inFormat_ = frame->format;
        inRate_ = frame->sample_rate;
        nextPtsTimeBase_ = AVRational{1, inRate_};
        // What the old chain still holds comes out before the new chain's
        // output instead of being dropped.
        std::unique_ptr<MCAudioFilter> previous = std::move(filter_);
        ret = ConfigureFilter(settings_);
        if (ret != 0) return ret;
        if (previous) {
            ret = filter_->TakeOver(*previous);
            if (ret < 0) {
                SetMCError(&error, ret, kWhereSend);
                return ret;
            }
        }
    }

    if (fillGaps_) {
        if (frame->pts != AV_NOPTS_VALUE) {
            const int64_t gap = frame->pts - nextPts_;
            const int64_t limit = std::min<int64_t>(INT_MAX, int64_t{inRate_} * kMaxGapSeconds);
            // Sound that starts after the timeline does (a decoder that
            // drops its first frames, a stream that starts later) keeps its
            // start however short the lead-in: stamped at 0 it would run
            // ahead of the pictures for the whole file.
            const bool fill = leading_ ? gap > 0 : gap * 10 > inRate_;
            // After the first frame, only gaps longer than a tenth of a second are filled: at
            // 48000 Hz a gap of 4801 samples is filled and 4800 is not. Overlaps and gaps at or
            // past the limit stay unfilled, yet the frame is still restamped to nextPts_ below,
            // which closes them up.
            if (fill && gap < limit) {
                silencePts_ = nextPts_;
                pendingSilence_ = gap;
                nextPts_ += gap;
            }
        }
        frame->pts = nextPts_;
        leading_ = false;
    } else if (frame->pts == AV_NOPTS_VALUE) {
        // Without gap filling, frames keep their own timestamps, gaps and overlaps included.
        frame->pts = nextPts_;
    }
    // A 1024-sample frame stamped 5000 makes 6024 the next expected timestamp.
    nextPts_ = frame->pts + frame->nb_samples;

    if (pendingSilence_ > 0) {
        // The frame waits behind the silence.
        pendingFrame_.reset(av_frame_alloc());
        if (!pendingFrame_) ret = AVERROR(ENOMEM);
        if (ret >= 0) ret = av_frame_ref(pendingFrame_.get(), frame);
    } else {
        ret = filter_->SendFrame(frame);
    }
    if (ret < 0) {
        SetMCError(&error, ret, kWhereSend);
        return ret;
    }
    return 0;
}

int MCAudioConvertBase::SendSilence(int samples) {
    if (samples <= 0) return 0;
    int ret = FeedPending(true);
    if (ret < 0) {
        SetMCError(&error, ret, kWhereSilence);
        return ret;
    }
    // The silence is only scheduled here; GetFrameConvert feeds it as frames are taken, and later
    // input is stamped after it.
    silencePts_ = nextPts_;
    pendingSilence_ = samples;
    nextPts_ += samples;
    return 0;
}

int MCAudioConvertBase::GetFrameConvert(AVFrame* frame) {
    if (frame == nullptr) {
        SetMCError(&error, AVERROR(EINVAL), kWhereGet);
        return AVERROR(EINVAL);
    }
    // The frame is emptied first, so any return other than 0 leaves it empty.
    av_frame_unref(frame);
    VAE::AEFramePtr got;
    for (;;) {
        const int64_t ready = filter_->BufferedSamples();
        // While the chain takes input, a frame comes out only once more than frameSize_ samples
        // are buffered, such as 1025 for a frame size of 1024; otherwise one pending piece is fed
        // and the count is checked again.
        if (filter_->Running()) {
            // A count equal to the frame size is not enough yet.
            if (ready > frameSize_) {
                got = filter_->ReceiveFrame(false);
                break;
            }
            const int ret = FeedPending(false);
            if (ret < 0) {
                SetMCError(&error, ret, kWhereGet);
                return ret;
            }
            if (ret > 0) continue;
            if (!flushRequested_) return AVERROR(EAGAIN);
            filter_->Flush();  // deferred until the pending silence was in
            continue;
        }
        // After the flush the chain is drained until it is empty, and then AVERROR_EOF is
        // returned.
        if (ready <= 0) return AVERROR_EOF;
        got = filter_->ReceiveFrame(true);
        // The last frame is set to the full frame size, with the chain having padded it with
        // silence.
        if (got) got->nb_samples = frameSize_;
        break;
    }
    if (!got) {
        SetMCError(&error, kChainFailed, kWhereGet);
        return kChainFailed;
    }
    av_frame_move_ref(frame, got.get());
    return 0;
}

int MCAudioConvertBase::FlushConvert() {
    flushRequested_ = true;
    if (HasPending()) return 0;  // GetFrameConvert ends the input after it
    return filter_->Flush();
}

int MCAudioConvertBase::FeedPending(bool all) {
    int given = 0;
    // For example, 10000 pending samples go in as 4096, 4096 and 1808, with silencePts_ moving
    // forward with each piece; without all, one piece goes in per call, and the held frame only on
    // a later call.
    while (pendingSilence_ > 0) {
        const int samples = static_cast<int>(std::min(pendingSilence_, kSilencePiece));
        const int ret = SendSilentPiece(samples);
        if (ret < 0) {
            // A failed piece also drops the held frame.
            ClearPending();
            return ret;
        }
        pendingSilence_ -= samples;
        silencePts_ += samples;
        given = 1;
        if (!all) return given;
    }
    if (pendingFrame_) {
        // The held frame is released whether or not the chain accepts it.
        FramePtr held = std::move(pendingFrame_);
        const int ret = filter_->SendFrame(held.get());
        if (ret < 0) return ret;
        given = 1;
    }
    return given;
}

int MCAudioConvertBase::SendSilentPiece(int samples) {
    if (!silence_) return AVERROR(ENOMEM);
    AVFrame* piece = silence_.get();
    // The scratch frame is reused for every piece, so its earlier buffers and layout are dropped
    // first.
    av_frame_unref(piece);
    piece->format = inFormat_;
    piece->sample_rate = inRate_;
    piece->nb_samples = samples;
    // Without a known mask, the piece gets the default layout for the channel count.
    if (inLayout_ != 0) {
        av_channel_layout_from_mask(&piece->ch_layout, inLayout_);
    } else {
        av_channel_layout_default(&piece->ch_layout, inChannels_);
    }
    int ret = av_frame_get_buffer(piece, 0);
    if (ret < 0) return ret;
    ret = av_samples_set_silence(piece->extended_data, 0, samples, inChannels_,
                                 static_cast<AVSampleFormat>(inFormat_));
    if (ret < 0) return ret;
    piece->pts = silencePts_;
    ret = filter_->SendFrame(piece);
    av_frame_unref(piece);
    return ret;
}

void MCAudioConvertBase::ClearPending() {
    pendingSilence_ = 0;
    pendingFrame_.reset();
}
