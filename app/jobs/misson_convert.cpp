#include "app/jobs/misson_convert.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/gif/gifsicle_runner.h"
#include "app/jobs/gif_outcome.h"
#include "app/jobs/mission_manager.h"
#include "app/lang/tr.h"
#include "app/output/failure_texts.h"
#include "app/output/path_pieces.h"
#include "app/output/pending_output.h"
#include "app/output/unique_file.h"
#include "base/text/text_format.h"
#include "platform/utf.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

using namespace std::chrono_literals;

// A row whose analysis has not ended yet is looked at again after this.
constexpr auto kAnalysisRetry = 100ms;

}  // namespace

MissonConvert::MissonConvert(ItemFileList* row, MissionManager* manager,
                             const JobSettings& settings, std::shared_ptr<ICompressBackend> backend)
    : row_(row), manager_(manager), backend_(std::move(backend)) {
    Prepare(settings);
    if (row_ != nullptr) {
        row_->SetState(ItemFileList::ROW_RUNNING);
        row_->SetProgress(0);
    }
}

MissonConvert::~MissonConvert() = default;

void MissonConvert::Prepare(const JobSettings& settings) {
    sessionType_ = settings.session;
    settings_ = settings.param;
    settings_.hwaccel = settings.hardwareAllowed;
    outputPath_ = row_ != nullptr ? row_->Text(ItemFileList::OutputPath) : std::wstring();
    reservedPath_.clear();
    errorText_.clear();
    failed_ = false;
}

void MissonConvert::Run() {
    ItemFileList* row = nullptr;
    bool unusable = false;
    {
        std::unique_lock lock(mutex_);
        if (state_ == JOB_CANCELLED) {
            // Ended under the same lock Restart takes: a restart either came
            // first and the job runs, or it finds the job ended.
            state_ = JOB_ENDED;
        } else {
            if (row_ != nullptr && row_->IsAnalyPending()) {
                lock.unlock();
                // The analysis of a row still being added has not ended yet.
                std::this_thread::sleep_for(kAnalysisRetry);
                ShareCode::ThreadPoolF::Instance()->AddTask(this);
                return;
            }
            if (state_ == JOB_NEW) {
                state_ = JOB_RUNNING;
                if (row_ != nullptr) {
                    row_->SetState(ItemFileList::ROW_RUNNING);
                }
            }
            if (state_ == JOB_RUNNING) {
                row = row_;
                unusable = row != nullptr && row->AnalyResult() != ItemFileList::ITEM_USABLE;
            }
        }
    }
    if (row != nullptr) {
        if (unusable) {
            Fail(*row, Tr(L"错误信息：") + ShareCode::StringFormat(Tr(L"%s，不支持该文件格式"),
                                                                   row->Text(ItemFileList::Title)));
        } else {
            Compress(*row);
        }
    }
    {
        std::lock_guard lock(mutex_);
        state_ = JOB_ENDED;
    }
    // The manager may delete this job: nothing of it is touched afterwards.
    manager_->OnMissionEnd(this, JOB_ENDED);
}

void MissonConvert::Compress(ItemFileList& row) {
    // Replaced by a FIFO or a device since the analysis: opening it could block.
    struct stat source {};
    const std::wstring probed = row.Text(ItemFileList::ProbedPath);
    if (::stat(platform::WideToUtf8(probed).c_str(), &source) != 0) {
        Fail(row, Tr(L"错误信息：") + Tr(L"源文件在添加后已被移动或删除"));
        return;
    }
    if (!S_ISREG(source.st_mode)) {
        Fail(row, Tr(L"错误信息：") + Tr(L"不是普通文件"));
        return;
    }
    if (probed == row.Text(ItemFileList::SourcePath) &&
        static_cast<uint64_t>(source.st_size) != row.SourceSize()) {
        Fail(row, Tr(L"错误信息：") + Tr(L"源文件在添加后已更改"));
        return;
    }
    // A folder removed since the batch began is made again.
    const std::wstring dir = GetDirOfPath(outputPath_);
    CreateDirectoryTree(dir);
    PendingOutput output;
    if (const int error = output.Reserve(dir, GetFileTitle(outputPath_), GetFileExt(outputPath_));
        error != 0) {
        Fail(row, Tr(L"错误信息：") + Tr(L"无法创建输出文件") + SystemReason(error));
        return;
    }
    row.SetText(ItemFileList::OutputPath, output.FinalPath());

    if (!Encode(row, output.WorkPath()) || cancel_) {
        return;  // the work file goes with `output`
    }
    if (const int error = output.Commit(); error != 0) {
        Fail(row, Tr(L"错误信息：") + Tr(L"无法保存输出文件") + SystemReason(error));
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
        int result = 0;
        const bool ran = backend_->TryCompressGif(row, workPath, settings_, *this, result);
        if (cancel_) {
            return false;
        }
        const std::wstring failure = GifRunFailure(ran, result, TakeGifsicleReport(),
                                                   row.Text(ItemFileList::SourcePath), workPath);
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
            text = Tr(L"错误信息：") + Tr(L"未知错误") + ShareCode::StringFormat(L" (%d)", result);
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
