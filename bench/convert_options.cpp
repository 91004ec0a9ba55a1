/*
 * Turns the conversion driver's argument list into a ConvertCommand. Up to two bare arguments
 * become the source and the destination, and each "--name value" pair sets one field of its
 * MCConvertParam; fields with no option keep their defaults. Numbers go through std::from_chars,
 * and switches take only "0" or "1". Once every argument is read, the video codec is set to
 * libx264 through FindEncoderId. The first bad argument stops parsing, with its reason in error.
 */
#include "bench/convert_options.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

extern "C" {
#include <libavutil/avutil.h>
}

#include "engine/task_runner.h"

const char* const kConvertUsage =
    "usage: mc_convert SRC DST [--vbitrate BPS] [--abitrate KBPS] [--rate HZ]\n"
    "                  [--fps-factor F] [--preset P] [--tune T] [--hw 0|1] [--copy 0|1]\n"
    "                  [--quality N] [--keep-subtitle 0|1] [--progress N]\n"
    "Unset options keep the defaults of MCConvertParam. The video codec is libx264;\n"
    "with --copy 1 a stream that allows it is copied instead.\n";

namespace {

// The whole text must be consumed: "12k" fails because parsing stops at 'k'. Empty text fails with
// invalid_argument, and values outside T fail with result_out_of_range.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(text.data(), last, value);
    return result.ec == std::errc() && result.ptr == last;
}

bool ParseSwitch(std::string_view text, bool& value) {
    if (text != "0" && text != "1") return false;
    value = text == "1";
    return true;
}

}  // namespace

bool ParseConvertCommand(int argc, const char* const* argv, ConvertCommand& command,
                         std::string& error) {
    MCConvertParam& p = command.param;
    int positional = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Anything not starting with "--", even "" or "-", counts as positional; a third one is
        // counted and then rejected.
        if (arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (positional == 0) command.src = arg;
            if (positional == 1) command.dst = arg;
            if (++positional > 2) {
                error = "unexpected argument: " + std::string(arg);
                return false;
            }
            continue;
        }
        if (i + 1 >= argc) {
            error = "missing value for " + std::string(arg);
            return false;
        }
        // Taking the value here means it is never read as an option, even when it begins with
        // "--".
        const std::string_view value = argv[++i];
        bool ok = true;
        if (arg == "--vbitrate") {
            ok = ParseNumber(value, p.videoBitRate);
        } else if (arg == "--abitrate") {
            ok = ParseNumber(value, p.audioBitRate);
        } else if (arg == "--rate") {
            ok = ParseNumber(value, p.sampleRate);
        } else if (arg == "--fps-factor") {
            // A factor of 0 or below is refused, though it parses.
            ok = ParseNumber(value, p.frameRateFactor) && p.frameRateFactor > 0.0;
        } else if (arg == "--preset") {
            // Preset and tune are stored as text without any check.
            p.videoOptions["preset"] = value;
        } else if (arg == "--tune") {
            p.videoOptions["tune"] = value;
        } else if (arg == "--hw") {
            ok = ParseSwitch(value, p.useHwEncoder);
        } else if (arg == "--copy") {
            ok = ParseSwitch(value, p.allowStreamCopy);
        } else if (arg == "--quality") {
            ok = ParseNumber(value, p.quality);
        } else if (arg == "--keep-subtitle") {
            ok = ParseSwitch(value, p.keepSubtitle);
        } else if (arg == "--progress") {
            ok = ParseNumber(value, p.progressInterval);
        } else {
            error = "unknown option: " + std::string(arg);
            return false;
        }
        if (!ok) {
            error = "bad value for " + std::string(arg) + ": " + std::string(value);
            return false;
        }
    }
    if (positional < 2) {
        error = "SRC and DST are required";
        return false;
    }
    // This is set after the loop, so no option can override the encoder; an id of 0 means the
    // lookup failed.
    p.codecIds[AVMEDIA_TYPE_VIDEO] = FindEncoderId("libx264");
    if (p.codecIds[AVMEDIA_TYPE_VIDEO] == 0) {
        error = "this FFmpeg has no libx264 encoder";
        return false;
    }
    return true;
}
