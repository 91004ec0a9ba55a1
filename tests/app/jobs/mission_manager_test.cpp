// The job manager with a scripted compressor: counts, posts, stops, restarts,
// removal and what is left on disk.

#include "app/jobs/mission_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../gif/gif_bytes.h"
#include "app/gif/gifsicle_runner.h"
#include "app/rows/failure_reason.h"
#include "app/rows/file_analy_queue.h"
#include "base/threads/thread_pool.h"
#include "engine/info/media_info.h"
#include "job_test_support.h"
#include "platform/utf.h"
#include "support/poll_until.h"
#include "support/test_media.h"

namespace {

using jobtest::RecordingOwner;
using jobtest::ScriptedBackend;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Scripted jobs end within milliseconds: a wait that is not over by then
// fails on its own, long before the suite's time-out.
constexpr std::chrono::milliseconds kPatience = 10s;

// Holds an analysis inside its media reader until opened; the reader then
// finds a video of a known rate, or nothing.
class AnalysisGate {
public:
    // Takes the engine's default services and replaces only openMedia. The reader marks itself
    // entered, wakes WaitEntered, then parks until Open. Once released, usable chooses between a
    // filled MCMediaInfo and an empty pointer.
    AnalyServices Services(bool usable) {
        AnalyServices services = AnalyServices::Engine();
        services.openMedia = [this, usable](const std::string& path) {
            std::unique_lock lock(mutex_);
            // entered_ is set and announced before the reader parks, so WaitEntered can return
            // while the analysis is still held. One condition variable carries the signal both
            // ways.
            entered_ = true;
            changed_.notify_all();
            // The wait releases mutex_ while parked, which lets Open take the lock and set open_.
            changed_.wait(lock, [this] { return open_; });
            std::unique_ptr<MCMediaInfo> info;
            if (usable) {
                info = std::make_unique<MCMediaInfo>();
                info->path = platform::Utf8ToWide(path);
                // The reader fills only these fields: a path, a 10-second duration and a video
                // stream at bit rate 1000. Nothing else in MCMediaInfo is set.
                info->duration = 10.0;
                info->hasVideo = true;
                info->video.bitRate = 1000;
            }
            // The empty pointer is the "found nothing" result. For it, AJobWaitsForItsRowsAnalysis
            // expects a failed row and no compressor start.
            return info;
        };
        return services;
    }
    // Returns false if no reader was entered within kPatience, so an ASSERT on it fails rather
    // than hanging the suite.
    bool WaitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [this] { return entered_; });
    }
    // open_ never goes back to false. Every parked reader is released, and any later reader passes
    // straight through.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // entered_ and open_ are read and written only under mutex_.
    bool entered_ = false;
    bool open_ = false;
};

// Each test gets a fresh ScriptedBackend and a manager that reports to owner_, with at most two
// jobs running at once.
class MissionManagerTest : public ::testing::Test {
protected:
    // Runs once before any test of the suite.
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    void SetUp() override {
        // out_ exists before any job starts, so outputs under their plain names land in a folder
        // that is already there.
        fs::create_directories(out_);
        backend_ = std::make_shared<ScriptedBackend>();
        manager_ = std::make_unique<MissionManager>(&owner_, backend_);
        // BatchWithOneFailureCountsAndPostsOnce checks MostAtOnce against this cap of two.
        manager_->SetMaxRunning(2);
    }

    // A test may end with the cap at zero or the compressor held. Such jobs would never end, so
    // both are undone before the idle wait.
    void TearDown() override {
        manager_->SetMaxRunning(2);
        backend_->Hold(false);
        // Every job reports before the manager goes.
        EXPECT_TRUE(manager_->WaitIdle(kPatience));
        // Destroyed here, after the wait, while owner_, backend_ and rows_ still exist.
        manager_.reset();
    }

    // Each source gets different contents ("source a.mp4", "source b.mp4"). rows_ owns the row,
    // and the returned pointer stays valid until the row leaves rows_.
    ItemFileList* AddRow(const std::string& name) {
        const std::string path = dir_.File(name);
        jobtest::WriteFile(path, "source " + name);
        rows_.push_back(jobtest::MakeUsableRow(path));
        return rows_.back().get();
    }

    // The plain output path, with no "(1)" suffix, that a job of this name is expected to use.
    std::string OutFile(const std::string& name) const { return (out_ / name).string(); }

    // Waits for the manager to turn idle; true only when the last end woke
    // the wait: one that runs out finds the manager idle too, untold.
    bool WaitIdleWoken() {
        // A wake at 50 ms gives true. A wait that runs the full 10 s gives false, even though
        // WaitIdle said idle.
        const auto start = std::chrono::steady_clock::now();
        const bool idle = manager_->WaitIdle(kPatience);
        return idle && std::chrono::steady_clock::now() - start < kPatience;
    }

