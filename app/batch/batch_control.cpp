/*
 * Drives the batch's jobs for a host: it builds each row's job settings from the host's stored
 * settings, runs the start checks through StartChecks, and hands started or stopped rows to the
 * MissionManager. Answers prepared ahead of time (StartAnswers) are lent to the checks for one
 * start call by AnswersInUse, so the checks read them before they touch the file system. StartAll
 * either writes every row into one shared output folder or writes next to each row's source, and
 * that choice decides which room checks run. Job ends come in from pool workers through OnJobEnded
 * and are parked in the inbox, and only their id is posted to the host, which takes the end later.
 */
#include "app/batch/batch_control.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/output/path_pieces.h"
#include "app/rows/row_estimate.h"

// m_services is filled with the system's members first, so the checks and the mission manager,
// built after it in declaration order, receive a complete set.
BatchControl::BatchControl(IBatchHost& host, const BatchServices& services)
    : m_host(host),
      m_services(services.OrSystem()),
      m_checks(host, m_services),
      m_missions(this, m_services.backend) {}

BatchControl::~BatchControl() = default;

// A single row's job gets its own WorkFileSweep, while StartAll shares one sweep across the whole
// batch.
JobSettings BatchControl::JobFor(const CompressParam& param) const {
    JobSettings job = MakeJobSettings(m_host.Settings(), param);
    job.sweep = std::make_shared<WorkFileSweep>(m_services.sweepWorkFiles);
    return job;
}

namespace {

// The checks take their answers from `answers` while it lives.
class AnswersInUse {
public:
    // The destructor clears the pointer, so a later call without answers goes to the file system
    // and never reads answers that have gone.
    AnswersInUse(StartChecks& checks, const StartAnswers& answers) : m_checks(checks) {
        m_checks.UseAnswers(&answers);
    }
    ~AnswersInUse() { m_checks.UseAnswers(nullptr); }
    AnswersInUse(const AnswersInUse&) = delete;
    AnswersInUse& operator=(const AnswersInUse&) = delete;

private:
    StartChecks& m_checks;
};

// The folder part of the row's source path is the key under which beside-source questions and
// answers are matched.
std::wstring SourceFolder(const ItemFileList& row) {
    return GetDirOfPath(row.Text(ItemFileList::SourcePath));
}

// The row's source folder, once.
void AddSourceFolder(const ItemFileList& row, std::vector<std::wstring>& folders) {
    const std::wstring folder = SourceFolder(row);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(folder);
    }
}

}  // namespace

// Mirrors the branches of StartAll so the answers cover what it will look up. Next to sources,
// that is one free-space path per row and the folders of startable rows. Otherwise it is the
// shared output folder, its free space, and a request for a roomier drive sized by the largest
// estimate.
StartQuestions BatchControl::QuestionsForAll(const std::vector<BatchRow>& rows) const {
    StartQuestions questions;
    if (rows.empty()) return questions;
    const OutParamManager& store = m_host.Settings();
    questions.session = store.sessiontype;
    if (store.needsourcedir) {
        for (const BatchRow& row : rows) {
            questions.free.push_back(m_checks.SpacePath(row.row));
            if (store.createdir && ItemFileList::IsStartable(row.row->State())) {
                AddSourceFolder(*row.row, questions.besideSources);
            }
        }
        return questions;
    }
    // As in StartAll, only the first row's parameters name the shared output folder.
    questions.folders.push_back(MakeJobSettings(store, rows[0].param).outputDir);
    questions.free.push_back(m_checks.SpacePath(nullptr));
    questions.roomier = true;
    questions.estimateBytes = LargestEstimate(rows);
    return questions;
}

// Only a startable row asks anything, because a row that would be stopped goes through no checks.
StartQuestions BatchControl::QuestionsForRow(const BatchRow& row) const {
    StartQuestions questions;
    questions.session = m_host.Settings().sessiontype;
    if (!ItemFileList::IsStartable(row.row->State())) return questions;
    questions.free.push_back(m_checks.SpacePath(row.row));
    const JobSettings job = JobFor(row.param);
    // A folder is to be created only when output goes to the configured folder; beside sources,
    // the subfolder name is asked instead.
    if (!job.nextToSource) questions.folders.push_back(job.outputDir);
    if (job.nextToSource && job.productSubfolder) {
        AddSourceFolder(*row.row, questions.besideSources);
    }
    return questions;
}

