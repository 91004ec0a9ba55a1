/*
 * Small stream helpers: frame-rate repair, display rotation, copying an opened encoder's
 * description onto an output stream, and predicates. AdjustFrameRate and AdjustCodecFrameRate
 * share InvertAcrossOne. It flips a rate given upside down, which shows when the rate lies on the
 * other side of 1 from the stream's real frame rate. The remaining functions only read FFmpeg
 * structures, apart from SetStreamFromEncoder, which writes the stream.
 */
#include "engine/codec/stream_helpers.h"

#include <cmath>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/log.h>
}

#include "engine/av_rational.h"
#include "engine/path_helpers.h"

namespace {

// -1 below 1, +1 above 1, 0 at exactly 1.
int SideOfOne(AVRational q) {
    // Compares the terms directly, so it reads the value correctly only with a positive
    // denominator, as after the positivity checks of its caller.
    if (q.num < q.den) return -1;
    return q.num > q.den ? 1 : 0;
}

// For example, rate 1/30 against a real rate of 30/1 lies on the other side and becomes 30/1,
// while 30/1 against 30/1 stays. A rate of exactly 1 is always swapped, which leaves its value
// unchanged.
AVRational InvertAcrossOne(AVRational rate, AVRational real) {
    if (!IsPositive(rate) || !IsPositive(real)) return rate;
    const int rateSide = SideOfOne(rate);
    if (rateSide != 0 && rateSide == SideOfOne(real)) return rate;
    return {rate.den, rate.num};
}

}  // namespace

AVRational AdjustFrameRate(const AVStream* stream, AVRational rate) {
    // The 240 cap is tested before any inversion, so 1000/1 gives 30/1.
    if (IsPositive(rate) && av_cmp_q(rate, AVRational{240, 1}) > 0) return {30, 1};
    if (stream == nullptr) return rate;
    return InvertAcrossOne(rate, stream->r_frame_rate);
}

AVRational AdjustCodecFrameRate(const AVStream* stream, const AVCodecContext* context) {
    if (context == nullptr) return {0, 1};
    if (stream == nullptr) return context->framerate;
    return InvertAcrossOne(context->framerate, stream->r_frame_rate);
}

int SetStreamFromEncoder(AVStream* stream, const AVCodecContext* context) {
    if (stream == nullptr || context == nullptr) return AVERROR(EINVAL);
    // Side data is copied before the parameters; copying stops at the first entry that gets no
    // buffer, and the function goes on.
    for (int i = 0; i < context->nb_coded_side_data; ++i) {
        const AVPacketSideData& entry = context->coded_side_data[i];
        uint8_t* data = av_stream_new_side_data(stream, entry.type, entry.size);
        if (data == nullptr) break;
        std::memcpy(data, entry.data, entry.size);
    }
    const int result = avcodec_parameters_from_context(stream->codecpar, context);
    if (result < 0) return result;
    stream->time_base = context->time_base;
    if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Video frame rates are the inverse of the encoder's time base, for example 1/25 gives
        // 25/1 for both.
        stream->avg_frame_rate = av_inv_q(context->time_base);
        stream->r_frame_rate = stream->avg_frame_rate;
    }
    return 0;
}

double GetRotation(const AVStream* stream) {
    if (stream == nullptr) return 0.0;
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix == nullptr || size < 9 * sizeof(int32_t)) return 0.0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(angle)) return 0.0;
    // The negation turns av_display_rotation_get's counter-clockwise angle into a clockwise one;
    // for example a reading of 90 gives -90, which the fold below turns into 270.
    double theta = -angle;
    // The small bias folds values a hair below 360 onto 0.
    theta -= 360.0 * std::floor(theta / 360.0 + 0.0025);
    // Warns when the angle is more than 2 degrees from the nearest multiple of 90, for example 45,
    // but still returns it unchanged.
    if (std::fabs(theta - 90.0 * std::round(theta / 90.0)) > 2.0) {
        av_log(nullptr, AV_LOG_WARNING, "Odd rotation angle: %f degrees.\n", theta);
    }
    return theta;
}

bool IsTextSubtitleCodec(int codecId) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(static_cast<AVCodecID>(codecId));
    return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;
}

bool IsAttachedPicture(const AVStream* stream) {
    return stream != nullptr && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

bool WantsCoverArt(const AVFormatContext* output) {
    if (output == nullptr || output->oformat == nullptr || output->oformat->name == nullptr) {
        return false;
    }
    const char* name = output->oformat->name;
    // Only the muxer name decides for mp3 and flac; asf also needs the output URL's extension.
    if (std::strcmp(name, "mp3") == 0 || std::strcmp(name, "flac") == 0) return true;
    return std::strcmp(name, "asf") == 0 && output->url != nullptr && PathExt(output->url) == "wma";
}