    // Declared first: out_ and settings_ are initialised from it, and members initialise in
    // declaration order.
    fhtest::TempDir dir_;
    fs::path out_ = dir_.path() / "out";
    // Default video job writing into out_. Tests either edit it or copy it per case.
    JobSettings settings_ = jobtest::VideoJob(out_.string());
    RecordingOwner owner_;
    std::shared_ptr<ScriptedBackend> backend_;
    // The manager is handed raw pointers into these rows.
    std::vector<ItemFileList::Ptr> rows_;
    std::unique_ptr<MissionManager> manager_;
};

// Table-driven check of how an optional description reaches failure records; FailRow takes the
// outcome {-5, text} to script b as failing.
TEST_F(MissionManagerTest, BatchWithOneFailureCountsAndPostsOnce) {
    backend_->FailRow(L"b", {-5, L"错误信息：boom"});
    ItemFileList* a = AddRow("a.mp4");
    ItemFileList* b = AddRow("b.mp4");
    ItemFileList* c = AddRow("c.mp4");
    // Holding the compressor while all three start keeps them in one batch. That makes only the
    // third end close it.
    backend_->Hold(true);
    for (ItemFileList* row : {a, b, c}) {
        EXPECT_TRUE(manager_->Start(row, settings_));
    }
    backend_->Hold(false);
    // Posts {0, 0, 1} means one post per end, with 1 only on the end that closes the batch.
    ASSERT_TRUE(owner_.WaitForPosts(3));

    EXPECT_EQ(owner_.Posts(), (std::vector<int>{0, 0, 1}));
    const BatchResult result = manager_->GetBatchResult();
    EXPECT_EQ(result.finished, 3);
    EXPECT_EQ(result.succeeded, 2);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].sourcePath, b->Text(ItemFileList::SourcePath));
    EXPECT_EQ(result.failures[0].text, L"错误信息：boom");
    // Three jobs were started under hold, but the cap of two bounds how many ran at once.
    EXPECT_LE(backend_->MostAtOnce(), 2);

    EXPECT_EQ(a->State(), ItemFileList::ROW_DONE);
    EXPECT_EQ(a->Progress(), 100);
    // A failed row keeps ROW_DONE and adds ROW_FAILED.
    EXPECT_EQ(b->State(), ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
    EXPECT_EQ(jobtest::ReadFile(OutFile("a.mp4")), "compressed");
    EXPECT_FALSE(fs::exists(OutFile("b.mp4"))) << "a failed job leaves nothing under its name";

    // Each end is a value of its own: only b's carries a text.
    const std::vector<JobEnd> ends = owner_.Ends();
    ASSERT_EQ(ends.size(), 3u);
    for (const JobEnd& end : ends) {
        const bool isB = end.sourcePath == b->Text(ItemFileList::SourcePath);
        EXPECT_EQ(end.errorText, isB ? L"错误信息：boom" : L"");
        EXPECT_EQ(end.succeeded, !isB);
        EXPECT_FALSE(end.cancelled);
    }
    EXPECT_TRUE(ends.back().over);

    // One report per ended job. The default video settings serialise as bit_rate "0", speed mode
    // and ratio "30%", with export format mp4.
    const auto reports = owner_.Reports();
    ASSERT_EQ(reports.size(), 3u);
    for (const BatchResult& report : reports) {
        ASSERT_EQ(report.jobParams.size(), 1u);
        EXPECT_EQ(report.jobParams[0].ToString(),
                  R"({"bit_rate":"0","conversion_mode":"speed","ratio":"30%"})");
        EXPECT_EQ(report.exportFormat, L"mp4");
    }
}

