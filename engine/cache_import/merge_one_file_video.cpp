/*
 * A state-machine hook that joins segments by stream copy. StatePrepare changes three transitions:
 * Init after Error runs InitMerge, DeMux to Flush with segments left runs NextSegment, and DeMux
 * to Mux runs KeepContinuous. InitMerge must run first: it resets segmentIndex and the timestamp
 * arrays, opens segment 0, builds the output streams and stores each kind's first parameters. Each
 * later OpenSegment reopens the demuxer on the next index, checks its streams against those first
 * parameters and folds nextDts into dtsOffset. KeepContinuous then moves every packet onto the
 * joined timeline.
 */
#include "engine/cache_import/merge_one_file_video.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "engine/cache_import/demux_io.h"
#include "engine/codec/stream_helpers.h"
#include "engine/codec/stream_parameters.h"
#include "engine/io/copy_metadata.h"
#include "engine/path_helpers.h"
#include "engine/pipeline/hook_support.h"
#include "engine/pipeline/state_failure.h"
#include "engine/pipeline/state_machine.h"

namespace {

// These are the place names recorded with each failure.
constexpr const char* kInitWhere = "MergeOneFileVideo::InitMerge";
constexpr const char* kSegmentWhere = "MergeOneFileVideo::OpenSegment";

// The kinds in the order their output streams are made.
constexpr int kKindOrder[] = {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE};

// A copied packet further ahead than this is pulled back to the expected time.
constexpr int64_t kMaxGapUs = 100000;

// inStreams is indexed by media type value.
void TakeBestStreams(StateMachine& machine) {
    for (int kind : kKindOrder) machine.inStreams[kind] = BestInputStream(machine, kind);
}

// The options that name the I/O context and the segment.
int SegmentOptions(const std::string& ioName, int segmentIndex, MCDictionary* options) {
    // A plain input gets no options, and the demuxer opens the path directly.
    if (ioName.empty()) return 0;
    int result = av_dict_set(options->Address(), "io", ioName.c_str(), 0);
    if (result >= 0) {
        result = av_dict_set(options->Address(), "index", std::to_string(segmentIndex).c_str(), 0);
    }
    return result;
}

// Timestamps come from the file: absurd ones must not overflow.
int64_t AddClamped(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN + 1;
}

// Only codec, type, video size, audio rate and channels, and the extradata bytes are compared;
// other fields may differ.
bool SameParameters(const AVCodecParameters* a, const AVCodecParameters* b) {
    if (a->codec_id != b->codec_id || a->codec_type != b->codec_type) return false;
    if (a->codec_type == AVMEDIA_TYPE_VIDEO && (a->width != b->width || a->height != b->height)) {
        return false;
    }
    if (a->codec_type == AVMEDIA_TYPE_AUDIO &&
        (a->sample_rate != b->sample_rate ||
         a->ch_layout.nb_channels != b->ch_layout.nb_channels)) {
        return false;
    }
    return a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 ||
            std::memcmp(a->extradata, b->extradata, static_cast<size_t>(a->extradata_size)) == 0);
}

}  // namespace

int MergeOneFileVideo::StatePrepare(StateMachine& machine) {
    if (machine.nextState == kStateInit && machine.lastState == kStateError) {
        InitMerge(machine);
    } else if (machine.nextState == kStateFlush && machine.lastState == kStateDeMux &&
               !ioName.empty() && segmentIndex < SegmentCount(machine) - 1) {
        NextSegment(machine);
    } else if (machine.nextState == kStateMux && machine.lastState == kStateDeMux &&
               !ioName.empty() && ioName != "qsv") {
        KeepContinuous(machine);
    }
    // The stop flag is checked on every transition.
    if (stopFlag) machine.Stop();
    return 0;
}

// Returns 0 when the demuxer is not an MCDeMuxIO or has no I/O context, so a plain input never
// moves to a next segment.
int MergeOneFileVideo::SegmentCount(const StateMachine& machine) const {
    const auto* demuxer = dynamic_cast<const MCDeMuxIO*>(machine.demuxer.get());
    const MCIOBase* io = demuxer != nullptr ? demuxer->IoContext() : nullptr;
    return io != nullptr ? io->segmentCount : 0;
}

int MergeOneFileVideo::NextSegment(StateMachine& machine) {
    ++segmentIndex;
    if (callBack != nullptr) {
        const int total = SegmentCount(machine);
        // After segment 0, a three-segment file reports (1, 3); the total is reported as at least
        // 1.
        callBack->OnProgress(segmentIndex, total > 0 ? total : 1);
    }
    // The output goes on: no drain, no trailer, the next packet is read.
    machine.lastState = kStateInit;
    machine.nextState = kStateDeMux;
    // When it fails, OpenSegment has already set nextState to kStateError.
    return OpenSegment(machine);
}

