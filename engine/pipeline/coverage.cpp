#include "engine/pipeline/coverage.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "engine/info/avi_header.h"
#include "engine/info/cut_file.h"
#include "engine/pipeline/state_machine.h"

namespace {

const AVFormatContext* InputOf(const StateMachine& machine) {
    return machine.demuxer ? machine.demuxer->FormatContext() : nullptr;
}

bool IsAvi(const AVFormatContext* input) {
    return input != nullptr && input->iformat != nullptr &&
           std::strcmp(input->iformat->name, "avi") == 0;
}

// What the source says it lasts: its container's length, else the longest
// of the converted streams.
int64_t AnnouncedLength(const StateMachine& machine) {
    const AVFormatContext* input = InputOf(machine);
    if (input == nullptr) return -1;
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
        // An MP4 whose edit list begins with an empty edit counts that gap in
        // its duration; the gap holds nothing to read.
        const int64_t start = input->start_time;
        if (start != AV_NOPTS_VALUE && start > 0 && input->duration > start) {
            return input->duration - start;
        }
        return input->duration;
    }
    int64_t longest = -1;
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        const AVStream* stream = machine.inStreams[kind];
        if (stream == nullptr || machine.outStreams[kind] == nullptr) continue;
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) continue;
        longest =
            std::max(longest, av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
    }
    return longest;
}

// One picture of the converted video, by the source's frame rate.
int64_t FrameLength(const StateMachine& machine) {
    const AVStream* video = machine.inStreams[AVMEDIA_TYPE_VIDEO];
    if (video == nullptr || machine.outStreams[AVMEDIA_TYPE_VIDEO] == nullptr) return 0;
    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = video->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    return av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q);
}

bool Below(int64_t part, int64_t whole) {
    return part < static_cast<int64_t>(static_cast<double>(whole) * kMCCoverageTolerance);
}

}  // namespace

MCCoverage MeasureCoverage(const StateMachine& machine) {
    MCCoverage coverage;
    coverage.announcedUs = AnnouncedLength(machine);
    const AVFormatContext* input = InputOf(machine);
    if (IsAvi(input)) {
        // Without its index FFmpeg measures an AVI by the packets it finds;
        // the main header keeps what the writer announced.
        const MCAviHeader header = MCReadAviHeader(machine.srcPath);
        if (header.announcedUs > 0) coverage.announcedUs = header.announcedUs;
    }
    if (input != nullptr && input->iformat != nullptr) {
        coverage.sourceCut = MCIsCutFile(machine.srcPath, input->iformat->name);
    }
    coverage.frameUs = FrameLength(machine);
    if (machine.readEndUs != AV_NOPTS_VALUE) {
        coverage.readUs = std::max<int64_t>(machine.readEndUs - machine.startTime, 0);
    }
    if (machine.writtenFirstUs != AV_NOPTS_VALUE && machine.writtenEndUs != AV_NOPTS_VALUE) {
        coverage.writtenUs = std::max<int64_t>(machine.writtenEndUs - machine.writtenFirstUs, 0);
    }
    coverage.readFailures = machine.readFailures;
    coverage.decodeFailures = machine.decodeFailures;
    return coverage;
}

bool EndsEarly(const MCCoverage& coverage) {
    if (coverage.announcedUs <= 0) return false;
    const int64_t written = std::max<int64_t>(coverage.writtenUs, 0);
    if (coverage.sourceCut) {
        // A file cut after its last picture (an AVI's index) is whole; one
        // that lost pictures is not, however near its end it was cut. The
        // margin covers how the last packets' lengths are counted.
        const int64_t slack = std::max(2 * coverage.frameUs, kMCCutSlackUs);
        return written < coverage.announcedUs - slack;
    }
    // Lengths that containers announce loosely get the tolerance.
    if (!Below(written, coverage.announcedUs)) return false;
    const bool readShort = coverage.readUs < 0 || Below(coverage.readUs, coverage.announcedUs);
    return readShort || coverage.readFailures > 0 || coverage.decodeFailures > 0;
}
