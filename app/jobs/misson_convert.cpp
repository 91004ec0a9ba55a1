#include "app/jobs/misson_convert.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "app/gif/gif_timeline.h"
#include "app/gif/gifsicle_runner.h"
#include "app/jobs/gif_outcome.h"
#include "app/jobs/mission_manager.h"
#include "app/output/path_pieces.h"
#include "app/output/pending_output.h"
#include "app/output/unique_file.h"
#include "app/rows/failure_reason.h"
#include "platform/utf.h"

extern "C" {
#include <libavutil/error.h>
}

// Reports the job's end when a run leaves by any way, return or exception,
// unless the run only parked the job to wait for its row's analysis.
class MissonConvert::EndReport {
public:
    explicit EndReport(MissonConvert& job) : job_(&job) {}
    ~EndReport() {
        if (job_ == nullptr) {
            return;
        }
        {
            std::lock_guard lock(job_->mutex_);
            job_->state_ = JOB_ENDED;
        }
        // The manager may delete the job: nothing of it is touched afterwards.
        MissionManager* manager = job_->manager_;
        manager->OnMissionEnd(job_);
    }
    EndReport(const EndReport&) = delete;
    EndReport& operator=(const EndReport&) = delete;

    void Dismiss() { job_ = nullptr; }

private:
    MissonConvert* job_;
};

MissonConvert::MissonConvert(ItemFileList* row, MissionManager* manager,
                             const JobSettings& settings, std::shared_ptr<ICompressBackend> backend)
    : row_(row),
      manager_(manager),
      backend_(std::move(backend)),
      wakeup_(std::make_shared<Wakeup>()) {
    wakeup_->job = this;
    Prepare(settings);
    if (row_ != nullptr) {
        row_->SetState(ItemFileList::ROW_RUNNING);
        row_->SetProgress(0);
    }
}

MissonConvert::~MissonConvert() {
    // The row's analysis may still end and look for this job.
    std::lock_guard lock(wakeup_->mutex);
    wakeup_->job = nullptr;
}

void MissonConvert::Prepare(const JobSettings& settings) {
    sessionType_ = settings.session;
    settings_ = settings.param;
    settings_.hwaccel = settings.hardwareAllowed;
    sweep_ = settings.sweep;
    outputPath_ = row_ != nullptr ? row_->Text(ItemFileList::OutputPath) : std::wstring();
    reservedPath_.clear();
    errorText_.clear();
    failed_ = false;
}

void MissonConvert::Run() {
    EndReport report(*this);
    ItemFileList* row = nullptr;
    bool unusable = false;
    {
        std::lock_guard lock(mutex_);
        if (state_ != JOB_CANCELLED && WaitForAnalysis()) {
            report.Dismiss();
            return;
        }
        row = BeginRun(unusable);
    }
    if (row != nullptr) {
        Work(*row, unusable);
    }
}

bool MissonConvert::WaitForAnalysis() {
    if (row_ == nullptr) {
        return false;
    }
    const std::shared_ptr<Wakeup> wakeup = wakeup_;
    const bool pending = row_->WhenAnalysed([wakeup] {
        std::lock_guard lock(wakeup->mutex);
        if (wakeup->job != nullptr) {
            wakeup->job->Resume();
        }
    });
    waiting_ = pending;
    return pending;
}

void MissonConvert::Resume() {
    {
        std::lock_guard lock(mutex_);
        if (!waiting_) {
            return;
        }
        waiting_ = false;
    }
    ShareCode::ThreadPoolF::Instance()->AddTask(this);
}

ItemFileList* MissonConvert::BeginRun(bool& unusable) {
    if (state_ == JOB_CANCELLED) {
        // Ended under the same lock Restart takes: a restart either came
        // first and the job runs, or it finds the job ended.
        state_ = JOB_ENDED;
        return nullptr;
    }
    if (state_ == JOB_NEW) {
        state_ = JOB_RUNNING;
        if (row_ != nullptr) {
            row_->SetState(ItemFileList::ROW_RUNNING);
        }
    }
    if (state_ != JOB_RUNNING || row_ == nullptr) {
        return nullptr;
    }
    unusable = row_->AnalyResult() != ItemFileList::ITEM_USABLE;
    return row_;
}

void MissonConvert::Work(ItemFileList& row, bool unusable) {
    // An exception must not leave the worker: the job fails and still ends.
    try {
        if (unusable) {
            Fail(row, UnsupportedFileText(row.Text(ItemFileList::Title)));
            return;
        }
        Compress(row);
    } catch (const std::bad_alloc&) {
        Fail(row, FailureReasonText(FailureReason::OutOfMemory));
    } catch (...) {
        Fail(row, FailureReasonText(FailureReason::Other));
    }
}

void MissonConvert::Compress(ItemFileList& row) {
    // Replaced by a FIFO or a device since the analysis: opening it could block.
    struct stat source {};
    const std::wstring probed = row.Text(ItemFileList::ProbedPath);
    if (::stat(platform::WideToUtf8(probed).c_str(), &source) != 0) {
        Fail(row, FailureReasonText(FailureReason::SourceMoved));
        return;
    }
    if (!S_ISREG(source.st_mode)) {
        Fail(row, FailureReasonText(FailureReason::NotAFile));
        return;
    }
    if (probed == row.Text(ItemFileList::SourcePath) &&
        static_cast<uint64_t>(source.st_size) != row.SourceSize()) {
        Fail(row, FailureReasonText(FailureReason::SourceChanged));
        return;
    }
    // A folder removed since the batch began is made again; one that cannot
    // be made fails with its own reason, not as a missing folder.
    const std::wstring dir = GetDirOfPath(outputPath_);
    if (const int error = CreateDirectoryTree(dir) ? 0 : FolderTreeError(dir); error != 0) {
        Fail(row, OutputFailureText(OutputStep::Reserve, error));
        return;
    }
    PendingOutput output;
    if (const int error =
            output.Reserve(dir, GetFileTitle(outputPath_), GetFileExt(outputPath_), sweep_.get());
        error != 0) {
        Fail(row, OutputFailureText(OutputStep::Reserve, error));
        return;
    }
    row.SetText(ItemFileList::OutputPath, output.FinalPath());

    if (!Encode(row, output.WorkPath()) || cancel_) {
        return;  // the work file goes with `output`
    }
    if (const int error = output.Commit(); error != 0) {
        Fail(row, OutputFailureText(OutputStep::Save, error));
        return;
    }
    row.SetText(ItemFileList::OutputPath, output.FinalPath());
    std::lock_guard lock(mutex_);
    reservedPath_ = output.FinalPath();
}

