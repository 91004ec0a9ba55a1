#include "engine/pipeline/segment_hook.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavutil/error.h>
}

#include "engine/info/media_info_reader.h"
#include "engine/mc_error.h"
#include "engine/pipeline/hook_support.h"
#include "engine/pipeline/state_machine.h"
#include "platform/utf.h"

void MakeSegmentFileName(std::string& out, void* /*userData*/, const std::string& src,
                         const std::string& dst, int64_t start, int64_t end,
                         const std::string& ext) {
    const size_t slash = src.find_last_of('/');
    std::string stem = slash == std::string::npos ? src : src.substr(slash + 1);
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos) stem.erase(dot);

    out.clear();
    if (!dst.empty()) {
        out = dst;
        if (out.back() != '/') out += '/';
    }
    // Separators keep (1, 23) and (12, 3) apart.
    out += stem;
    out += '_';
    out += std::to_string(start);
    out += '_';
    out += std::to_string(end);
    if (!ext.empty()) {
        out += '.';
        out += ext;
    }
}

SegMentHook::~SegMentHook() = default;

int SegMentHook::StatePrepare(StateMachine& machine) {
    if (machine.nextState == kStateEnd && machine.error.code == 0) {
        // The segment is complete: a later failure or stop must not take it
        // away as a half-written file.
        machine.outputCreated = false;
    }
    const bool firstPass = machine.nextState == kStateInit && segmentIndex == 0;
    // A failed segment ends the run: its file is removed and the error
    // reported instead of being buried under the segments after it.
    const bool nextPass =
        machine.nextState == kStateEnd && !IsDone() && machine.error.code == 0 && !StopRequested();
    if (firstPass || nextPass) NextSegment(machine);

    const int result = inner ? inner->StatePrepare(machine) : 0;
    if (machine.lastState == kStateDeCode && machine.nextState == kStateConvert) {
        ReportProgress(machine);
    }
    if (StopRequested()) machine.Stop();
    return result;
}

void SegMentHook::ResolveOpenEnds(const std::string& src) {
    const bool open = std::any_of(ranges.begin(), ranges.end(),
                                  [](const Range& range) { return range.second == INT64_MAX; });
    if (!open) return;
    MCMediaInfoReader reader;
    const std::unique_ptr<MCMediaInfo> info = reader.Open(src.c_str());
    // Unreadable: the ranges stay open and end with the input.
    if (!info || !(info->duration > 0) || !std::isfinite(info->duration)) return;
    const double micros = info->duration * 1e6;
    const int64_t duration =
        micros >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(std::llround(micros));
    for (Range& range : ranges) {
        if (range.second == INT64_MAX) range.second = duration;
    }
}

void SegMentHook::NextSegment(StateMachine& machine) {
    machine.lastState = kStateError;
    machine.nextState = kStateInit;
    if (totalDuration == 0) {
        ResolveOpenEnds(machine.srcPath);
        for (const Range& range : ranges) {
            totalDuration = SaturatingAdd(
                totalDuration, std::max<int64_t>(0, SaturatingSub(range.second, range.first)));
        }
    }
    if (progressText.empty()) progressText = platform::Utf8ToWide(machine.srcPath);

    machine.Reset();
    // Nothing of the new segment exists yet; the finished one is a result.
    machine.outputCreated = false;

    const Range range = ranges[static_cast<size_t>(segmentIndex)];
    auto cut = std::make_unique<CutHook>();
    cut->ranges = {range};
    inner = std::move(cut);  // no runner: this hook reports and watches the flag

    if (nameFn != nullptr) {
        std::string name;
        nameFn(name, userData, machine.srcPath, dstPrefix, range.first, range.second, extension);
        machine.dstPath = std::move(name);
    }
    machine.SetHook(this);
    if (!written_.insert(machine.dstPath).second) {
        // A second segment under the same name would overwrite the first.
        SetMCError(&machine.error, AVERROR(EINVAL), "SegMentHook::NextSegment");
        machine.nextState = kStateEnd;
    }

    if (segmentIndex > 0) {
        const Range& previous = ranges[static_cast<size_t>(segmentIndex - 1)];
        offset = SaturatingAdd(offset, SaturatingSub(previous.second, previous.first));
    }
    segmentStart = range.first;
    ++segmentIndex;
}

void SegMentHook::ReportProgress(StateMachine& machine) {
    int64_t time = DecodedTime(machine, machine.curKind);
    if (time == INT64_MIN) return;
    if (--progressCountdown > 0) return;
    progressCountdown = machine.param.progressInterval;
    if (runner == nullptr) return;
    // Ranges count from the input's start; an input not shifted to 0 keeps
    // its own start in the frame times.
    if (!machine.param.shiftToZero) time = SaturatingSub(time, machine.startTime);
    const int64_t position = SaturatingAdd(SaturatingSub(offset, segmentStart), time);
    runner->ReportProgress(progressText, position, totalDuration);
}
