#include "engine/pipeline/task_runner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "engine/codec/stream_helpers.h"
#include "engine/error_table.h"
#include "engine/pipeline/convert_hook.h"
#include "engine/pipeline/convert_states.h"
#include "engine/pipeline/cut_hook.h"
#include "engine/pipeline/pad_audio_hook.h"
#include "engine/pipeline/state_machine.h"
#include "engine/pipeline/up_end_hook.h"
#include "platform/utf.h"

namespace {

void RegisterDevices() {
    // Registration writes FFmpeg's device lists; once per process is enough
    // and keeps parallel runners from writing them at the same time.
    static const bool registered = [] {
        avdevice_register_all();
        return true;
    }();
    (void)registered;
}

}  // namespace

MCTaskRunner::MCTaskRunner() = default;

MCTaskRunner::MCTaskRunner(StateFactory states) : states_(std::move(states)) {}

MCTaskRunner::~MCTaskRunner() {
    Reset();
}

void MCTaskRunner::Reset() {
    coverage_ = MCCoverage{};
    openCoders_.reset();
    machine.reset();  // before the hook it points to
    hook.reset();
    ClearProgress();
    runFlag = true;
}

void MCTaskRunner::NewMachine(const MCConvertParam& param, const std::string& src,
                              const std::string& dst) {
    machine = std::make_unique<StateMachine>(param, src, dst,
                                             states_ ? states_ : StateFactory(MakeConvertStates));
    machine->ioStop = this;
}

void MCTaskRunner::RunWith(std::unique_ptr<IStateMachineHook> next) {
    hook = std::move(next);
    machine->SetHook(hook.get());
    machine->Run();
}

MCError MCTaskRunner::GetLastError() const {
    return machine ? machine->error : MCError{};
}

int MCTaskRunner::Convert(const std::string& src, const std::string& dst,
                          const MCConvertParam& param, const char* logFile) {
    // The runner's own file: the process's standard output belongs to others.
    LogFile log(logFile != nullptr ? std::fopen(logFile, "wb") : nullptr);
    RegisterDevices();

    // A finished machine would only repeat its old result.
    Reset();
    NewMachine(param, src, dst);
    if (param.effect.reverse) {
        // Played backwards: the input is read window by window from its end.
        auto upEndHook = std::make_unique<UpEndHook>();
        upEndHook->runner = this;
        RunWith(std::move(upEndHook));
        RequireContent();
        return Finish(src, log.get());
    }
    auto convertHook = std::make_unique<ConvertHook>();
    convertHook->runner = this;
    RunWith(std::move(convertHook));
    RequireContent();
    RequireWholeSource();
    return Finish(src, log.get());
}

void MCTaskRunner::RequireContent() {
    if (machine->error.code != 0 || !runFlag || !machine->ReachedEnd() || !machine->outputCreated) {
        return;
    }
    const auto& written = machine->packetsWritten;
    const AVStream* video = machine->outStreams[AVMEDIA_TYPE_VIDEO];
    const char* missing = nullptr;
    if (std::all_of(written.begin(), written.end(), [](int64_t count) { return count == 0; })) {
        missing = kMCNoDataMessage;
    } else if (video != nullptr && !IsAttachedPicture(video) && written[AVMEDIA_TYPE_VIDEO] == 0) {
        missing = kMCNoPicturesMessage;
    }
    if (missing == nullptr) return;
    // Damaged inputs can end "cleanly" with nothing decoded: no conversion.
    SetMCError(&machine->error, AVERROR(ENODATA), "MCTaskRunner::Convert");
    machine->error.message = missing;
}

void MCTaskRunner::RequireWholeSource() {
    // A stopped or failed run has nothing to judge: its source is read no more.
    if (machine->error.code != 0 || !runFlag || !machine->ReachedEnd() || !machine->outputCreated) {
        return;
    }
    coverage_ = MeasureCoverage(*machine);
    if (!EndsEarly(coverage_)) return;
    av_log(nullptr, AV_LOG_ERROR,
           "%s: the source ends early: %.2f of %.2f s written, read up to %.2f s, %lld failed "
           "reads, %lld refused packets\n",
           machine->srcPath.c_str(), CoveredUs(coverage_) / 1e6, coverage_.announcedUs / 1e6,
           coverage_.readUs / 1e6, static_cast<long long>(coverage_.readFailures),
           static_cast<long long>(coverage_.decodeFailures));
    SetMCError(&machine->error, kMCErrorSourceEndsEarly, "MCTaskRunner::Convert");
    machine->error.message = kMCSourceEndsEarlyMessage;
}

int MCTaskRunner::Cut(const std::string& src, const std::string& dst, const MCConvertParam& param,
                      int maxFrames) {
    Reset();
    NewMachine(param, src, dst);
    const auto& ranges = param.cutRanges;
    const bool badRange = std::any_of(ranges.begin(), ranges.end(),
                                      [](const auto& range) { return range.second < range.first; });
    if (ranges.empty() || badRange) {
        SetMCError(&machine->error, AVERROR(EINVAL), "MCTaskRunner::Cut");
        return Finish(src, nullptr);
    }
    auto cutHook = std::make_unique<CutHook>();
    CutHook& cut = *cutHook;
    cut.ranges = ranges;
    cut.maxFrames = std::max(maxFrames, 0);
    cut.runner = this;
    RunWith(std::move(cutHook));
    if (machine->error.code == 0 && runFlag && cut.maxFrames > 0 && cut.framesDone == 0) {
        // Asked for pictures and got none (no video frame in the ranges, or
        // none that could be converted): an empty result is no success.
        SetMCError(&machine->error, AVERROR(ENODATA), "MCTaskRunner::Cut");
    }
    return Finish(src, nullptr);
}

int MCTaskRunner::PadAudio(const std::string& src, const std::string& dst,
                           const MCConvertParam& param) {
    Reset();
    NewMachine(param, src, dst);
    auto padHook = std::make_unique<PadAudioConvertHook>();
    padHook->runner = this;
    RunWith(std::move(padHook));
    return Finish(src, nullptr);
}

void MCTaskRunner::RemoveOutput() {
    // A failed or stopped run leaves no half-written file behind. The muxer
    // closes it first; the error record stays for GetLastError.
    machine->outStreams.fill(nullptr);
    machine->muxer.reset();
    std::error_code ignored;
    std::filesystem::remove(machine->dstPath, ignored);
    machine->outputCreated = false;
}

int MCTaskRunner::Finish(const std::string& src, std::FILE* log) {
    MCError& error = machine->error;
    const bool stopped = !runFlag && !machine->ReachedEnd();
    // A run cut short by Stop has no trailer: it must not read as a success.
    if (error.code == 0 && stopped) SetMCError(&error, AVERROR_EXIT, "MCTaskRunner::Stop");
    if (error.code != 0 && machine->outputCreated) RemoveOutput();
    // Nothing more is asked of them: closing them would only wait for
    // pictures nobody takes.
    if (stopped) openCoders_ = machine->TakeCoders();
    if (error.message.empty()) {
        ReportProgress(platform::Utf8ToWide(src), 100, 100);
    } else if (log != nullptr) {
        std::fputs(error.message.c_str(), log);
        std::fputs(error.where.c_str(), log);
    }
    return error.code;
}