bool MissonConvert::Encode(ItemFileList& row, const std::wstring& workPath) {
    if (sessionType_ == kSessionGif) {
        // Started at once: every optimiser run is a process of its own, and
        // the pool already bounds how many jobs run together. A backend that
        // did not run has not compressed the row either.
        const std::wstring source = row.Text(ItemFileList::SourcePath);
        const std::wstring refusal =
            GifSourceRefusal(ReadGifTimeline(platform::WideToUtf8(source)));
        if (!refusal.empty()) {
            Fail(row, refusal);
            return false;
        }
        int result = 0;
        const bool ran = backend_->TryCompressGif(row, workPath, settings_, *this, result);
        if (cancel_) {
            return false;
        }
        const std::wstring failure =
            GifRunFailure(ran, result, TakeGifsicleReport(), source, workPath);
        if (!failure.empty()) {
            Fail(row, failure);
            return false;
        }
        return true;
    }

    std::wstring text;
    const int result = backend_->CompressVideo(row, workPath, settings_, *this, text);
    if (result == 0) {
        return true;
    }
    if (!cancel_) {
        if (text.empty()) {
            // An undescribed failure is still a failure the user must see.
            text = UnknownFailureText(result);
        }
        Fail(row, text);
    } else if (result != AVERROR_EXIT) {
        // Stopped, but the engine had failed on its own as well.
        row.SetState(ItemFileList::ROW_FAILED);
    }
    return false;
}

void MissonConvert::Fail(ItemFileList& row, const std::wstring& text) {
    {
        std::lock_guard lock(mutex_);
        errorText_ = text;
        failed_ = true;
    }
    row.SetState(ItemFileList::ROW_FAILED);
}

void MissonConvert::OnDropped() {
    manager_->OnMissionDropped(this);
}

bool MissonConvert::OnProgress(const std::wstring&, int64_t done, int64_t total) {
    if (total != 0) {
        const int64_t percent = done > total ? 99 : done * 100 / total;
        std::lock_guard lock(mutex_);
        if (row_ != nullptr) {
            row_->SetProgress(percent);
        }
    }
    return cancel_.load();
}

bool MissonConvert::OnReadProgress(const std::wstring&, int64_t, int64_t) {
    return false;
}

void MissonConvert::OnMergeStep(int, int) {}

bool MissonConvert::Cancel(bool detach) {
    std::lock_guard lock(mutex_);
    cancel_ = true;
    if (state_ == JOB_NEW) {
        state_ = JOB_CANCELLED;
        if (row_ != nullptr) {
            row_->SetState(ItemFileList::ROW_CANCELLED);
            row_->SetProgress(0);
            if (detach) {
                row_ = nullptr;
            }
        }
        if (waiting_) {
            // Back into the pool, where it ends without waiting any more.
            waiting_ = false;
            ShareCode::ThreadPoolF::Instance()->AddTask(this);
        }
        return true;
    }
    if (row_ != nullptr) {
        row_->SetState(row_->State() | ItemFileList::ROW_STOP_REQUESTED);
    }
    return false;
}

void MissonConvert::FinishItem() {
    std::lock_guard lock(mutex_);
    if (row_ == nullptr) {
        return;
    }
    const int32_t before = row_->State();
    int32_t state = cancel_ ? ItemFileList::ROW_CANCELLED : ItemFileList::ROW_DONE;
    if ((before & ItemFileList::ROW_FAILED) != 0) {
        state |= ItemFileList::ROW_FAILED;
    }
    // A failed row keeps the progress it reached.
    if (cancel_) {
        row_->SetProgress(0);
    } else if ((before & ItemFileList::ROW_FAILED) == 0) {
        row_->SetProgress(100);
    }
    row_->SetState(state);
}

bool MissonConvert::Restart(const JobSettings& settings) {
    std::lock_guard lock(mutex_);
    if (state_ != JOB_CANCELLED || row_ == nullptr) {
        return false;
    }
    Prepare(settings);
    // The job never ran: the stop it was given belongs to the earlier start.
    cancel_ = false;
    state_ = JOB_NEW;
    row_->SetState(ItemFileList::ROW_RUNNING);
    return true;
}

ItemFileList* MissonConvert::Row() const {
    std::lock_guard lock(mutex_);
    return row_;
}

bool MissonConvert::Succeeded() const {
    std::lock_guard lock(mutex_);
    return state_ == JOB_ENDED && !cancel_ && !failed_;
}

std::wstring MissonConvert::ErrorText() const {
    std::lock_guard lock(mutex_);
    return errorText_;
}

std::wstring MissonConvert::ReservedPath() const {
    std::lock_guard lock(mutex_);
    return reservedPath_;
}

int32_t MissonConvert::SessionType() const {
    std::lock_guard lock(mutex_);
    return sessionType_;
}

CompressParam MissonConvert::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}
