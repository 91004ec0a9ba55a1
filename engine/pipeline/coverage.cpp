#include "engine/pipeline/coverage.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/parseutils.h>
}

#include "engine/codec/stream_helpers.h"
#include "engine/info/avi_header.h"
#include "engine/info/cut_file.h"
#include "engine/info/stated_ends.h"
#include "engine/pipeline/state_machine.h"
#include "engine/pipeline/stated_lengths.h"

namespace {

const AVFormatContext* InputOf(const StateMachine& machine) {
    return machine.demuxer ? machine.demuxer->FormatContext() : nullptr;
}

bool IsAvi(const AVFormatContext* input) {
    return input != nullptr && input->iformat != nullptr &&
           std::strcmp(input->iformat->name, "avi") == 0;
}

bool Known(int64_t value) {
    return value != AV_NOPTS_VALUE;
}

int64_t ToUs(int64_t ts, AVRational timeBase) {
    return av_rescale_q(ts, timeBase, AV_TIME_BASE_Q);
}

int64_t StartOf(const AVFormatContext* input) {
    return Known(input->start_time) ? input->start_time : 0;
}

// What the source says it lasts: its container's length, else the length
// the caller read from the file's own header, else the longest of the
// converted streams.
int64_t AnnouncedLength(const StateMachine& machine) {
    const AVFormatContext* input = InputOf(machine);
    if (input == nullptr) return -1;
    if (Known(input->duration) && input->duration > 0) {
        // An MP4 whose edit list begins with an empty edit counts that gap in
        // its duration; the gap holds nothing to read.
        const int64_t start = input->start_time;
        if (Known(start) && start > 0 && input->duration > start) {
            return input->duration - start;
        }
        return input->duration;
    }
    // A cut ASF gives FFmpeg no length; its header still states it.
    if (machine.param.sourceLengthUs > 0) return machine.param.sourceLengthUs;
    int64_t longest = -1;
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        const AVStream* stream = machine.inStreams[kind];
        if (stream == nullptr || machine.outStreams[kind] == nullptr) continue;
        if (!Known(stream->duration) || stream->duration <= 0) continue;
        longest = std::max(longest, ToUs(stream->duration, stream->time_base));
    }
    return longest;
}

// One picture of the converted video: the source's, or the longer one the
// output keeps when pictures are thinned.
int64_t FrameLength(const StateMachine& machine) {
    const AVStream* video = machine.inStreams[AVMEDIA_TYPE_VIDEO];
    if (video == nullptr || machine.outStreams[AVMEDIA_TYPE_VIDEO] == nullptr) return 0;
    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = video->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) return 0;
    const double factor = machine.param.frameRateFactor;
    int64_t frame = av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q);
    if (factor > 0.0 && factor < 1.0)
        frame = static_cast<int64_t>(static_cast<double>(frame) / factor);
    const AVRational output = machine.param.outputFrameRate;
    if (output.num > 0 && output.den > 0) {
        frame = std::max(frame, av_rescale_q(1, av_inv_q(output), AV_TIME_BASE_Q));
    }
    return frame;
}

// The container's end from `start` on; -1 without an announced length.
int64_t ContainerEndFrom(const AVFormatContext* input, int64_t start, int64_t announcedUs) {
    if (announcedUs <= 0) return -1;
    return std::max<int64_t>(StartOf(input) + announcedUs - std::max(start, StartOf(input)), 0);
}

// Matroska keeps the end of each track in a "DURATION" tag and leaves the
// stream's own duration unknown; -1 without one.
int64_t TaggedEndUs(const AVStream* stream) {
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "DURATION", nullptr, 0);
    int64_t end = 0;
    if (tag == nullptr || av_parse_time(&end, tag->value, 1) < 0 || end <= 0) return -1;
    return end;
}

// An AVI stream's length by its own stream header; -1 without one. FFmpeg
// measures the streams of an AVI without its index by the packets it finds.
int64_t AviStreamLength(const MCAviHeader& avi, const AVStream* stream) {
    if (stream->index < 0 || static_cast<size_t>(stream->index) >= avi.streams.size()) return -1;
    const MCAviHeader::Stream& header = avi.streams[static_cast<size_t>(stream->index)];
    const bool sameKind =
        stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? header.video : header.audio;
    return sameKind ? header.lengthUs : -1;
}

struct Length {
    int64_t us = -1;
    bool stated = false;
};