// Script a failure with an empty text. The row still fails, and the owner still receives a
// non-empty error for it.
TEST_F(MissionManagerTest, FailureWithoutDescriptionStillCountsAsFailed) {
    backend_->FailRow(L"a", {-5, L""});
    ItemFileList* a = AddRow("a.mp4");
    manager_->Start(a, settings_);
    ASSERT_TRUE(owner_.WaitForPosts(1));
    const BatchResult result = manager_->GetBatchResult();
    EXPECT_EQ(result.succeeded, 0);
    EXPECT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(a->State(), ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
    EXPECT_FALSE(owner_.ErrorOf(a->Text(ItemFileList::SourcePath)).empty());
}

// With the cap at zero both jobs stay queued, so Stop reaches them before any start and returns
// true.
TEST_F(MissionManagerTest, StoppingQueuedJobsKeepsCountsAndExistingFiles) {
    // An earlier output under the planned name must survive the cancel.
    jobtest::WriteFile(OutFile("a.mp4"), "earlier output");
    manager_->SetMaxRunning(0);
    ItemFileList* a = AddRow("a.mp4");
    ItemFileList* b = AddRow("b.mp4");
    manager_->Start(a, settings_);
    manager_->Start(b, settings_);
    EXPECT_TRUE(manager_->Stop(a));
    EXPECT_TRUE(manager_->Stop(b));
    EXPECT_EQ(a->State(), ItemFileList::ROW_CANCELLED);
    // A queued stop sets the row's fixed cancel text at once, before any worker sees the job.
    EXPECT_EQ(a->ErrorText(), L"错误信息：主动暂停");
    manager_->SetMaxRunning(2);
    // The stopped jobs still post once each, when raising the cap lets the pool reach them.
    ASSERT_TRUE(owner_.WaitForPosts(2));

    EXPECT_EQ(owner_.Posts(), (std::vector<int>{0, 0}));
    const BatchResult result = manager_->GetBatchResult();
    // Cancelled jobs count as neither finished nor succeeded.
    EXPECT_EQ(result.finished, 0);
    EXPECT_EQ(result.succeeded, 0);
    EXPECT_EQ(backend_->Starts(), 0);
    EXPECT_EQ(a->State(), ItemFileList::ROW_CANCELLED);
    EXPECT_EQ(a->Progress(), 0);
    EXPECT_EQ(jobtest::ReadFile(OutFile("a.mp4")), "earlier output");
    EXPECT_FALSE(fs::exists(OutFile("b.mp4")));
}

// A stop followed by a new Start must run the row once, reporting only the second start.
TEST_F(MissionManagerTest, StopThenStartOfQueuedRowRuns) {
    jobtest::WriteFile(OutFile("a.mp4"), "earlier output");
    manager_->SetMaxRunning(0);
    ItemFileList* a = AddRow("a.mp4");
    manager_->Start(a, settings_);
    EXPECT_TRUE(manager_->Stop(a));
    // The restart is accepted and shows ROW_RUNNING at once, while the cap still keeps it from a
    // worker.
    EXPECT_TRUE(manager_->Start(a, settings_));
    EXPECT_EQ(a->State(), ItemFileList::ROW_RUNNING);
    manager_->SetMaxRunning(2);
    ASSERT_TRUE(owner_.WaitForPosts(1));

    EXPECT_EQ(owner_.Posts(), (std::vector<int>{1}));
    EXPECT_EQ(a->State(), ItemFileList::ROW_DONE);
    EXPECT_EQ(manager_->GetBatchResult().succeeded, 1);
    // a.mp4 is taken by the earlier output, so the planned name becomes a(1).mp4 and the earlier
    // file is kept.
    EXPECT_EQ(a->Text(ItemFileList::OutputPath), platform::Utf8ToWide(OutFile("a(1).mp4")));
    EXPECT_EQ(jobtest::ReadFile(OutFile("a.mp4")), "earlier output");
    EXPECT_EQ(jobtest::ReadFile(OutFile("a(1).mp4")), "compressed");
}

// Stop a job whose compressor is held mid-run.
TEST_F(MissionManagerTest, StopWhileRunningCancelsAndRemovesTheOutput) {
    ItemFileList* a = AddRow("a.mp4");
    backend_->Hold(true);
    manager_->Start(a, settings_);
    ASSERT_TRUE(backend_->WaitForStarts(1));
    // Stop on a running job returns false. It only flags ROW_STOP_REQUESTED, and the cancel lands
    // once the held compressor returns.
    EXPECT_FALSE(manager_->Stop(a));
    EXPECT_EQ(a->State() & ItemFileList::ROW_STOP_REQUESTED, ItemFileList::ROW_STOP_REQUESTED);
    backend_->Hold(false);
    ASSERT_TRUE(owner_.WaitForPosts(1));

    EXPECT_EQ(a->State(), ItemFileList::ROW_CANCELLED);
    EXPECT_EQ(a->Progress(), 0);
    EXPECT_EQ(manager_->GetBatchResult().finished, 0);
    // The running job's output is removed on cancel, and progress goes back to 0.
    EXPECT_FALSE(fs::exists(OutFile("a.mp4")));
    EXPECT_EQ(owner_.Posts(), (std::vector<int>{0}));
}

// A row run again in the same batch counts once, by how it ended last: a
// stop taken back by a success is no cancel, a failure taken back by a
// success leaves the failures.
TEST_F(MissionManagerTest, ARowRunAgainCountsByItsLastEnd) {
    // Cap of three, so a, b and c all run together; c stays held to keep the batch open.
    manager_->SetMaxRunning(3);
    ItemFileList* a = AddRow("a.mp4");
    ItemFileList* b = AddRow("b.mp4");
    ItemFileList* c = AddRow("c.mp4");  // keeps the batch open meanwhile
    backend_->FailRow(L"b", {-5, L"错误信息：boom"});
    backend_->HoldRow(L"a", true);
    backend_->HoldRow(L"c", true);
    for (ItemFileList* row : {a, b, c}) manager_->Start(row, settings_);
    ASSERT_TRUE(backend_->WaitForStarts(3));
    // a is running, so this only flags a stop, which lands when a is released.
    EXPECT_FALSE(manager_->Stop(a));
    backend_->HoldRow(L"a", false);
    // Two posts: b's failure and a's cancel. c is still held.
    ASSERT_TRUE(owner_.WaitForPosts(2));
    BatchResult result = manager_->GetBatchResult();
    EXPECT_EQ(result.finished, 1);
    EXPECT_EQ(result.cancelled, 1);
    EXPECT_EQ(result.failures.size(), 1u);

    // An empty outcome takes away b's scripted failure, so its second run succeeds.
    backend_->FailRow(L"b", {});
    for (ItemFileList* row : {a, b}) manager_->Start(row, settings_);
    ASSERT_TRUE(owner_.WaitForPosts(4));
    backend_->HoldRow(L"c", false);
    ASSERT_TRUE(owner_.WaitForPosts(5));
    // The third end of the restarted rows closes the batch.
    EXPECT_EQ(owner_.Posts().back(), 1) << "the batch is over";
    result = manager_->GetBatchResult();
    // Five runs but three rows: each row counts once, by its last end.
    EXPECT_EQ(result.finished, 3);
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_EQ(result.cancelled, 0);
    EXPECT_TRUE(result.failures.empty());
}

// Counts the ends and keeps nothing else.
class CountingOwner final : public IJobOwner {
public:
    // Atomic because ends arrive from pool workers while the test thread reads the count.
    void OnJobEnded(JobEnd /*end*/) override { ++ends; }
    void ReportJobResult(const BatchResult& /*record*/) override {}
    std::atomic<int> ends{0};
};

// A stop of a long queue ends every job in about a second: each end finds its
// job at once. A search of every job at every end would take minutes here.
TEST_F(MissionManagerTest, ALongQueueStopsInLinearTime) {
    // With 100000 jobs, a search of every job at each end would be about 10^10 steps.
    constexpr int kRows = 100000;
    std::vector<ItemFileList::Ptr> rows;
    std::vector<ItemFileList*> queued;
    CountingOwner owner;
    // A local manager sharing the scripted backend. Its ends are only counted, not kept as
    // RecordingOwner keeps them.
    MissionManager manager(&owner, backend_);
    // Before the rows and the manager go, also when the wait below gives up:
    // queued jobs report to the manager when the pool lets them go.
    struct ReleasePool {
        ~ReleasePool() { ShareCode::ThreadPoolF::Release(); }
    } const releasePool;
    // Every job stays queued until StopAll marks it.
    manager.SetMaxRunning(0);
    rows.reserve(kRows);
    queued.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // A named number: "q" + to_string(i) makes GCC 12 warn falsely at -O3.
        const std::string number = std::to_string(i);
        // No source file is written. The jobs are all stopped before any could look at one, and
        // Starts() of 0 confirms none ran.
        rows.push_back(jobtest::MakeUsableRow(dir_.File("q" + number + ".mp4")));
        queued.push_back(rows.back().get());
        manager.Start(queued.back(), settings_);
    }

    // Raising the cap afterwards only lets the pool drain jobs that are already cancelled.
    manager.StopAll(queued);
    manager.SetMaxRunning(3);
    // On a time-out, the message shows how many ends arrived.
    ASSERT_TRUE(manager.WaitIdle(fhtest::Scaled(60s)))
        << owner.ends.load() << " of " << kRows << " ended";
    EXPECT_EQ(owner.ends.load(), kRows);
    EXPECT_EQ(backend_->Starts(), 0);
    EXPECT_EQ(rows.back()->State(), ItemFileList::ROW_CANCELLED);
}

