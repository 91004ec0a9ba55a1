/*
 * Keeps one job per row in a map, moves a job to an orphan list when its row is forgotten or
 * restarted before its worker has reached it, and deletes reported jobs lazily on the next Start,
 * IsIdle or destruction. Each end arrives on the job's worker through OnMissionEnd, which finishes
 * the row, counts the end once per row in the batch record and then tells the owner, both locks
 * held. Idleness rests on one test: every registered row is listed as ended and no orphan remains.
 */
#include "app/jobs/mission_manager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/formats/supported_formats.h"
#include "app/gif/gif_levels.h"
#include "app/jobs/output_plan.h"
#include "app/output/path_pieces.h"
#include "app/rows/failure_reason.h"
#include "base/threads/thread_pool.h"
#include "platform/utf.h"

namespace {

// Usage-event parameters of one job, by its own session.
ShareCode::CjJsonCpp JobParams(int32_t sessionType, const CompressParam& settings) {
    // A GIF job reports its band as 3, 2 or 1 and its width scale as a percent; a video job
    // reports mode name, level percent and the bitrate scaled by 1000, widened to 64 bits before
    // the multiply.
    ShareCode::CjJsonCpp params;
    if (sessionType == kSessionGif) {
        const GifBand band = GifBandOf(settings.compresslevel);
        params.SetString(L"ratio", band == GifBand::High     ? L"3"
                                   : band == GifBand::Middle ? L"2"
                                                             : L"1");
        params.SetString(L"width_rate", std::to_wstring(settings.pixscale) + L"%");
        return params;
    }
    const auto& names = CompressModeNames();
    const auto mode = names.find(settings.cmode);
    // A mode missing from the name table reports an empty name.
    params.SetString(L"conversion_mode", mode != names.end() ? mode->second : std::wstring());
    params.SetString(L"ratio", std::to_wstring(settings.compresslevel) + L"%");
    params.SetString(L"bit_rate", std::to_wstring(static_cast<uint64_t>(settings.bitrate) * 1000U));
    return params;
}

void RemoveFile(const std::wstring& path) {
    // An empty path means nothing was reserved; a failed removal is ignored.
    if (path.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(platform::WideToUtf8(path)), error);
}

template <typename Jobs>
auto FindJob(Jobs& jobs, const MissonConvert* job) {
    return std::find_if(jobs.begin(), jobs.end(),
                        [job](const auto& owned) { return owned.get() == job; });
}

}  // namespace

MissionManager::MissionManager(IJobOwner* owner, std::shared_ptr<ICompressBackend> backend)
    : owner_(owner), backend_(std::move(backend)) {}

MissionManager::~MissionManager() {
    std::lock_guard lock(mutex_);
    DeleteFinished();
    registrations_.clear();
    orphans_.clear();
    batch_.Reset();
    batchRows_.clear();
}

bool MissionManager::Start(ItemFileList* row, const JobSettings& settings) {
    std::lock_guard lock(mutex_);
    DeleteFinished();
    // Written before the restart check: Restart's Prepare reads the row's OutputPath, so a
    // restarted job takes the new plan too.
    row->SetText(ItemFileList::OutputPath, PlanOutputPath(*row, settings));

    // After DeleteFinished, a registration found here belongs to a job whose end is not yet
    // reported.
    const auto registered = registrations_.find(row);
    // Restart succeeds only for a job cancelled before it ran that still holds its row; its task
    // is still in the pool.
    if (registered != registrations_.end() && registered->second->Restart(settings)) {
        return true;  // still queued: its worker will run it
    }
    auto job = std::make_unique<MissonConvert>(row, this, settings, backend_);
    MissonConvert* queued = job.get();
    if (registered != registrations_.end()) {
        // Its worker still has to report; it then finds itself unregistered.
        orphans_.push_back(std::move(registered->second));
        registered->second = std::move(job);
    } else {
        registrations_.emplace(row, std::move(job));
    }
    // Queued under mutex_: the worker's OnMissionEnd takes the same mutex, so it cannot look for
    // the job before it is registered.
    ShareCode::ThreadPoolF::Instance()->AddTask(queued);
    return true;
}

bool MissionManager::Stop(ItemFileList* row) {
    std::lock_guard lock(mutex_);
    return StopLocked(row);
}

void MissionManager::StopAll(const std::vector<ItemFileList*>& rows) {
    std::lock_guard lock(mutex_);
    for (ItemFileList* row : rows) StopLocked(row);
}

