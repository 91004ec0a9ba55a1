/*
 * Checks whether a named hardware encoder really encodes by opening it at 320x240 and encoding one
 * black frame. An encoder that takes a memory pixel format is fed that format directly. An encoder
 * that takes only device frames gets a device and frame pool from DeviceFrames, and the black NV12
 * picture is uploaded into a pool frame before sending. The encoder is then drained, and only a
 * non-empty packet counts as working. AnyHwH264EncoderWorks runs this over the H.264 hardware
 * names in order and stops at the first that works.
 */
#include "engine/codec/hw_encoder_probe.h"

#include <cstring>
#include <memory>

#include "engine/av_ptr.h"
#include "engine/codec/encoder_hw.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct BufferUnref {
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};
using BufferPtr = std::unique_ptr<AVBufferRef, BufferUnref>;

bool IsHardwareFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // A format whose descriptor carries the hardware-acceleration flag exists only as device
    // memory.
    return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0;
}

// The first memory format the encoder takes, or AV_PIX_FMT_NONE when it only
// takes frames that live on a device.
AVPixelFormat SoftwareInputFormat(const AVCodec* codec) {
    // An encoder with no format list yields AV_PIX_FMT_NONE, which leads to the device-frame path.
    for (const AVPixelFormat* format = codec->pix_fmts;
         format != nullptr && *format != AV_PIX_FMT_NONE; ++format) {
        if (!IsHardwareFormat(*format)) {
            return *format;
        }
    }
    return AV_PIX_FMT_NONE;
}

// A device-frame pool for an encoder that takes only device frames.
BufferPtr DeviceFrames(const AVCodec* codec, AVPixelFormat* format) {
    // Configs are tried in order until one gives a working pool; the loop returns null when
    // avcodec_get_hw_config runs out.
    for (int i = 0;; ++i) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
        if (config == nullptr) {
            return nullptr;
        }
        if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX) == 0) {
            continue;
        }
        AVBufferRef* rawDevice = nullptr;
        if (av_hwdevice_ctx_create(&rawDevice, config->device_type, nullptr, nullptr, 0) < 0) {
            continue;
        }
        // A device that cannot make a pool is released when the loop continues, and the next
        // config is tried.
        BufferPtr device(rawDevice);
        BufferPtr frames(av_hwframe_ctx_alloc(device.get()));
        if (!frames) {
            continue;
        }
        auto* pool = reinterpret_cast<AVHWFramesContext*>(frames->data);
        pool->format = config->pix_fmt;
        // The pool's memory layout is NV12, so HwEncoderWorks builds the black frame in NV12 for
        // upload.
        pool->sw_format = AV_PIX_FMT_NV12;
        pool->width = kWidth;
        pool->height = kHeight;
        pool->initial_pool_size = 4;
        if (av_hwframe_ctx_init(frames.get()) < 0) {
            continue;
        }
        *format = config->pix_fmt;
        // The pool holds its own reference to the device, so releasing the device pointer on
        // return is fine.
        return frames;
    }
}

// A black frame in `format` (Y 16, chroma 128 for the YUV formats).
MCFramePtr BlackFrame(AVPixelFormat format) {
    MCFramePtr frame(av_frame_alloc());
    if (!frame) {
        return nullptr;
    }
    frame->format = format;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->data[plane] != nullptr; ++plane) {
        // Chroma planes have fewer rows: for NV12 at 240 lines, log2_chroma_h is 1, giving 120
        // rows for the interleaved plane.
        const int rows = plane == 0 ? kHeight : AV_CEIL_RSHIFT(kHeight, descriptor->log2_chroma_h);
        // Whole rows including line padding are filled, luma with 16 and chroma with 128.
        std::memset(frame->data[plane], plane == 0 ? 16 : 128,
                    static_cast<size_t>(frame->linesize[plane]) * static_cast<size_t>(rows));
    }
    return frame;
}

}  // namespace

std::vector<std::string> HwH264EncoderNames() {
    return GetHwEncoderNames(AV_CODEC_ID_H264);
}

bool HwEncoderWorks(const std::string& name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) {
        return false;
    }
    MCCodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        return false;
    }
    context->width = kWidth;
    context->height = kHeight;
    context->time_base = AVRational{1, 25};
    context->framerate = AVRational{25, 1};
    context->bit_rate = 500000;
    context->gop_size = 25;
    context->max_b_frames = 0;

    BufferPtr frames;
    AVPixelFormat memoryFormat = SoftwareInputFormat(codec);
    if (memoryFormat != AV_PIX_FMT_NONE) {
        context->pix_fmt = memoryFormat;
    } else {
        AVPixelFormat deviceFormat = AV_PIX_FMT_NONE;
        frames = DeviceFrames(codec, &deviceFormat);
        if (!frames) {
            return false;
        }
        context->pix_fmt = deviceFormat;
        // The context takes its own reference, and frames keeps one for allocating the upload
        // target.
        context->hw_frames_ctx = av_buffer_ref(frames.get());
        memoryFormat = AV_PIX_FMT_NV12;
    }
    // Any open failure, such as a missing device, counts as not working.
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        return false;
    }

    MCFramePtr frame = BlackFrame(memoryFormat);
    if (!frame) {
        return false;
    }
    if (frames) {
        MCFramePtr deviceFrame(av_frame_alloc());
        // The black frame is copied from memory into a device frame from the same pool the context
        // uses.
        if (!deviceFrame || av_hwframe_get_buffer(frames.get(), deviceFrame.get(), 0) < 0 ||
            av_hwframe_transfer_data(deviceFrame.get(), frame.get(), 0) < 0) {
            return false;
        }
        frame = std::move(deviceFrame);
    }
    frame->pts = 0;
    // Sending the single frame and then null starts draining, so the encoder must give up its
    // packet instead of waiting for more input.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 ||
        avcodec_send_frame(context.get(), nullptr) < 0) {
        return false;
    }
    MCPacketPtr packet(av_packet_alloc());
    if (!packet) {
        return false;
    }
    // Draining after the end gives our frame's packet or AVERROR_EOF; the
    // bound only guards against an encoder that keeps answering EAGAIN.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int result = avcodec_receive_packet(context.get(), packet.get());
        if (result == 0) {
            return packet->size > 0;
        }
        if (result != AVERROR(EAGAIN)) {
            return false;
        }
    }
    return false;
}

bool AnyHwH264EncoderWorks() {
    for (const std::string& name : HwH264EncoderNames()) {
        if (HwEncoderWorks(name)) {
            return true;
        }
    }
    return false;
}
