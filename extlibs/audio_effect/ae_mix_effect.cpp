#include "extlibs/audio_effect/ae_mix_effect.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

namespace VAE::detail {
namespace {

// Silence before the file starts is given in pieces of this size.
constexpr int64_t kDelayPiece = 1024;

}  // namespace

MixEffect::MixEffect() = default;

MixEffect::~MixEffect() {
    av_channel_layout_uninit(&layout_);
}

int MixEffect::Append(AEChain& chain) {
    const auto path = arg_.Get<std::string>(kArgMixFile);
    if (!path || path->empty()) return AVERROR(EINVAL);
    repeat_ = arg_.GetInteger(kArgMixRepeat).value_or(0) != 0;
    const int64_t start = std::max<int64_t>(arg_.GetInteger(kArgMixStart).value_or(0), 0);
    const int64_t length = arg_.GetInteger(kArgMixLength).value_or(INT64_MAX);
    const double levelSrc = arg_.GetReal(kArgMixVolumeSrc).value_or(100);
    const double levelDst = arg_.GetReal(kArgMixVolumeDst).value_or(100);
    if (!std::isfinite(levelSrc) || !std::isfinite(levelDst) || levelSrc < 0 || levelDst < 0) {
        return AVERROR(EINVAL);
    }
    if (length <= 0) return 0;  // an empty range mixes nothing

    int ret = Open(*path);
    if (ret < 0) return ret;
    // The first frame tells the format the file really decodes to.
    ret = Decode();
    if (ret == AVERROR_EOF) return AVERROR_INVALIDDATA;
    if (ret < 0) return ret;
    primed_ = true;
    format_ = static_cast<AVSampleFormat>(frame_->format);
    rate_ = frame_->sample_rate;
    const int channels = frame_->ch_layout.nb_channels;
    if (rate_ <= 0 || channels <= 0 || format_ == AV_SAMPLE_FMT_NONE) return AVERROR_INVALIDDATA;
    MakeLayout(channels, LayoutMask(frame_->ch_layout), &layout_);
    delayLeft_ = ToSamples(start);
    lengthLeft_ = ToSamples(length);

    ret = chain.CreateSource(format_, rate_, layout_, &source_);
    if (ret < 0) return ret;
    AVFilterContext* mixer = nullptr;
    // The stream keeps its length ("first"); levels are taken as they are.
    ret = chain.Create(
        "amix",
        {{"inputs", "2"},
         {"duration", "first"},
         {"normalize", "0"},
         {"weights", FormatNumber(levelSrc / 100) + " " + FormatNumber(levelDst / 100)}},
        &mixer);
    if (ret < 0) return ret;
    ret = avfilter_link(chain.Tail(), 0, mixer, 0);
    if (ret < 0) return ret;
    ret = avfilter_link(source_, 0, mixer, 1);
    if (ret < 0) return ret;
    chain.SetTail(mixer);
    return 0;
}

int MixEffect::FeedSideInput(bool* fed) {
    *fed = false;
    if (closed_ || source_ == nullptr) return 0;
    if (av_buffersrc_get_nb_failed_requests(source_) == 0) return 0;
    *fed = true;
    return FeedOne();
}

int MixEffect::Open(const std::string& path) {
    // Only the local file itself: no protocol taken from the name, none
    // opened by the file's content.
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    if (failed) return AVERROR(ENOENT);
    const std::string url = "file:" + absolute.string();

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) return ret;
    input_.reset(raw);
    ret = avformat_find_stream_info(input_.get(), nullptr);
    if (ret < 0) return ret;

    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0) return stream_;
    decoder_.reset(avcodec_alloc_context3(codec));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    silence_.reset(av_frame_alloc());
    if (!decoder_ || !packet_ || !frame_ || !silence_) return AVERROR(ENOMEM);
    const AVStream* stream = input_->streams[stream_];
    ret = avcodec_parameters_to_context(decoder_.get(), stream->codecpar);
    if (ret < 0) return ret;
    decoder_->pkt_timebase = stream->time_base;
    return avcodec_open2(decoder_.get(), codec, nullptr);
}

int MixEffect::Decode() {
    for (;;) {
        int ret = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (ret != AVERROR(EAGAIN)) return ret;  // a frame, the end, or a failure
        if (draining_) return AVERROR_EOF;
        ret = av_read_frame(input_.get(), packet_.get());
        if (ret < 0) {
            // The end of the file, or a read failure that ends the mix alike.
            draining_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        if (packet_->stream_index == stream_) {
            // A packet the decoder refuses is skipped.
            avcodec_send_packet(decoder_.get(), packet_.get());
        }
        av_packet_unref(packet_.get());
    }
}

int MixEffect::Rewind() {
    const int64_t start = input_->start_time == AV_NOPTS_VALUE ? 0 : input_->start_time;
    const int ret = av_seek_frame(input_.get(), -1, start, AVSEEK_FLAG_BACKWARD);
    if (ret < 0) return ret;
    avcodec_flush_buffers(decoder_.get());
    draining_ = false;
    passSamples_ = 0;
    return 0;
}

int MixEffect::FeedOne() {
    if (delayLeft_ > 0) {
        const int samples = static_cast<int>(std::min(delayLeft_, kDelayPiece));
        const int ret = MakeSilentFrame(format_, rate_, layout_, samples, silence_.get());
        if (ret < 0) return ret;
        delayLeft_ -= samples;
        return Push(silence_.get());
    }
    if (lengthLeft_ <= 0) return Close();

    if (!primed_) {
        int ret = Decode();
        // Start over only when the pass gave something; an empty pass would
        // never end.
        if (ret == AVERROR_EOF && repeat_ && passSamples_ > 0 && Rewind() == 0) ret = Decode();
        // The end of the file, or a file that cannot be read on, ends the mix
        // but not the stream.
        if (ret < 0) return Close();
    }
    primed_ = false;

    AVFrame* frame = frame_.get();
    if (frame->format != format_ || frame->sample_rate != rate_ ||
        frame->ch_layout.nb_channels != layout_.nb_channels) {
        av_frame_unref(frame);
        return Close();  // the graph cannot take a change of format
    }
    passSamples_ += frame->nb_samples;
    if (frame->nb_samples > lengthLeft_) frame->nb_samples = static_cast<int>(lengthLeft_);
    lengthLeft_ -= frame->nb_samples;
    av_channel_layout_uninit(&frame->ch_layout);
    const int ret = av_channel_layout_copy(&frame->ch_layout, &layout_);
    if (ret < 0) return ret;
    return Push(frame);
}

int MixEffect::Push(AVFrame* frame) {
    frame->pts = pushed_;
    pushed_ += frame->nb_samples;
    const int ret = av_buffersrc_add_frame_flags(source_, frame, 0);
    av_frame_unref(frame);
    return ret;
}

int MixEffect::Close() {
    closed_ = true;
    return av_buffersrc_close(source_, pushed_, 0);
}

int64_t MixEffect::ToSamples(int64_t microseconds) const {
    if (microseconds <= 0) return 0;
    const int64_t samples = av_rescale(microseconds, rate_, AV_TIME_BASE);
    return samples < 0 ? INT64_MAX : samples;  // beyond any stream
}

}  // namespace VAE::detail