// Every run of Init starts from fresh merge state.
void MergeOneFileVideo::InitMerge(StateMachine& machine) {
    segmentIndex = 0;
    nextDts.fill(0);
    dtsOffset.fill(0);
    for (auto& parameters : firstParameters_) parameters.reset();

    int result = OpenStreams(machine);
    if (result == 0) {
        machine.frame.reset(av_frame_alloc());
        if (!machine.frame) {
            result = RecordStateFailure(machine, nullptr, AVERROR(ENOMEM), kInitWhere);
        }
    }
    machine.lastState = kStateInit;
    machine.nextState = result == 0 ? kStateDeMux : kStateError;
}

int MergeOneFileVideo::OpenStreams(StateMachine& machine) {
    machine.muxer = std::make_unique<MCMuxerBase>(machine.ioStop);
    if (ioName.empty()) {
        machine.demuxer = std::make_unique<MCDeMuxerBase>(machine.ioStop);
    } else {
        // The demuxer gets a pointer to stopFlag so its reads can be interrupted.
        machine.demuxer = std::make_unique<MCDeMuxIO>(&stopFlag);
    }

    MCDictionary options;
    int result = SegmentOptions(ioName, segmentIndex, &options);
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kInitWhere);
    result = machine.demuxer->InitDeMuxer(machine.srcPath.c_str(), options.Address());
    if (result != 0) {
        return RecordStateFailure(machine, &machine.demuxer->error, result, kInitWhere);
    }
    machine.inputSize = FileSize(machine.srcPath);

    // Writing the header would truncate the very file being read.
    std::error_code sameError;
    // When dst does not exist yet, equivalent reports an error and false, so the check passes.
    if (std::filesystem::equivalent(machine.srcPath, machine.dstPath, sameError)) {
        return RecordStateFailure(machine, nullptr, AVERROR(EINVAL), kInitWhere);
    }
    result = machine.muxer->InitOutputFmt(machine.dstPath.c_str(), "mp4");
    if (result != 0) return RecordStateFailure(machine, &machine.muxer->error, result, kInitWhere);

    TakeBestStreams(machine);
    const AVFormatContext* input = machine.demuxer->FormatContext();
    machine.startTime = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    for (int kind : kKindOrder) {
        result = AddKind(machine, kind);
        if (result < 0) return result;
        if (result > 0) break;  // the muxer refused the stream: no further kind
    }
    if (std::none_of(machine.outStreams.begin(), machine.outStreams.end(),
                     [](const AVStream* stream) { return stream != nullptr; })) {
        // Nothing of the input reaches the output: an empty file is no result.
        return RecordStateFailure(machine, nullptr, AVERROR_STREAM_NOT_FOUND, kInitWhere);
    }

    result = CopyMetadata(machine.param, *machine.demuxer, *machine.muxer);
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kInitWhere);
    result = machine.muxer->WriteHead(nullptr);
    // Recorded before checking the result, so the caller can delete a file opened by a header
    // write that then failed.
    machine.outputCreated = machine.muxer->FormatContext()->pb != nullptr;
    if (result != 0) return RecordStateFailure(machine, &machine.muxer->error, result, kInitWhere);
    return 0;
}

int MergeOneFileVideo::AddKind(StateMachine& machine, int kind) {
    AVStream* in = machine.inStreams[kind];
    // A kind with no input stream, or one the parameters drop, makes no output stream and returns
    // 0.
    if (in == nullptr || !KeepsKind(machine.param, kind)) return 0;

    MCCodecParametersPtr parameters;
    MCDictionary options;
    AVRational timeBase{0, 1};
    int result = BuildStreamParameters(machine.param, in->codecpar->codec_id, in, &parameters,
                                       options.Address(), &timeBase);
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kInitWhere);

    // Set before AddStream and cleared again if the muxer refuses the stream.
    machine.streamCopy[kind] = true;
    const int index = machine.muxer->AddStream(parameters.get(), &timeBase);
    if (index < 0) {
        machine.streamCopy[kind] = false;
        return 1;
    }
    AVStream* out = machine.muxer->FormatContext()->streams[index];
    machine.outStreams[kind] = out;

    // "mp4" keeps global headers: the output takes the input's description
    // as it stands.
    MCCodecContextPtr context(avcodec_alloc_context3(nullptr));
    if (!context) return RecordStateFailure(machine, nullptr, AVERROR(ENOMEM), kInitWhere);
    result = avcodec_parameters_to_context(context.get(), in->codecpar);
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kInitWhere);
    context->time_base = timeBase;
    result = SetStreamFromEncoder(out, context.get());
    if (result < 0) return RecordStateFailure(machine, nullptr, result, kInitWhere);
    // A zero tag lets the mp4 muxer choose its own.
    out->codecpar->codec_tag = 0;

    // CheckSegmentStreams compares later segments against this copy.
    firstParameters_[kind].reset(avcodec_parameters_alloc());
    if (!firstParameters_[kind] ||
        avcodec_parameters_copy(firstParameters_[kind].get(), in->codecpar) < 0) {
        return RecordStateFailure(machine, nullptr, AVERROR(ENOMEM), kInitWhere);
    }

    // A missing start time is written back to the input stream as 0.
    if (in->start_time == AV_NOPTS_VALUE) in->start_time = 0;
    const int64_t start = av_rescale_q(in->start_time, in->time_base, AV_TIME_BASE_Q);
    // startTime becomes the earliest start over the format and every kept kind, in microseconds.
    machine.startTime = std::min(machine.startTime, start);
    return 0;
}

