/*
 * Turns a row's probed facts and its compression record into the engine's conversion parameters,
 * then runs one conversion on the caller's thread through a runner the object keeps. The object
 * sits between the engine and an outer progress handler: each progress report goes outward, and a
 * true answer from outside also tells the runner to stop. The kept runner still answers for the
 * error text and for coders a stop left open, so those calls belong after Compress; a later
 * Compress replaces the runner and with it both.
 */
#include "app/jobs/media_compress.h"

#include <algorithm>
#include <cwctype>

#include "app/formats/output_formats.h"
#include "app/output/path_pieces.h"
#include "app/rows/failure_reason.h"
#include "engine/task_runner.h"
#include "platform/utf.h"

namespace {

constexpr double kFrameRateFloor = 15.0;
constexpr double kMaxAudioKbps = 128.0;
constexpr int32_t kSampleRate = 44100;
constexpr int32_t kProgressInterval = 10;

// Above 15 fps the rate is brought towards 15 by the compression level.
double FrameRateFactor(const MCRational& rate, int32_t level) {
    // An unknown rate keeps every picture and avoids a division by zero.
    if (rate.den == 0) {
        return 1.0;
    }
    const double fps = static_cast<double>(rate.num) / rate.den;
    // A rate at or below 15 fps, zero or negative, is left alone.
    if (!(fps > kFrameRateFloor)) {
        return 1.0;
    }
    // Example: 30 fps at level 50 gives (15 + 15 * 0.5) / 30 = 0.75, so 22.5 fps remain; level 100
    // keeps 1.0 and level 0 gives 0.5, exactly 15 fps.
    return (kFrameRateFloor + (fps - kFrameRateFloor) * level / 100.0) / fps;
}

void SetEncoderMode(int32_t cmode, std::map<std::string, std::string>& options) {
    // Modes other than 0, 1 and 2 set neither preset nor tune.
    switch (cmode) {
        case 0:
            options["preset"] = "veryfast";
            options["tune"] = "zerolatency";
            break;
        case 1:
            options["preset"] = "medium";
            break;
        case 2:
            options["preset"] = "veryslow";
            options["tune"] = "film";
            break;
        default:
            break;
    }
}

// MXF holds only a few fixed picture rates.
bool IsFixedRateContainer(std::wstring ext) {
    // Lower-cased first, so "MXF" and "mxf" both match.
    std::transform(ext.begin(), ext.end(), ext.begin(), ::towlower);
    return ext == L"mxf";
}

}  // namespace

MCConvertParam BuildConvertParam(const ItemFileList::Facts& facts, const CompressParam& settings) {
    MCConvertParam param;
    param.keepSubtitle = facts.hasSubtitle;
    param.frameRateFactor = FrameRateFactor(facts.frameRate, settings.compresslevel);
    param.useHwEncoder = settings.hwaccel;
    // The record's bitrate is scaled by 1000: 2000 becomes 2000000.
    param.videoBitRate = settings.bitrate * 1000;
    // Audio is capped at 128: a 320 source gets 128, a 96 source keeps 96.
    param.audioBitRate = std::min(static_cast<double>(facts.audioBitRate), kMaxAudioKbps);
    param.sampleRate = kSampleRate;
    param.progressInterval = kProgressInterval;
    param.allowStreamCopy = false;
    param.quality = 0;
    const OutputFormat& format = OutputFormatOf(settings.format);
    param.format = std::string(format.container);
    param.codecIds[0] = FindEncoderId(std::string(format.videoCodec).c_str());
    SetEncoderMode(settings.cmode, param.videoOptions);
    param.width = -1;
    param.height = -1;
    // The length the row shows: where FFmpeg finds none (a cut ASF) it is
    // the one the file's own header states.
    param.sourceLengthUs = facts.durationUs;
    return param;
}

MediaCompress::MediaCompress(IProgressHandler* inner) : inner_(inner) {}

MediaCompress::~MediaCompress() = default;

int MediaCompress::Compress(const ItemFileList& row, const std::wstring& outputPath,
                            const CompressParam& settings) {
    MCConvertParam param = BuildConvertParam(row.GetFacts(), settings);
    if (IsFixedRateContainer(GetFileExt(outputPath))) {
        // Its few edit rates would turn thinned pictures into another rate.
        param.frameRateFactor = 1.0;
    }
    // A fresh runner per call: the previous run's error and open coders go with the old one.
    runner_ = std::make_unique<MCTaskRunner>();
    runner_->SetListener(this);
    sourcePath_ = row.Text(ItemFileList::ProbedPath);
    return runner_->Convert(platform::WideToUtf8(sourcePath_), platform::WideToUtf8(outputPath),
                            param, nullptr);
}

std::wstring MediaCompress::GetErrorText() const {
    if (!runner_) {
        return {};
    }
    const MCError error = runner_->GetLastError();
    // Without both a place and a message the text stays empty; the job then shows its own
    // unknown-failure text.
    if (error.where.empty() || error.message.empty()) {
        return {};
    }
    LogEngineFailure(sourcePath_, error);
    if (error.code == kMCErrorSourceEndsEarly) {
        return SourceEndsEarlyFailure(runner_->GetCoverage());
    }
    return FailureReasonText(ReasonOfEngineError(error));
}

std::unique_ptr<MCOpenCoders> MediaCompress::TakeOpenCoders() {
    return runner_ ? runner_->TakeOpenCoders() : nullptr;
}

bool MediaCompress::OnReadProgress(const std::wstring& path, int64_t done, int64_t total) {
    // With no outer handler nothing ever stops the conversion from here.
    const bool stop = inner_ != nullptr && inner_->OnReadProgress(path, done, total);
    if (stop && runner_) {
        runner_->Stop();
    }
    return stop;
}

bool MediaCompress::OnProgress(const std::wstring& path, int64_t done, int64_t total) {
    const bool stop = inner_ != nullptr && inner_->OnProgress(path, done, total);
    if (stop && runner_) {
        runner_->Stop();
    }
    return stop;
}

void MediaCompress::OnMergeStep(int, int) {}

// Only the outer handler decides; null means never.
bool MediaCompress::StopRequested() {
    return inner_ != nullptr && inner_->StopRequested();
}
