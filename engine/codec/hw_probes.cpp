/*
 * Probes hardware support on this machine. It checks an AMF runtime version against a minimum and
 * tries to create an FFmpeg hardware device, releasing it at once. It also lists hardware decoder
 * names for a codec ahead of the software decoder.
 */
#include "engine/codec/hw_probes.h"

#include <tuple>

#include "engine/log_scope.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

bool AmfRuntimeVersionUsable(const MCFileVersion& version) {
    return std::tie(version.major, version.minor, version.build) >=
           std::make_tuple(uint16_t{1}, uint16_t{4}, uint16_t{4});
}

std::optional<MCFileVersion> ReadAmfRuntimeVersion() {
    // No version is ever read here, so IsAmfRuntimeUsable returns false.
    return std::nullopt;
}

bool IsAmfRuntimeUsable() {
    const std::optional<MCFileVersion> version = ReadAmfRuntimeVersion();
    return version.has_value() && AmfRuntimeVersionUsable(*version);
}

bool IsHwDeviceAvailable(AVHWDeviceType type) {
    AVBufferRef* device = nullptr;
    const MCQuietLogScope quiet;
    const int result = av_hwdevice_ctx_create(&device, type, nullptr, nullptr, 0);
    // Released whether or not creation succeeded; only the result code is kept.
    av_buffer_unref(&device);
    return result >= 0;
}

std::vector<std::string> GetHwDecoderNames(int codecId) {
    const AVCodec* decoder = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    if (decoder == nullptr) return {};
    std::vector<std::string> names;
    const std::pair<AVHWDeviceType, const char*> kinds[] = {{AV_HWDEVICE_TYPE_QSV, "_qsv"},
                                                            {AV_HWDEVICE_TYPE_CUDA, "_cuvid"}};
    for (const auto& [type, suffix] : kinds) {
        const std::string name = std::string(decoder->name) + suffix;
        // The cheap name lookup runs first, so a device is only created for decoders FFmpeg has.
        if (avcodec_find_decoder_by_name(name.c_str()) != nullptr && IsHwDeviceAvailable(type)) {
            names.push_back(name);
        }
    }
    // The software decoder always comes last, for example {"h264_cuvid", "h264"} on a machine with
    // only CUDA.
    names.emplace_back(decoder->name);
    return names;
}