TEST_F(MissionManagerTest, OutputFolderRemovedDuringTheBatch) {
    ItemFileList* a = AddRow("a.mp4");
    ItemFileList* b = AddRow("b.mp4");
    backend_->Hold(true);
    manager_->Start(a, settings_);
    ASSERT_TRUE(backend_->WaitForStarts(1));
    // The folder, and any output the running job wrote there, goes while the compressor is held.
    fs::remove_all(out_);
    backend_->Hold(false);
    ASSERT_TRUE(owner_.WaitForPosts(1));
    // The running job's output went with the folder: no success for it.
    EXPECT_EQ(a->State(), ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
    EXPECT_NE(owner_.ErrorOf(a->Text(ItemFileList::SourcePath)).find(L"文件或文件夹不存在"),
              std::wstring::npos);

    // A later job makes the folder again.
    manager_->Start(b, settings_);
    ASSERT_TRUE(owner_.WaitForPosts(2));
    EXPECT_EQ(b->State(), ItemFileList::ROW_DONE);
    EXPECT_EQ(jobtest::ReadFile(OutFile("b.mp4")), "compressed");
    EXPECT_EQ(manager_->GetBatchResult().succeeded, 1);
}

TEST_F(MissionManagerTest, RemovingRowsFreesTheirJobs) {
    ItemFileList* done = AddRow("done.mp4");
    manager_->Start(done, settings_);
    ASSERT_TRUE(owner_.WaitForPosts(1));
    // An ended job goes at once.
    manager_->Forget(done);
    EXPECT_TRUE(manager_->IsIdle());

    // A queued one is cancelled, forgotten and reaped by its worker.
    manager_->SetMaxRunning(0);
    ItemFileList* queued = AddRow("queued.mp4");
    manager_->Start(queued, settings_);
    // Forget on a queued job cancels it. The job is still in the pool until a worker reaches it.
    manager_->Forget(queued);
    rows_.pop_back();  // the file list releases the row now
    // IsIdle is already true once the job is forgotten, but WaitIdle(0ms) stays false until the
    // pool's worker takes it.
    EXPECT_TRUE(manager_->IsIdle());
    EXPECT_FALSE(manager_->WaitIdle(0ms)) << "its worker has yet to reach it";
    manager_->SetMaxRunning(2);
    // The worker's end of the forgotten job must itself wake the waiter.
    ASSERT_TRUE(WaitIdleWoken());

    // The worker's end must not post for a forgotten job; a later batch still works.
    ItemFileList* next = AddRow("next.mp4");
    manager_->Start(next, settings_);
    ASSERT_TRUE(owner_.WaitForPosts(2));
    // done and next each formed a batch of one and closed it with 1. The forgotten job added no
    // post and no compressor start.
    EXPECT_EQ(owner_.Posts(), (std::vector<int>{1, 1}));
    EXPECT_EQ(backend_->Starts(), 2);
}

// CountFailedStart records a finished failure from the row's current error text, in call order,
// without creating a job. The manager therefore stays idle.
TEST_F(MissionManagerTest, AFailedStartCountsAsEndedWithItsText) {
    ItemFileList* a = AddRow("a.mp4");
    ItemFileList* b = AddRow("b.mp4");
    a->SetErrorText(L"no room");
    b->SetErrorText(L"no room either");
    manager_->CountFailedStart(*a);
    manager_->CountFailedStart(*b);
    const BatchResult result = manager_->GetBatchResult();
    EXPECT_EQ(result.finished, 2);
    EXPECT_EQ(result.succeeded, 0);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].sourcePath, a->Text(ItemFileList::SourcePath));
    EXPECT_EQ(result.failures[0].text, L"no room");
    EXPECT_EQ(result.failures[1].sourcePath, b->Text(ItemFileList::SourcePath));
    EXPECT_EQ(result.failures[1].text, L"no room either");
    EXPECT_TRUE(manager_->IsIdle());
}