bool MissionManager::StopLocked(ItemFileList* row) {
    const auto registered = registrations_.find(row);
    if (registered == registrations_.end()) {
        return false;
    }
    // Cancel(false) keeps the row pointer, so the ended job still updates this row.
    const bool notStarted = registered->second->Cancel(false);
    row->SetErrorText(FailureReasonText(FailureReason::Stopped));
    return notStarted;
}

void MissionManager::MarkStoppedUnqueued(ItemFileList& row) {
    row.SetState(ItemFileList::ROW_CANCELLED);
    row.SetProgress(0);
    row.SetErrorText(FailureReasonText(FailureReason::Stopped));
}

void MissionManager::CountFailedStart(const ItemFileList& row) {
    std::lock_guard lock(mutex_);
    std::lock_guard batchLock(batchMutex_);
    // Any earlier end of this row in the batch is taken back first, so the row counts once.
    UncountEarlierEnd(&row);
    CountEnd(&row, RowOutcome::failed);
    AddFailure(row.Text(ItemFileList::SourcePath), row.ErrorText());
}

void MissionManager::AddFailure(const std::wstring& sourcePath, const std::wstring& text) {
    // An empty text lists nothing; two failures of one source leave one entry.
    if (text.empty()) return;
    const bool listed =
        std::any_of(batch_.failures.begin(), batch_.failures.end(),
                    [&](const JobFailure& failure) { return failure.sourcePath == sourcePath; });
    if (!listed) batch_.failures.push_back({sourcePath, text});
}

void MissionManager::Forget(ItemFileList* row) {
    std::lock_guard lock(mutex_);
    {
        // Its end stays counted; a later row at the same address is another.
        std::lock_guard batchLock(batchMutex_);
        // Erased without UncountEarlierEnd, so the counts keep its end.
        batchRows_.erase(row);
    }
    const auto registered = registrations_.find(row);
    if (registered == registrations_.end()) {
        return;
    }
    // Detaching: a job that had not started drops its row pointer, so its worker never touches the
    // row.
    registered->second->Cancel(true);
    const auto ended = std::find(endedRows_.begin(), endedRows_.end(), row);
    if (ended != endedRows_.end()) {
        // Reported already: nothing refers to the job any more.
        endedRows_.erase(ended);
    } else {
        orphans_.push_back(std::move(registered->second));
    }
    registrations_.erase(registered);
    // Registrations or orphans changed, so Quiet may now hold.
    quiet_.notify_all();
}

void MissionManager::OnMissionEnd(MissonConvert* job) {
    std::lock_guard lock(mutex_);
    // Waiters look again once the lock is free, however this end goes.
    quiet_.notify_all();
    // Found by its row: a search of every job at every end made a stop of
    // a long queue quadratic.
    ItemFileList* const jobRow = job->Row();
    auto registered = registrations_.end();
    // A job detached by Forget has no row and falls to the orphan branch.
    if (jobRow != nullptr) registered = registrations_.find(jobRow);
    // Identity against the map: a row restarted meanwhile maps to its newer job.
    if (registered == registrations_.end() || registered->second.get() != job) {
        // Removed or replaced meanwhile: its row is not touched.
        const auto orphan = FindJob(orphans_, job);
        if (orphan != orphans_.end()) {
            orphans_.erase(orphan);
        }
        return;
    }
    ItemFileList* row = registered->first;
    // The row takes its final state before the end is listed and reported.
    job->FinishItem();
    endedRows_.push_back(row);
    JobEnd end;
    end.sourcePath = row->Text(ItemFileList::SourcePath);
    end.errorText = job->ErrorText();
    // Taken after mutex_, the lock order every path keeps.
    std::lock_guard batchLock(batchMutex_);
    AddFailure(end.sourcePath, end.errorText);
    RecordEnd(row, *job, std::move(end));
}