// The questions are answered on the calling thread, and the start then runs with those answers.
bool BatchControl::StartAll(const std::vector<BatchRow>& rows, std::stop_token stop) {
    return StartAll(rows, AskStartQuestions(QuestionsForAll(rows), m_services), std::move(stop));
}

bool BatchControl::StartOrStop(const BatchRow& row) {
    return StartOrStop(row, AskStartQuestions(QuestionsForRow(row), m_services));
}

bool BatchControl::StartAll(const std::vector<BatchRow>& rows, const StartAnswers& answers,
                            std::stop_token stop) {
    if (rows.empty()) return false;
    // Held to the end of the call, so every check below, the room tip included, reads the prepared
    // answers.
    const AnswersInUse inUse(m_checks, answers);
    // A copy: a recommended folder holds for this start only.
    OutParamManager store = m_host.Settings();
    // Next to sources there is no single folder to make here.
    if (!store.needsourcedir &&
        !m_checks.MakeOutputFolder(MakeJobSettings(store, rows[0].param).outputDir)) {
        return false;
    }

    // room[i] says whether row i may start. It defaults to true, so the shared-folder path, which
    // checks room once for all rows, never fails a row alone.
    std::vector<bool> room(rows.size(), true);
    if (store.needsourcedir) {
        for (size_t i = 0; i < rows.size(); ++i) {
            // Each row is checked against its own estimate, on the drive of its source path.
            room[i] = m_checks.CheckOutputSpace(rows[i].row, EstimateFor(rows[i]));
        }
    } else if (const std::optional<uint64_t> largest = LargestEstimate(rows);
               !m_checks.CheckOutputSpace(nullptr, largest)) {
        // The shared folder is short of room for the largest estimate, so the drive with the most
        // free bytes is offered. An abort ends the start before any row runs, and declining keeps
        // the stored folder.
        const StartChecks::RoomChoice choice = m_checks.OfferRoomierFolder(largest);
        if (choice.abort) return false;
        if (!choice.output.empty()) {
            store.output = choice.output;
            // With the sub-folder the jobs write one level further down.
            m_services.createFolderTree(MakeJobSettings(store, rows[0].param).outputDir);
        }
    }

    // Each output folder is swept once, by the batch's first job into it.
    const auto sweep = std::make_shared<WorkFileSweep>(m_services.sweepWorkFiles);
    // Together these flags decide below whether the batch must be ended here, because failures
    // with no start mean no job will post an end.
    bool anyStarted = false;
    bool anyFailed = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        ItemFileList* row = rows[i].row;
        // Rows that are not startable are skipped, whatever their room flag says.
        if (!ItemFileList::IsStartable(row->State())) continue;
        // The first jobs run while a long list is still being queued; a stop
        // meanwhile leaves the rest stopped as the queued rows are.
        if (stop.stop_requested()) {
            MissionManager::MarkStoppedUnqueued(*row);
            continue;
        }
        if (room[i]) {
            JobSettings job = MakeJobSettings(store, rows[i].param);
            job.sweep = sweep;
            if (job.nextToSource && job.productSubfolder) {
                // The subfolder name comes from the prepared answers when present; otherwise it is
                // computed now.
                job.subfolderBeside = m_checks.SubfolderBeside(SourceFolder(*row));
            }
            m_missions.Start(row, job);
            anyStarted = true;
        } else {
            // The failed row is counted and sent to the host at once with over 0, so the batch
            // goes on with the other rows.
            StartChecks::FailForSpace(*row);
            m_missions.CountFailedStart(*row);
            m_host.SendBatchFinished(0);
            anyFailed = true;
        }
    }
    // No job of this start will end the batch: it ends now, with its own
    // report. A job still running from before ends it instead.
    if (anyFailed && !anyStarted && m_missions.IsIdle()) m_host.PostBatchFinished(0, 1);
    // Returns true even when every row failed for room, because the start itself went through.
    return true;
}