// However a job ends, its end is reported once and the manager turns idle;
// a failed one leaves nothing under its output name.
TEST_F(MissionManagerTest, EveryWayAJobEndsIsReportedOnce) {
    // Each case prepares a fresh row and a copy of the settings, optionally stops the job, then
    // checks the single end, the final state and the missing output.
    enum class StopAt { Never, Queued, Running };
    using Throw = ScriptedBackend::Outcome::Throw;
    struct Case {
        const char* name;
        std::function<void(ItemFileList& row, JobSettings& settings)> prepare;
        StopAt stop;
        int32_t state;
        std::wstring errorText;
    };
    // Builds a prepare step that scripts a failure keyed by the row's title, the same key FailRow
    // gets elsewhere.
    const auto failWith = [this](ScriptedBackend::Outcome outcome) {
        return [this, outcome](ItemFileList& row, JobSettings&) {
            backend_->FailRow(row.Text(ItemFileList::Title), outcome);
        };
    };
    const auto nothing = [](ItemFileList&, JobSettings&) {};
    constexpr int32_t kFailed = ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED;
    // An empty errorText means only the state and the single end are checked, not the wording.
    const Case cases[] = {
        {"succeeds", nothing, StopAt::Never, ItemFileList::ROW_DONE, L""},
        {"compression fails", failWith({-5, L"错误信息：boom"}), StopAt::Never, kFailed,
         L"错误信息：boom"},
        {"compressor throws", failWith({0, L"", Throw::Error}), StopAt::Never, kFailed,
         FailureReasonText(FailureReason::Other)},
        {"out of memory", failWith({0, L"", Throw::OutOfMemory}), StopAt::Never, kFailed,
         FailureReasonText(FailureReason::OutOfMemory)},
        {"unusable row",
         [](ItemFileList& row, JobSettings&) { row.SetAnalyResult(ItemFileList::ITEM_UNUSABLE); },
         StopAt::Never, kFailed, L""},
        {"source gone",
         [](ItemFileList& row, JobSettings&) {
             // The source is deleted after the row was added and marked usable.
             fs::remove(platform::WideToUtf8(row.Text(ItemFileList::SourcePath)));
         },
         StopAt::Never, kFailed, L""},
        {"output folder is a file",
         [this](ItemFileList&, JobSettings& settings) {
             // The output folder names a regular file, so nothing can be written under it.
             jobtest::WriteFile(dir_.File("plain"), "x");
             settings.outputDir = platform::Utf8ToWide(dir_.File("plain"));
         },
         StopAt::Never, kFailed, L""},
        {"stopped while queued", nothing, StopAt::Queued, ItemFileList::ROW_CANCELLED, L""},
        {"stopped while running", nothing, StopAt::Running, ItemFileList::ROW_CANCELLED, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".mp4";
        ItemFileList* row = AddRow(name);
        // A per-case copy, so one case's output folder does not carry into the next.
        JobSettings settings = settings_;
        c.prepare(*row, settings);
        const int startsBefore = backend_->Starts();
        // Queued stops park the job with a zero cap; running stops hold the compressor instead.
        if (c.stop == StopAt::Queued) manager_->SetMaxRunning(0);
        if (c.stop == StopAt::Running) backend_->Hold(true);
        manager_->Start(row, settings);
        if (c.stop == StopAt::Queued) {
            EXPECT_TRUE(manager_->Stop(row));
            manager_->SetMaxRunning(2);
        }
        if (c.stop == StopAt::Running) {
            // Counted from startsBefore, because earlier cases have already started the
            // compressor.
            ASSERT_TRUE(backend_->WaitForStarts(startsBefore + 1));
            EXPECT_FALSE(manager_->Stop(row));
            backend_->Hold(false);
        }
        // The job's end must wake the waiter, not a time-out.
        ASSERT_TRUE(WaitIdleWoken());

        const std::wstring source = row->Text(ItemFileList::SourcePath);
        const std::vector<JobEnd> ends = owner_.Ends();
        // Sources differ by case name, so exactly one end in the whole log belongs to this row.
        EXPECT_EQ(std::count_if(ends.begin(), ends.end(),
                                [&](const JobEnd& end) { return end.sourcePath == source; }),
                  1);
        EXPECT_EQ(row->State(), c.state);
        if (!c.errorText.empty()) {
            EXPECT_EQ(owner_.ErrorOf(source), c.errorText);
        }
        // Any end other than success leaves nothing under the plain output name.
        if (c.state != ItemFileList::ROW_DONE) {
            EXPECT_FALSE(fs::exists(OutFile(name)));
        }
    }
}

// A job that reaches a row still being analysed waits for the analysis and
// works with what it found.
TEST_F(MissionManagerTest, AJobWaitsForItsRowsAnalysis) {
    // output holds null when the job is expected to write nothing.
    struct Case {
        const char* name;
        bool usable;
        int32_t state;
        const char* output;  // what the output holds; null: no output
    };
    const Case cases[] = {
        {"usable", true, ItemFileList::ROW_DONE, "compressed"},
        {"unusable", false, ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".mp4";
        const std::string path = dir_.File(name);
        jobtest::WriteFile(path, "source");
        // A fresh gate per case, so the previous case's open_ does not release this analysis.
        AnalysisGate gate;
        // The row is created unanalysed, with the gate's reader. The job is started before any
        // analysis runs.
        ItemFileList::Ptr row = ItemFileList::Create(platform::Utf8ToWide(path), nullptr, false,
                                                     gate.Services(c.usable));
        const int startsBefore = backend_->Starts();
        manager_->Start(row.get(), settings_);
        FileAnalyQueue queue;
        // AnalyzeNow runs on its own thread because it parks inside the gate's openMedia.
        std::thread analysis([&] { queue.AnalyzeNow(row.get()); });
        ASSERT_TRUE(gate.WaitEntered());
        // While the analysis is parked, the job neither ends nor reaches the compressor.
        EXPECT_FALSE(manager_->WaitIdle(100ms)) << "the job waits for the analysis";
        EXPECT_EQ(backend_->Starts(), startsBefore);
        gate.Open();
        // Joined before the checks, so the analysis result is settled on the row.
        analysis.join();
        ASSERT_TRUE(WaitIdleWoken());
        EXPECT_EQ(row->State(), c.state);
        // Only the usable case reaches the compressor.
        EXPECT_EQ(backend_->Starts(), startsBefore + (c.output ? 1 : 0));
        if (c.output) {
            EXPECT_EQ(jobtest::ReadFile(OutFile(name)), c.output);
        } else {
            EXPECT_FALSE(fs::exists(OutFile(name)));
        }
    }
}

// A stop or a removal does not wait for an analysis that may never end.
TEST_F(MissionManagerTest, AJobWaitingForTheAnalysisEndsAtAStopOrRemoval) {
    // The same unanalysed job, ended once by Forget and once by Stop.
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "stopped");
        const std::string path = dir_.File(remove ? "removed.mp4" : "stopped.mp4");
        jobtest::WriteFile(path, "source");
        // Never analysed.
        ItemFileList::Ptr row = ItemFileList::Create(platform::Utf8ToWide(path), nullptr, false);
        const size_t endsBefore = owner_.Ends().size();
        manager_->Start(row.get(), settings_);
        EXPECT_FALSE(manager_->WaitIdle(100ms)) << "the job waits for the analysis";
        if (remove) {
            manager_->Forget(row.get());
            // After Forget the job must no longer touch the row, so it is freed at once.
            row.reset();
        } else {
            EXPECT_TRUE(manager_->Stop(row.get()));
        }
        // Neither Forget nor Stop waits on the analysis. The job ends and wakes the waiter.
        ASSERT_TRUE(WaitIdleWoken());
        const std::vector<JobEnd> ends = owner_.Ends();
        // A forgotten job ends unreported.
        ASSERT_EQ(ends.size(), endsBefore + (remove ? 0 : 1));
        if (!remove) {
            EXPECT_TRUE(ends.back().cancelled);
            EXPECT_EQ(row->State(), ItemFileList::ROW_CANCELLED);
        }
    }
    // Neither job ever reached the compressor.
    EXPECT_EQ(backend_->Starts(), 0);
}