void MissionManager::RecordEnd(ItemFileList* row, const MissonConvert& job, JobEnd end) {
    const bool cancelled = job.IsCancelled();
    const bool succeeded = job.Succeeded();
    // Cancel outranks the rest: a job stopped after failing counts as cancelled.
    const RowOutcome outcome = cancelled   ? RowOutcome::cancelled
                               : succeeded ? RowOutcome::succeeded
                                           : RowOutcome::failed;
    // Example: a row that failed, was restarted and now succeeds loses its listed failure, and
    // finished still counts it once.
    if (UncountEarlierEnd(row) == RowOutcome::failed && outcome != RowOutcome::failed) {
        // Its earlier failure is no longer how the row ended.
        std::erase_if(batch_.failures, [&](const JobFailure& failure) {
            return failure.sourcePath == end.sourcePath;
        });
    }
    CountEnd(row, outcome);
    if (succeeded) batch_.resultFlag = true;
    batch_.exportFormat = GetFileExt(end.sourcePath);

    const CompressParam settings = job.Settings();
    batch_.jobParams.push_back(JobParams(job.SessionType(), settings));
    ShareCode::CjJsonCpp sizes;
    sizes.SetString(L"before", row->Text(ItemFileList::SizeText));
    sizes.SetString(L"after", settings.sizetext);
    batch_.compressSizes.push_back(sizes);
    // The owner must see only this job's event data, so ResetEventData follows the report at once.
    owner_->ReportJobResult(batch_);
    batch_.ResetEventData();

    // This row was pushed onto endedRows_ above: with three registered jobs, the third end gives 3
    // == 3.
    const bool allEnded = endedRows_.size() == registrations_.size();
    if (cancelled) {
        // A cancelled end closes the batch only when some job finished; if every end was a cancel,
        // the cancel count and row map start afresh.
        end.over = batch_.finished != 0 && allEnded;
        // Nothing of this batch is reported: the next one counts its own.
        if (allEnded && batch_.finished == 0) {
            batch_.cancelled = 0;
            batchRows_.clear();
        }
    } else {
        end.over = allEnded;
    }
    end.succeeded = succeeded;
    end.cancelled = cancelled;
    owner_->OnJobEnded(std::move(end));
    if (!succeeded) {
        // Only the file this job reserved: the planned path may be an earlier
        // output or even the source.
        RemoveFile(job.ReservedPath());
    }
}

std::optional<MissionManager::RowOutcome> MissionManager::UncountEarlierEnd(
    const ItemFileList* row) {
    const auto earlier = batchRows_.find(row);
    // A row not seen in this batch changes nothing.
    if (earlier == batchRows_.end()) return std::nullopt;
    const RowOutcome outcome = earlier->second;
    batchRows_.erase(earlier);
    // Cancelled ends count apart; succeeded is a subset of finished.
    if (outcome == RowOutcome::cancelled) {
        --batch_.cancelled;
    } else {
        --batch_.finished;
        if (outcome == RowOutcome::succeeded) --batch_.succeeded;
    }
    return outcome;
}

void MissionManager::CountEnd(const ItemFileList* row, RowOutcome outcome) {
    // Overwrites any entry, so callers take back the earlier end first or the counts would double.
    batchRows_[row] = outcome;
    if (outcome == RowOutcome::cancelled) {
        ++batch_.cancelled;
    } else {
        ++batch_.finished;
        if (outcome == RowOutcome::succeeded) ++batch_.succeeded;
    }
}

void MissionManager::OnMissionDropped(MissonConvert* job) {
    std::lock_guard lock(mutex_);
    // Only an orphan is deleted here, and waiters are woken only when one went.
    const auto orphan = FindJob(orphans_, job);
    if (orphan != orphans_.end()) {
        orphans_.erase(orphan);
        quiet_.notify_all();
    }
}

bool MissionManager::IsIdle() {
    std::lock_guard lock(mutex_);
    DeleteFinished();
    return registrations_.empty();
}

bool MissionManager::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting and after every wake, so an already quiet manager
    // returns true at once.
    return quiet_.wait_for(lock, timeout, [this] { return Quiet(); });
}

bool MissionManager::Quiet() const {
    // A row leaves endedRows_ whenever it leaves registrations_, so equal sizes mean every
    // registered job has reported.
    return endedRows_.size() == registrations_.size() && orphans_.empty();
}

void MissionManager::SetMaxRunning(int32_t count) {
    ShareCode::ThreadPoolF::Instance()->SetMaxRunning(count);
}

BatchResult MissionManager::GetBatchResult() const {
    std::lock_guard batchLock(batchMutex_);
    // Only batchMutex_: readers never wait on mutex_.
    return batch_;
}

BatchResult MissionManager::TakeBatchResult() {
    std::lock_guard batchLock(batchMutex_);
    BatchResult taken = batch_;
    batch_.Reset();
    // Cleared with the record, so rows of the next batch count fresh.
    batchRows_.clear();
    return taken;
}

void MissionManager::DeleteFinished() {
    for (ItemFileList* row : endedRows_) {
        // Erasing the registration destroys the job it owns.
        registrations_.erase(row);
    }
    endedRows_.clear();
}
