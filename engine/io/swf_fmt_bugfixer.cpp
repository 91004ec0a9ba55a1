/*
 * Replaces an SWF input's container and stream durations with MediaInfo's duration truncated to
 * whole seconds, probing the local path derived from the context's URL.
 */
#include "engine/io/swf_fmt_bugfixer.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/io/local_url.h"
#include "engine/io/media_info_probes.h"

MCswfFmtBugfixer::MCswfFmtBugfixer(const MediaInfoLib& mediaInfo) : mediaInfo_(mediaInfo) {}

bool MCswfFmtBugfixer::FixFormat(AVFormatContext* context) {
    if (context == nullptr || context->iformat == nullptr) return false;
    const double seconds =
        std::trunc(MediaInfoDurationUtf8(LocalPathOfUrl(context->url), mediaInfo_));
    // No answer (library missing, file unknown to it): a zero duration would
    // only hide FFmpeg's own estimate.
    if (!(seconds > 0.0) || seconds > 1e12) return false;
    // The 1e12 cap above keeps this microsecond product within int64_t.
    const int64_t duration = static_cast<int64_t>(seconds) * 1000000;
    context->duration = duration;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        // Each stream gets the duration in its own time base: 12 s becomes 12000 in 1/1000.
        stream->duration = av_rescale_q(duration, AVRational{1, 1000000}, stream->time_base);
    }
    return true;
}