void BatchControl::CancelAll(const std::vector<BatchRow>& rows) {
    // The button is disabled before the stops are sent, and every listed row, whatever its state,
    // is passed to the manager's StopAll.
    m_host.EnableStartButton(false);
    std::vector<ItemFileList*> all;
    all.reserve(rows.size());
    for (const BatchRow& row : rows) all.push_back(row.row);
    m_missions.StopAll(all);
}

// Unlike CancelAll, only rows with the running bit set are passed on, and the start button is left
// alone.
void BatchControl::StopAll(const std::vector<BatchRow>& rows) {
    std::vector<ItemFileList*> running;
    for (const BatchRow& row : rows) {
        if (row.row->State() & ItemFileList::ROW_RUNNING) running.push_back(row.row);
    }
    m_missions.StopAll(running);
}

bool BatchControl::StartOrStop(const BatchRow& target, const StartAnswers& answers) {
    const AnswersInUse inUse(m_checks, answers);
    ItemFileList* row = target.row;
    // The state is read once, before Start or Stop changes it, so the branches after the call
    // still see what the row was.
    const int32_t state = row->State();
    const bool starting = ItemFileList::IsStartable(state);
    JobSettings job = JobFor(target.param);
    // A stop never waits for checks of the output: it only ends a job.
    if (starting) {
        // In shared-folder mode SpacePath ignores the row and measures the output folder; next to
        // sources it measures the row's source path.
        if (!m_checks.CheckOutputSpace(row, EstimateFor(target))) {
            StartChecks::FailForSpace(*row);
            return false;
        }
        // The folder is created only after the room check passes, so a row without room never
        // creates it.
        if (!job.nextToSource && !m_checks.MakeOutputFolder(job.outputDir)) return false;
        if (job.nextToSource && job.productSubfolder) {
            job.subfolderBeside = m_checks.SubfolderBeside(SourceFolder(*row));
        }
    }
    const bool ok = starting ? m_missions.Start(row, job) : m_missions.Stop(row);
    if (starting) {
        m_host.ShowTotalProgress();
    } else if (state & ItemFileList::ROW_RUNNING) {
        if (!ok) {
            row->SetState(ItemFileList::ROW_STOPPING | ItemFileList::ROW_STOP_REQUESTED);
        } else if (m_missions.IsIdle()) {
            m_host.PostBatchFinished(0, 0);
        } else {
            m_host.PostUpdateStartButton(1);
        }
    }
    // Returns true for every stop, even a refused one, and for every start that passed its checks,
    // whatever the manager answered.
    return true;
}

// Uses the host's current session; StartAll's local copy differs only in the output folder, so the
// session is the same.
std::optional<uint64_t> BatchControl::EstimateFor(const BatchRow& row) const {
    return EstimateJobBytes(m_host.Settings().sessiontype, *row.row, row.param);
}

// Example: startable estimates of 10 MiB and 40 MiB give 40 MiB, and for a video session
// RoomNeeded then asks 2*40+4 = 84 MiB. A single unknown estimate makes the whole answer unknown,
// and with no startable row the answer is 0.
std::optional<uint64_t> BatchControl::LargestEstimate(const std::vector<BatchRow>& rows) const {
    uint64_t largest = 0;
    for (const BatchRow& row : rows) {
        if (!ItemFileList::IsStartable(row.row->State())) continue;
        const std::optional<uint64_t> bytes = EstimateFor(row);
        if (!bytes) return std::nullopt;
        largest = std::max(largest, *bytes);
    }
    return largest;
}

void BatchControl::ForgetRow(ItemFileList& row) {
    m_missions.Forget(&row);
}

// Rows are matched by exact source path, so every listed row of that source gets the text.
void BatchControl::ApplyErrorText(const JobEnd& end, const std::vector<BatchRow>& rows) {
    if (end.errorText.empty()) return;
    for (const BatchRow& row : rows) {
        if (row.row->Text(ItemFileList::SourcePath) == end.sourcePath) {
            row.row->SetErrorText(end.errorText);
        }
    }
}

// Runs on a pool worker. over is read before the end is moved into the locked inbox, and only the
// id crosses to the host.
void BatchControl::OnJobEnded(JobEnd end) {
    const bool over = end.over;
    m_host.PostBatchFinished(m_ends.Put(std::move(end)), over ? 1 : 0);
}

void BatchControl::ReportJobResult(const BatchResult& record) {
    m_host.ReportJobResult(record);
}