// What the source gives for one stream: its stated length (an AVI's stream
// header, else what stated_lengths.h finds), else its own duration, else its
// tagged end, else the container's end; all from where the stream starts.
Length StreamLength(const AVFormatContext* input, const AVStream* stream, int64_t announcedUs,
                    const MCAviHeader* avi) {
    const int64_t start =
        Known(stream->start_time) ? ToUs(stream->start_time, stream->time_base) : StartOf(input);
    if (avi != nullptr) {
        const int64_t own = AviStreamLength(*avi, stream);
        if (own > 0) return {own, true};
    } else {
        const int64_t stated = StatedStreamUs(input, stream);
        if (stated > 0) return {stated, true};
        if (Known(stream->duration) && stream->duration > 0) {
            return {ToUs(stream->duration, stream->time_base), false};
        }
    }
    const int64_t taggedEnd = avi != nullptr ? -1 : TaggedEndUs(stream);
    if (taggedEnd > 0) return {std::max<int64_t>(taggedEnd - start, 0), false};
    return {ContainerEndFrom(input, start, announcedUs), false};
}

int64_t Span(int64_t first, int64_t end) {
    return Known(first) && Known(end) ? std::max<int64_t>(end - first, 0) : -1;
}

// Every video and audio stream the output carries; cover art and subtitles
// have no length of their own to reach.
std::vector<MCStreamCoverage> StreamsOf(const StateMachine& machine, int64_t announcedUs,
                                        int64_t frameUs, const MCAviHeader* avi) {
    std::vector<MCStreamCoverage> streams;
    const AVFormatContext* input = InputOf(machine);
    for (const int kind : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        const AVStream* in = machine.inStreams[kind];
        const AVStream* out = machine.outStreams[kind];
        if (in == nullptr || out == nullptr || IsAttachedPicture(out)) continue;
        MCStreamCoverage stream;
        stream.kind = kind;
        const Length length = StreamLength(input, in, announcedUs, avi);
        stream.lengthUs = length.us;
        stream.stated = length.stated;
        stream.writtenUs =
            std::max<int64_t>(Span(machine.writtenFirstUs[kind], machine.writtenEndUs[kind]), 0);
        stream.slackUs =
            kind == AVMEDIA_TYPE_VIDEO ? std::max(2 * frameUs, kMCCutSlackUs) : kMCCutSlackUs;
        streams.push_back(stream);
    }
    return streams;
}

bool StreamShort(const MCStreamCoverage& stream) {
    return stream.lengthUs > 0 &&
           std::max<int64_t>(stream.writtenUs, 0) < stream.lengthUs - stream.slackUs;
}

int64_t WholeSlack(const MCCoverage& coverage) {
    return std::max(2 * coverage.frameUs, kMCCutSlackUs);
}

// The output reaches the whole length the container states.
bool ReachesStatedWhole(const MCCoverage& coverage) {
    return coverage.announcedStated && coverage.announcedUs > 0 &&
           std::max<int64_t>(coverage.writtenUs, 0) >= coverage.announcedUs - WholeSlack(coverage);
}

// A stream is held to its length when the length is stated, or while no
// stated whole length shows that every packet was read.
bool HeldShort(const MCCoverage& coverage, const MCStreamCoverage& stream) {
    return StreamShort(stream) && (stream.stated || !ReachesStatedWhole(coverage));
}

bool StatedShort(const MCStreamCoverage& stream) {
    return stream.stated && StreamShort(stream);
}

// The container's whole length covers each of its streams: it stands for the
// output only when the output carries every stream (a subtitle or another
// sound track may end later). Every stream of a DV file spans the file.
bool CarriesEveryStream(const StateMachine& machine) {
    const AVFormatContext* input = InputOf(machine);
    if (ReadBy(input, "dv")) return true;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
        const int kind = stream->codecpar->codec_type;
        const bool carried = (kind == AVMEDIA_TYPE_VIDEO || kind == AVMEDIA_TYPE_AUDIO) &&
                             machine.inStreams[kind] == stream &&
                             machine.outStreams[kind] != nullptr;
        if (!carried) return false;
    }
    return true;
}

// An Ogg stream whose last page says it goes on, while another stream goes
// further, lost its end: every stream is held to the container's end. Read
// only when some stream ends before that.
void HoldOpenOggStreams(const StateMachine& machine, MCCoverage* coverage) {
    const AVFormatContext* input = InputOf(machine);
    if (!ReadBy(input, "ogg") || coverage->announcedUs <= 0) return;
    std::vector<int64_t> ends;
    bool someEndsBefore = false;
    for (MCStreamCoverage& stream : coverage->streams) {
        const AVStream* in = machine.inStreams[stream.kind];
        const int64_t start =
            Known(in->start_time) ? ToUs(in->start_time, in->time_base) : StartOf(input);
        ends.push_back(ContainerEndFrom(input, start, coverage->announcedUs));
        someEndsBefore |= stream.writtenUs < ends.back() - stream.slackUs;
    }
    if (!someEndsBefore || MCOggStreamEnds(machine.srcPath) != MCOggEnds::kOpen) return;
    for (size_t i = 0; i < ends.size(); ++i) {
        coverage->streams[i].lengthUs = ends[i];
        coverage->streams[i].stated = true;
    }
}

