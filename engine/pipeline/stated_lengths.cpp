#include "engine/pipeline/stated_lengths.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/parseutils.h>
}

namespace {

// FFmpeg took its lengths from the container, not from a bit rate or the
// last time stamps it found.
bool FromContainer(const AVFormatContext* input) {
    return input != nullptr && input->iformat != nullptr &&
           input->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
}

// Readers whose streams' durations are each the stream's own: MP4 and
// QuickTime sample tables (or a fragment's runs), an MXF track's duration,
// a RealMedia stream's properties.
bool OwnStreamDurations(const AVFormatContext* input) {
    return ReadBy(input, "mov,mp4,m4a,3gp,3g2,mj2") || ReadBy(input, "mxf") || ReadBy(input, "rm");
}

}  // namespace

bool ReadBy(const AVFormatContext* input, const char* name) {
    return input != nullptr && input->iformat != nullptr &&
           std::strcmp(input->iformat->name, name) == 0;
}

int64_t StatedStreamUs(const AVFormatContext* input, const AVStream* stream) {
    if (FromContainer(input) && OwnStreamDurations(input)) {
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) return -1;
        return av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    }
    if (ReadBy(input, "matroska,webm")) {
        // The end of the track its writer tagged.
        const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
        int64_t end = 0;
        if (tag == nullptr || av_parse_time(&end, tag->value, 1) < 0 || end <= 0) return -1;
        const int64_t start =
            stream->start_time != AV_NOPTS_VALUE
                ? av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q)
                : 0;
        return end > start ? end - start : -1;
    }
    return -1;
}

bool StatesWholeLength(const AVFormatContext* input) {
    if (input == nullptr || input->duration == AV_NOPTS_VALUE || input->duration <= 0) {
        return false;
    }
    // Every DV frame of a file has the size its first one's header gives, so
    // FFmpeg's length by the file's size counts its frames.
    if (ReadBy(input, "dv")) return true;
    return FromContainer(input) &&
           (ReadBy(input, "matroska,webm") || ReadBy(input, "asf") || ReadBy(input, "rm"));
}
