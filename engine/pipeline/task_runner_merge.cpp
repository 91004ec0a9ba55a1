// The runner's operations that read several inputs into one output, or one
// input into several outputs.

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

extern "C" {
#include <libavutil/error.h>
}

#include "engine/path_helpers.h"
#include "engine/pipeline/merge_hook.h"
#include "engine/pipeline/segment_hook.h"
#include "engine/pipeline/state_machine.h"
#include "engine/pipeline/task_runner.h"

namespace {

// Writing the output would truncate an input before it is read.
bool OverwritesInput(const std::vector<std::string>& inputs, const std::string& dst) {
    return std::any_of(inputs.begin(), inputs.end(),
                       [&dst](const std::string& input) { return SameFile(input, dst); });
}

// Rejects an empty list, a range whose end is before its start, and an exact repeat. Overlapping
// but unequal ranges pass: {(0,10),(5,20)} is valid, while {(0,10),(0,10)} fails when the second
// insert finds the pair already present.
bool ValidSegments(const std::vector<std::pair<int64_t, int64_t>>& ranges) {
    if (ranges.empty()) return false;
    std::set<std::pair<int64_t, int64_t>> seen;
    for (const auto& range : ranges) {
        // Two equal ranges would be written to one file name.
        if (range.second < range.first || !seen.insert(range).second) return false;
    }
    return true;
}

}  // namespace

int MCTaskRunner::Merge(const std::vector<std::string>& inputs, const std::string& dst,
                        const MCConvertParam& param, int first, const char* logFile) {
    // The runner's own file: the process's standard output belongs to others.
    LogFile log(logFile != nullptr ? std::fopen(logFile, "wb") : nullptr);
    Reset();
    // With no inputs there is nothing to merge, so 0 is returned before any machine is built.
    if (inputs.empty()) return 0;

    // The input at index first sets the machine's shape. An out-of-range index still builds the
    // machine from input 0, so the EINVAL below has a machine to be recorded on: with first = 3
    // and two inputs, inputs[0] is used and the call then fails.
    const bool firstValid = first >= 0 && first < static_cast<int>(inputs.size());
    const std::string& shape = inputs[static_cast<size_t>(firstValid ? first : 0)];
    NewMachine(param, shape, dst);
    if (!firstValid || OverwritesInput(inputs, dst)) {
        SetMCError(&machine->error, AVERROR(EINVAL), "MCTaskRunner::Merge");
        return Finish(inputs.back(), log.get());
    }

    auto mergeHook = std::make_unique<MergeHook>();
    mergeHook->runner = this;
    mergeHook->listener = listener;
    mergeHook->inputs = inputs;
    mergeHook->outputPath = dst;
    // Only the end of the first cut range limits the merged length. With no ranges there is no
    // limit.
    mergeHook->lengthLimit = param.cutRanges.empty() ? INT64_MAX : param.cutRanges.front().second;
    RunWith(std::move(mergeHook));
    return Finish(inputs.back(), log.get());
}

int MCTaskRunner::Segment(const std::string& src, const std::string& dst, const char* ext,
                          void* userData, SegmentNameFn nameFn, const MCConvertParam& param) {
    Reset();
    NewMachine(param, src, dst);
    if (!ValidSegments(param.cutRanges)) {
        SetMCError(&machine->error, AVERROR(EINVAL), "MCTaskRunner::Segment");
        return Finish(src, nullptr);
    }

    auto segmentHook = std::make_unique<SegMentHook>();
    SegMentHook& segments = *segmentHook;
    segments.ranges = param.cutRanges;
    segments.userData = userData;
    segments.nameFn = nameFn != nullptr ? nameFn : MakeSegmentFileName;
    segments.extension = ext != nullptr ? ext : "mp4";
    segments.dstPrefix = dst;
    segments.runner = this;
    // The first segment's file name is made before the run, so the machine starts with that name
    // as its output path rather than the bare prefix.
    const auto& firstRange = param.cutRanges.front();
    std::string firstName;
    segments.nameFn(firstName, userData, src, dst, firstRange.first, firstRange.second,
                    segments.extension);
    machine->dstPath = firstName;

    RunWith(std::move(segmentHook));
    // A run that stopped without an error of its own is marked as ended by a stop only while some
    // segments are still missing.
    if (machine->error.code == 0 && !runFlag && !segments.IsDone()) {
        // Stopped between two segments: the ones asked for are not all there.
        SetMCError(&machine->error, AVERROR_EXIT, "MCTaskRunner::Stop");
    }
    return Finish(src, nullptr);
}