TEST_F(MissionManagerTest, GifJobParameters) {
    struct Case {
        int32_t level;
        const char* ratio;
    };
    // Levels 50, 51, 75 and 76 sit on the edges of the ratio steps: 50 gives "1", 51 to 75 give
    // "2", and 76 gives "3".
    const Case cases[] = {{50, "1"}, {51, "2"}, {75, "2"}, {76, "3"}};
    settings_.session = kSessionGif;
    // Reported as width_rate "40%".
    settings_.param.pixscale = 40;
    size_t posts = 0;
    for (const Case& c : cases) {
        settings_.param.compresslevel = c.level;
        ItemFileList* row = AddRow("anim" + std::to_string(c.level) + ".gif");
        manager_->Start(row, settings_);
        // One post per job, so reports.back() belongs to the row just started.
        ASSERT_TRUE(owner_.WaitForPosts(++posts));
        const auto reports = owner_.Reports();
        EXPECT_EQ(reports.back().jobParams.at(0).ToString(),
                  std::string(R"({"ratio":")") + c.ratio + R"(","width_rate":"40%"})");
    }
}

TEST_F(MissionManagerTest, UnusableRowFailsAtOnce) {
    ItemFileList* a = AddRow("a.mp4");
    a->SetAnalyResult(ItemFileList::ITEM_UNUSABLE);
    manager_->Start(a, settings_);
    ASSERT_TRUE(owner_.WaitForPosts(1));
    EXPECT_EQ(a->State(), ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
    EXPECT_EQ(backend_->Starts(), 0);
    EXPECT_FALSE(owner_.ErrorOf(a->Text(ItemFileList::SourcePath)).empty());
}

// A job looks at its source before it starts: a file moved, deleted, changed
// or replaced since it was added fails the row; nothing is compressed, and
// whatever stands at the source's name is left as it is.
TEST_F(MissionManagerTest, JobChecksItsSourceBeforeItStarts) {
    struct Case {
        const char* name;
        std::function<void(const std::string& source)> change;
        const wchar_t* reason;
    };
    // Moved and deleted share one reason, grown and cut share another, and a folder at the
    // source's name has its own.
    const Case cases[] = {
        {"moved", [&](const std::string& source) { fs::rename(source, source + ".moved"); },
         L"源文件在添加后已被移动或删除"},
        {"deleted", [](const std::string& source) { fs::remove(source); },
         L"源文件在添加后已被移动或删除"},
        {"grown",
         [](const std::string& source) {
             jobtest::WriteFile(source, "a source much longer than it was");
         },
         L"源文件在添加后已更改"},
        {"cut", [](const std::string& source) { jobtest::WriteFile(source, "s"); },
         L"源文件在添加后已更改"},
        {"replaced by a folder",
         [](const std::string& source) {
             fs::remove(source);
             fs::create_directory(source);
         },
         L"不是普通文件"},
    };
    size_t posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemFileList* row = AddRow(std::string(c.name) + ".mp4");
        const std::string source = platform::WideToUtf8(row->Text(ItemFileList::SourcePath));
        c.change(source);
        // Recorded after the change, so the later check shows the job left whatever stands at the
        // source untouched.
        const std::string before =
            fs::is_regular_file(source) ? jobtest::ReadFile(source) : std::string();
        manager_->Start(row, settings_);
        ASSERT_TRUE(owner_.WaitForPosts(++posts));
        EXPECT_EQ(row->State(), ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
        const std::wstring text = owner_.ErrorOf(row->Text(ItemFileList::SourcePath));
        EXPECT_NE(text.find(c.reason), std::wstring::npos) << platform::WideToUtf8(text);
        if (fs::is_regular_file(source)) {
            EXPECT_EQ(jobtest::ReadFile(source), before);
        }
    }
    // Checked after all cases: none of them reached the compressor.
    EXPECT_EQ(backend_->Starts(), 0) << "no source was handed to the compressor";
    // out_ stays empty: no case wrote any output.
    EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(MissionManagerTest, OutputFailuresGiveTheSystemsReason) {
    struct Case {
        const char* name;
        std::function<void(JobSettings&)> change;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {"folder is a file",
         [&](JobSettings& settings) {
             jobtest::WriteFile(dir_.File("plain"), "x");
             settings.outputDir = platform::Utf8ToWide(dir_.File("plain"));
         },
         L"文件或文件夹不存在"},
        {"folder name too long",
         [&](JobSettings& settings) {
             // 300 characters exceeds the common 255-byte limit for a single name on usual file
             // systems.
             settings.outputDir = platform::Utf8ToWide(dir_.File(std::string(300, 'd')));
         },
         L"文件名过长"},
    };
    size_t posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSettings settings = settings_;
        c.change(settings);
        ItemFileList* row = AddRow("a.mp4");
        manager_->Start(row, settings);
        ASSERT_TRUE(owner_.WaitForPosts(++posts));
        const std::wstring text = owner_.ErrorOf(row->Text(ItemFileList::SourcePath));
        // Exact text: the fixed prefix followed by the system's reason.
        EXPECT_EQ(text, std::wstring(L"错误信息：") + c.reason) << platform::WideToUtf8(text);
    }
}

// A GIF whose screen or images claim more pixels than the bound fails before
// the compressor is asked; an image a little past its screen still goes.
TEST_F(MissionManagerTest, GifPicturesBeyondTheBoundNeverReachTheCompressor) {
    using giftest::GifBytes;
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
    };
    // Only the last case is accepted; the first three carry the fixed refusal text.
    const Case cases[] = {
        {"huge screen", GifBytes(0, 20000, 20000).ImageIn({}).Trailer().bytes(), true},
        {"huge image", GifBytes(0).ImageIn({0, 0, 20000, 20000}, 1).Trailer().bytes(), true},
        {"image far out", GifBytes(0).ImageIn({15000, 15000, 1, 1}).Trailer().bytes(), true},
        {"image a little past", GifBytes(0, 4, 4).ImageIn({2, 2, 4, 4}).Trailer().bytes(), false},
    };
    settings_.session = kSessionGif;
    size_t posts = 0;
    int starts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.File(std::string(c.name) + ".gif");
        jobtest::WriteFile(path, c.bytes);
        rows_.push_back(jobtest::MakeUsableRow(path));
        ItemFileList* row = rows_.back().get();
        manager_->Start(row, settings_);
        ASSERT_TRUE(owner_.WaitForPosts(++posts));
        const std::wstring text = owner_.ErrorOf(row->Text(ItemFileList::SourcePath));
        if (c.refused) {
            // One fixed message covers screens and images alike.
            EXPECT_EQ(text, L"错误信息：画面太大：GIF 最多只能有 1 亿像素");
            EXPECT_EQ(row->State(), ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
        } else {
            EXPECT_EQ(text, L"");
            ++starts;
        }
        // The compressor count rises only for accepted cases, checked after every case.
        EXPECT_EQ(backend_->Starts(), starts);
    }
}

TEST_F(MissionManagerTest, GifFailureCarriesTheOptimisersMessage) {
    const std::string fake = dir_.File("fake-gifsicle");
    jobtest::WriteFile(fake,
                       "#!/bin/sh\necho 'gifsicle: a.gif: file not in GIF format' >&2\nexit 1\n");
    // owner_all includes the execute bit the script needs to run.
    fs::permissions(fake, fs::perms::owner_all);
    const std::string real = GetGifsiclePath();
    SetGifsiclePath(fake);
    // Built without the scripted backend, so the GIF job runs the configured optimiser path.
    MissionManager manager(&owner_);
    settings_.session = kSessionGif;
    ItemFileList* row = AddRow("a.gif");
    manager.Start(row, settings_);
    ASSERT_TRUE(owner_.WaitForPosts(1));
    SetGifsiclePath(real);
    // The failure text is the fixed prefix, a GIF failure label, then the optimiser's stderr line.
    EXPECT_EQ(owner_.ErrorOf(row->Text(ItemFileList::SourcePath)),
              L"错误信息：GIF压缩失败 gifsicle: a.gif: file not in GIF format");
    EXPECT_TRUE(fs::is_empty(out_));
}

}  // namespace