bool Below(int64_t part, int64_t whole) {
    return part < static_cast<int64_t>(static_cast<double>(whole) * kMCCoverageTolerance);
}

}  // namespace

MCCoverage MeasureCoverage(const StateMachine& machine) {
    MCCoverage coverage;
    coverage.announcedUs = AnnouncedLength(machine);
    const AVFormatContext* input = InputOf(machine);
    std::optional<MCAviHeader> avi;
    if (IsAvi(input)) {
        // Without its index FFmpeg measures an AVI by the packets it finds;
        // the headers keep what the writer announced.
        MCAviHeader header = MCReadAviHeader(machine.srcPath);
        if (header.announcedUs > 0) {
            coverage.announcedUs = header.announcedUs;
            avi = std::move(header);
        }
    }
    coverage.frameUs = FrameLength(machine);
    if (Known(machine.readEndUs)) {
        coverage.readUs = std::max<int64_t>(machine.readEndUs - machine.startTime, 0);
    }
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        const int64_t kindFirst = machine.writtenFirstUs[kind];
        const int64_t kindEnd = machine.writtenEndUs[kind];
        if (Known(kindFirst) && (!Known(first) || kindFirst < first)) first = kindFirst;
        if (Known(kindEnd) && (!Known(end) || kindEnd > end)) end = kindEnd;
    }
    coverage.writtenUs = Span(first, end);
    // FFmpeg finds no length in an SWF; its header counts its pictures.
    const int64_t swfPictures = ReadBy(input, "swf") ? MCSwfStatedUs(machine.srcPath) : -1;
    if (swfPictures > 0) coverage.announcedUs = swfPictures;
    coverage.announcedStated = StatesWholeLength(input) && CarriesEveryStream(machine);
    coverage.streams =
        StreamsOf(machine, coverage.announcedUs, coverage.frameUs, avi ? &*avi : nullptr);
    for (MCStreamCoverage& stream : coverage.streams) {
        if (swfPictures <= 0 || stream.kind != AVMEDIA_TYPE_VIDEO) continue;
        stream.lengthUs = swfPictures;
        stream.stated = true;
    }
    HoldOpenOggStreams(machine, &coverage);
    // A changed speed gives the output other lengths than the source states.
    if (machine.param.effect.speed != 1.0) {
        coverage.announcedStated = false;
        for (MCStreamCoverage& stream : coverage.streams) stream.stated = false;
    }
    coverage.readFailures = machine.readFailures;
    coverage.decodeFailures = machine.decodeFailures;
    // Whether the file was cut matters only for a result that came up short.
    if (input != nullptr && input->iformat != nullptr && ShortOfItsLength(coverage)) {
        coverage.sourceCut = MCIsCutFile(machine.srcPath, input->iformat->name);
    }
    return coverage;
}

bool ShortOfItsLength(const MCCoverage& coverage) {
    if (coverage.streams.empty()) {
        if (coverage.announcedUs <= 0) return false;
        return std::max<int64_t>(coverage.writtenUs, 0) <
               coverage.announcedUs - WholeSlack(coverage);
    }
    return std::any_of(
        coverage.streams.begin(), coverage.streams.end(),
        [&coverage](const MCStreamCoverage& stream) { return HeldShort(coverage, stream); });
}

bool EndsEarly(const MCCoverage& coverage) {
    // A stated length is held whatever follows in the file: zeros or junk in
    // place of a stream's end leave every structure whole.
    if (std::any_of(coverage.streams.begin(), coverage.streams.end(), StatedShort)) return true;
    if (coverage.announcedUs <= 0) return false;
    if (coverage.announcedStated && !ReachesStatedWhole(coverage)) return true;
    // A file cut after its last picture (an AVI's index, Matroska's Cues) is
    // whole; one that lost any stream's end is not, however near its end it
    // was cut. The margin covers how the last packets' lengths are counted.
    if (coverage.sourceCut) return ShortOfItsLength(coverage);
    // Lengths that containers announce loosely get the tolerance.
    const int64_t written = std::max<int64_t>(coverage.writtenUs, 0);
    if (!Below(written, coverage.announcedUs)) return false;
    const bool readShort = coverage.readUs < 0 || Below(coverage.readUs, coverage.announcedUs);
    return readShort || coverage.readFailures > 0 || coverage.decodeFailures > 0;
}

int64_t CoveredUs(const MCCoverage& coverage) {
    int64_t least = -1;
    for (const MCStreamCoverage& stream : coverage.streams) {
        const bool held =
            stream.stated ? StreamShort(stream) : coverage.sourceCut && HeldShort(coverage, stream);
        if (!held) continue;
        if (least < 0 || stream.writtenUs < least) least = stream.writtenUs;
    }
    return least >= 0 ? least : coverage.writtenUs;
}
