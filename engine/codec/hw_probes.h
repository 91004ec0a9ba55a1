#pragma once

// Probes for hardware encoding and decoding support on this machine.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/hwcontext.h>
}

// A file version a.b.c.d as a version resource states it.
struct MCFileVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    uint16_t revision = 0;
};

// The AMD AMF runtime is recent enough from 1.4.4 on (major, minor and build
// compared in that order).
bool AmfRuntimeVersionUsable(const MCFileVersion& version);

// Version of the installed AMF runtime; none when it is not installed. There
// is no AMF runtime on Linux, and FFmpeg carries no AMF encoders there.
std::optional<MCFileVersion> ReadAmfRuntimeVersion();

bool IsAmfRuntimeUsable();

// An FFmpeg hardware device of the type can be created (it is released at once).
bool IsHwDeviceAvailable(AVHWDeviceType type);

// Decoders to try for the codec: "<name>_qsv" and "<name>_cuvid" when that
// device is available and FFmpeg has the decoder, then the decoder's own name.
// Empty when FFmpeg has no decoder for the codec.
std::vector<std::string> GetHwDecoderNames(int codecId);