int MergeOneFileVideo::OpenSegment(StateMachine& machine) {
    // The packet left from the previous segment is dropped, and the streams are cleared so
    // TakeBestStreams picks from the new segment.
    av_packet_unref(machine.packet.get());
    machine.inStreams.fill(nullptr);

    MCDictionary options;
    int result = SegmentOptions(ioName, segmentIndex, &options);
    if (result >= 0)
        result = machine.demuxer->InitDeMuxer(machine.srcPath.c_str(), options.Address());
    if (result == 0) {
        TakeBestStreams(machine);
        result = CheckSegmentStreams(machine);
        // The failure is recorded here and turned into the Error state below.
        if (result < 0) RecordStateFailure(machine, nullptr, result, kSegmentWhere);
    } else {
        RecordStateFailure(machine, &machine.demuxer->error, result, kSegmentWhere);
    }
    for (int kind = 0; kind < kMCStreamKinds; ++kind) {
        // For example, a segment 0 ending with dts 9000 and duration 3000 leaves nextDts at 12000.
        // dtsOffset becomes 12000, so segment 1's dts 0 is written as 12000.
        dtsOffset[kind] += nextDts[kind];
        nextDts[kind] = 0;
    }
    if (result != 0) machine.nextState = kStateError;
    return result;
}

int MergeOneFileVideo::CheckSegmentStreams(const StateMachine& machine) const {
    for (int kind : kKindOrder) {
        // Kinds without an output stream are not checked, so a kind new in a later segment is
        // ignored.
        if (machine.outStreams[kind] == nullptr || !firstParameters_[kind]) continue;
        const AVStream* in = machine.inStreams[kind];
        // Packets of another codec, size or header cannot share one track.
        if (in == nullptr || !SameParameters(firstParameters_[kind].get(), in->codecpar)) {
            return AVERROR_INVALIDDATA;
        }
    }
    return 0;
}

void MergeOneFileVideo::KeepContinuous(StateMachine& machine) {
    const int kind = machine.curKind;
    // Packets of an unknown kind pass unchanged.
    if (kind < 0 || kind >= kMCStreamKinds) return;
    const AVStream* out = machine.outStreams[kind];
    AVPacket* packet = machine.packet.get();
    if (out == nullptr || packet == nullptr) return;

    const int64_t maxGap = av_rescale_q(kMaxGapUs, AV_TIME_BASE_Q, out->time_base);
    int64_t& expected = nextDts[kind];
    // A packet without timestamps takes the expected time.
    if (packet->dts == AV_NOPTS_VALUE) packet->dts = expected;
    if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
    const int64_t dts = packet->dts;
    // With expected 3000, dts 2000 and pts 2500, the shift is 1000, giving pts 3500 and dts 3000.
    if (dts < expected || dts - expected > maxGap) {
        // The packet keeps its distance between presentation and decoding.
        int64_t shift = 0;
        // If the difference overflows, pts simply takes the expected time.
        const bool overflow = __builtin_sub_overflow(expected, dts, &shift);
        packet->pts = overflow ? expected : AddClamped(packet->pts, shift);
        packet->dts = expected;
    }
    // The next expected time is dts plus the duration, or plus maxGap when the packet has no
    // duration.
    expected = AddClamped(packet->dts, packet->duration > 0 ? packet->duration : maxGap);
    // The segment offset is added last, so nextDts stays relative to the segment.
    packet->pts = AddClamped(packet->pts, dtsOffset[kind]);
    packet->dts = AddClamped(packet->dts, dtsOffset[kind]);
}
