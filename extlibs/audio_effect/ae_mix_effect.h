#pragma once

// Library-internal: mixes a second audio file into the stream. The file is
// decoded here and fed into its own buffer source of the graph only when the
// mixer asks for more, so nothing of it piles up.

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "extlibs/audio_effect/ae_chain.h"

namespace VAE::detail {

class MixEffect final : public AEEffect {
public:
    MixEffect();
    ~MixEffect() override;
    MixEffect(const MixEffect&) = delete;
    MixEffect& operator=(const MixEffect&) = delete;

    AEEffectType Type() const override { return AEEffectType::Mix; }
    int Append(AEChain& chain) override;
    int FeedSideInput(bool* fed) override;

private:
    struct InputDeleter {
        void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
    };
    struct DecoderDeleter {
        void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    };
    struct PacketDeleter {
        void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    };
    struct FrameDeleter {
        void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    };

    int Open(const std::string& path);
    int Decode();              // next frame into frame_; AVERROR_EOF at the end of the file
    int Rewind();              // back to the start for another pass
    int FeedOne();             // one frame of delay silence or of the file, or the end
    int Push(AVFrame* frame);  // into the graph
    int Close();
    int64_t ToSamples(int64_t microseconds) const;

    std::unique_ptr<AVFormatContext, InputDeleter> input_;
    std::unique_ptr<AVCodecContext, DecoderDeleter> decoder_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;    // decoded from the file
    std::unique_ptr<AVFrame, FrameDeleter> silence_;  // the delay before it
    int stream_ = -1;
    bool draining_ = false;  // the decoder was told the file ended

    AVFilterContext* source_ = nullptr;  // owned by the graph
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE;
    int rate_ = 0;
    AVChannelLayout layout_{};

    bool repeat_ = false;
    bool closed_ = false;
    bool primed_ = false;      // frame_ holds the first decoded frame, not yet sent
    int64_t delayLeft_ = 0;    // silent samples still to give before the file
    int64_t lengthLeft_ = 0;   // samples of the file still to give
    int64_t pushed_ = 0;       // samples given so far (timestamps)
    int64_t passSamples_ = 0;  // samples decoded in the current pass
};

}  // namespace VAE::detail
