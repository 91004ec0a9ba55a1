// The batch control on a scripted compressor, with a recording host, fake
// disks and scripted tips: starting every row, cancelling, a row's start and
// stop, the room and output-folder checks with their tips, and job ends that
// reach the host as ids of values; and one job of the engine that fills a
// small disk.

#include "app/batch/batch_control.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/output/app_folders.h"
#include "app/rows/file_analy_queue.h"
#include "app/rows/item_analyzer.h"
#include "app/rows/row_estimate.h"
#include "base/files/drive_list.h"
#include "engine/info/media_info.h"
#include "platform/utf.h"
#include "support/test_media.h"
#include "tests/app/jobs/job_test_support.h"

namespace {

namespace fs = std::filesystem;
using jobtest::ScriptedBackend;

constexpr int32_t kReady = ItemFileList::ROW_READY;
constexpr int32_t kRunning = ItemFileList::ROW_RUNNING;
constexpr int32_t kFailed = ItemFileList::ROW_FAILED;
constexpr int32_t kStopRequested = ItemFileList::ROW_STOP_REQUESTED;
constexpr int32_t kCancelled = ItemFileList::ROW_CANCELLED;
constexpr int32_t kStopping = ItemFileList::ROW_STOPPING;

constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(60);

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;

// Free bytes by folder: the longest listed prefix of a path counts; other
// paths have `otherFree`. Paths below an `unmeasured` folder are on a file
// system that gives no figure (a size of 0, as fusefat reports, or a query
// that fails, as a network folder gone answers EIO).
class FakeDisks final : public ShareCode::IDiskQuery {
public:
    std::optional<uint64_t> FreeBytes(const std::wstring& path) const override {
        for (const std::wstring& prefix : unmeasured) {
            if (path.compare(0, prefix.size(), prefix) == 0) return std::nullopt;
        }
        size_t best = 0;
        uint64_t bytes = otherFree;
        for (const auto& [prefix, value] : free) {
            if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best) {
                best = prefix.size();
                bytes = value;
            }
        }
        return bytes;
    }
    bool IsOwnWritableFolder(const std::wstring&) const override { return true; }
    std::wstring HomeFolder() const override { return L"/home/user/"; }

    std::map<std::wstring, uint64_t> free;
    std::set<std::wstring> unmeasured;
    uint64_t otherFree = uint64_t(500) << 30;
};

// What the batch control asked of its window. Posts and reports come from
// pool workers.
class RecordingHost final : public IBatchHost {
public:
    OutParamManager& Settings() override { return settings; }
    void RefreshOutputDirText() override { ++outputRefreshes; }
    void ShowTotalProgress() override { ++progressShown; }
    void EnableStartButton(bool enable) override { startEnabled = enable; }
    void PostBatchFinished(uint64_t endId, int over) override {
        const std::lock_guard<std::mutex> lock(mutex);
        posted.emplace_back(endId, over);
        changed.notify_all();
    }
    void SendBatchFinished(int over) override {
        sent.push_back(over);
        if (onSend) onSend();
    }
    void PostUpdateStartButton(int wParam) override { startButtonPosts.push_back(wParam); }
    void ReportJobResult(const BatchResult& record) override {
        const std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(record);
    }

    // The posts with a job end, once `count` have come.
    std::vector<std::pair<uint64_t, int>> WaitForEnds(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        const auto ends = [&] {
            std::vector<std::pair<uint64_t, int>> withEnd;
            for (const auto& post : posted) {
                if (post.first != 0) withEnd.push_back(post);
            }
            return withEnd;
        };
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return ends().size() >= count; });
        return ends();
    }
    std::vector<BatchResult> Reports() {
        const std::lock_guard<std::mutex> lock(mutex);
        return reports;
    }
    // The posts that ended a batch without a job end.
    int EndsWithoutJob() {
        const std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(
            std::count(posted.begin(), posted.end(), std::pair<uint64_t, int>(0, 1)));
    }

    OutParamManager settings;
    int outputRefreshes = 0;
    int progressShown = 0;
    bool startEnabled = true;
    std::vector<int> sent;
    std::function<void()> onSend;  // inside StartAll, between two rows
    std::vector<int> startButtonPosts;

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<uint64_t, int>> posted;
    std::vector<BatchResult> reports;
};

class BatchControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    BatchControlTest() {
        fs::create_directories(dir.File("out"));
        fs::create_directories(dir.File("desktop"));
        host.settings.output = platform::Utf8ToWide(dir.File("out"));
        host.settings.sessiontype = kSessionVideo;
        host.settings.sessions[kSessionVideo].compresslevel = 50;
        host.settings.needsourcedir = false;
        host.settings.createdir = false;

        services.askTip = [this](const BatchQuestion& request) {
            tipsShown.push_back(request);
            if (tipAnswers.empty()) return 1;
            const int answer = tipAnswers.front();
            tipAnswers.pop_front();
            return answer;
        };
        services.disks = &disks;
        services.mostFreeDrive = [this] { return mostFreeDrive; };
        services.createFolderTree = [this](const std::wstring& folder) {
            if (!folderCreatable) return false;
            created.push_back(folder);
            std::error_code error;
            fs::create_directories(platform::WideToUtf8(folder), error);
            return true;
        };
        services.desktopDir = [this] { return platform::Utf8ToWide(dir.File("desktop")); };
        services.backend = backend;
        batch = std::make_unique<BatchControl>(host, services);
        batch->SetMissionLimit(3);
    }

    ~BatchControlTest() override {
        backend->Hold(false);
        batch->SetMissionLimit(3);
        // Every job reports before the rows go.
        EXPECT_TRUE(batch->WaitIdle(kPatience));
        batch.reset();
    }

    // Usable rows for new files at `names` (below the test folder), each
    // with the session's record.
    std::vector<BatchRow> AddRows(const std::vector<std::string>& names) {
        std::vector<BatchRow> added;
        for (const std::string& name : names) {
            const std::string path = dir.File(name);
            fs::create_directories(fs::path(path).parent_path());
            jobtest::WriteFile(path, "source " + name);
            rows.push_back(jobtest::MakeUsableRow(path));
            added.push_back({rows.back().get(), host.settings.sessions[kSessionVideo]});
        }
        return added;
    }

    // An analysed row for a new file at `name` whose media facts give
    // `seconds` (unknown when not above 0) at `videoKbps` with 64 kbit/s of
    // sound, with its own record as a new row of the window gets it.
    BatchRow AddClip(const std::string& name, double seconds, int64_t videoKbps) {
        const std::string path = dir.File(name);
        jobtest::WriteFile(path, "source " + name);
        MCMediaInfo info;
        info.formatName = L"mov,mp4,m4a,3gp,3g2,mj2";
        info.duration = seconds;
        info.fileSize = 1000;
        info.hasVideo = true;
        info.video.width = 320;
        info.video.height = 240;
        info.video.bitRate = videoKbps;
        info.hasAudio = true;
        info.audio.bitRate = 64;
        info.audio.channels = 2;
        AnalyServices media;
        media.createConverter = [] { return AnalyServices::ConverterPtr(nullptr, nullptr); };
        media.openMedia = [info](const std::string&) {
            return std::make_unique<MCMediaInfo>(info);
        };
        media.countFrames = [](const std::string&) { return int64_t{25}; };
        rows.push_back(ItemFileList::Create(platform::Utf8ToWide(path), nullptr, false, media));
        ItemFileList* row = rows.back().get();
        FileAnalyQueue analysis;
        analysis.AnalyzeNow(row);
        return {row, MakeRowParam(host.settings.sessions[kSessionVideo], row->GetFacts())};
    }

    fhtest::TempDir dir;
    RecordingHost host;
    FakeDisks disks;
    BatchServices services;
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    std::deque<int> tipAnswers;  // 1 when none is queued
    std::vector<BatchQuestion> tipsShown;
    std::vector<std::wstring> created;  // folders the control made
    bool folderCreatable = true;
    std::wstring mostFreeDrive = L"/big/";
    std::vector<ItemFileList::Ptr> rows;
    std::unique_ptr<BatchControl> batch;
};

// --- starting, job ends ---

TEST_F(BatchControlTest, StartAllRunsRowsSideBySideAndEachEndComesAsAValue) {
    backend->FailRow(L"c", {-1, L"broken"});
    const std::vector<BatchRow> list = AddRows({"a.mp4", "b.mp4", "c.mp4"});
    list[2].row->SetState(ItemFileList::ROW_DONE | kFailed);  // a retry is a start
    backend->Hold(true);
    ASSERT_TRUE(batch->StartAll(list));
    for (const BatchRow& row : list) EXPECT_EQ(row.row->State(), kRunning);
    ASSERT_TRUE(backend->WaitForStarts(3));
    EXPECT_EQ(backend->MostAtOnce(), 3);
    EXPECT_TRUE(batch->IsBusy());
    backend->Hold(false);

    const auto posts = host.WaitForEnds(3);
    ASSERT_EQ(posts.size(), 3u);
    // Only the last end says the batch is over.
    EXPECT_EQ(posts[0].second + posts[1].second, 0);
    EXPECT_EQ(posts[2].second, 1);
    ASSERT_TRUE(batch->WaitIdle(kPatience));
    ASSERT_FALSE(batch->IsBusy());

    // The record goes first: the ends do not depend on it.
    const BatchResult record = batch->TakeBatchResult();
    EXPECT_EQ(record.finished, 3);
    EXPECT_EQ(record.succeeded, 2);
    ASSERT_EQ(record.failures.size(), 1u);
    EXPECT_EQ(record.failures[0].sourcePath, list[2].row->Text(ItemFileList::SourcePath));
    EXPECT_EQ(record.failures[0].text, L"broken");
    EXPECT_EQ(batch->GetBatchResult().finished, 0);

    list[2].row->SetErrorText(L"");
    std::map<std::wstring, JobEnd> ends;
    for (const auto& [id, over] : posts) {
        std::optional<JobEnd> end = batch->TakeJobEnd(id);
        ASSERT_TRUE(end.has_value()) << id;
        EXPECT_EQ(end->over, over == 1);
        EXPECT_FALSE(batch->TakeJobEnd(id).has_value()) << "taken once";
        BatchControl::ApplyErrorText(*end, list);
        ends[end->sourcePath] = *end;
    }
    EXPECT_FALSE(batch->TakeJobEnd(0).has_value());
    const JobEnd& failed = ends[list[2].row->Text(ItemFileList::SourcePath)];
    EXPECT_FALSE(failed.succeeded);
    EXPECT_EQ(failed.errorText, L"broken");
    EXPECT_TRUE(ends[list[0].row->Text(ItemFileList::SourcePath)].succeeded);
    EXPECT_EQ(list[2].row->ErrorText(), L"broken");
    EXPECT_EQ(list[0].row->ErrorText(), L"");

    // The usage event of every job, each with that job's data only.
    const std::vector<BatchResult> reports = host.Reports();
    ASSERT_EQ(reports.size(), 3u);
    for (const BatchResult& report : reports) EXPECT_EQ(report.jobParams.size(), 1u);
}

TEST_F(BatchControlTest, AFailureIsReportedByItsSourceAfterItsRowHasGone) {
    backend->FailRow(L"a", {-1, L"broken"});
    const std::vector<BatchRow> list = AddRows({"a.mp4"});
    const std::wstring source = list[0].row->Text(ItemFileList::SourcePath);
    ASSERT_TRUE(batch->StartAll(list));
    ASSERT_EQ(host.WaitForEnds(1).size(), 1u);
    ASSERT_TRUE(batch->WaitIdle(kPatience));
    // The user removes the failed row before the report is read.
    batch->ForgetRow(*list[0].row);
    rows.clear();
    const BatchResult record = batch->TakeBatchResult();
    ASSERT_EQ(record.failures.size(), 1u);
    EXPECT_EQ(record.failures[0].sourcePath, source);
    EXPECT_EQ(record.failures[0].text, L"broken");
}

TEST_F(BatchControlTest, NothingToStartWithoutRows) {
    EXPECT_FALSE(batch->StartAll({}));
    EXPECT_TRUE(tipsShown.empty());
    EXPECT_FALSE(batch->IsBusy());
}

TEST_F(BatchControlTest, CancelAllDisablesTheButtonAndStopsEveryRow) {
    batch->SetMissionLimit(1);
    const std::vector<BatchRow> list = AddRows({"a.mp4", "b.mp4"});
    backend->Hold(true);
    ASSERT_TRUE(batch->StartAll(list));
    ASSERT_TRUE(backend->WaitForStarts(1));
    batch->CancelAll(list);
    EXPECT_FALSE(host.startEnabled);
    EXPECT_EQ(list[0].row->State(), kRunning | kStopRequested);
    EXPECT_EQ(list[1].row->State(), kCancelled);
    EXPECT_EQ(list[1].row->ErrorText(), L"错误信息：主动暂停");
    backend->Hold(false);

    // Cancelled ends count nothing and close no batch.
    const auto posts = host.WaitForEnds(2);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].second + posts[1].second, 0);
    for (const auto& post : posts) EXPECT_TRUE(batch->TakeJobEnd(post.first)->cancelled);
    EXPECT_EQ(batch->GetBatchResult().finished, 0);
    EXPECT_EQ(backend->Starts(), 1);
}

TEST_F(BatchControlTest, ARowStartsAfterItsChecksAndStopsWithoutThem) {
    batch->SetMissionLimit(1);
    const std::vector<BatchRow> list = AddRows({"a.mp4", "b.mp4"});
    backend->Hold(true);
    ASSERT_TRUE(batch->StartOrStop(list[0]));
    ASSERT_TRUE(batch->StartOrStop(list[1]));
    EXPECT_EQ(host.progressShown, 2);
    ASSERT_TRUE(backend->WaitForStarts(1));

    // The disk fills up and the folder goes; a stop still only stops.
    disks.otherFree = 0;
    folderCreatable = false;
    // The queued row: cancelled, startable again; jobs remain.
    EXPECT_TRUE(batch->StartOrStop(list[1]));
    EXPECT_EQ(list[1].row->State(), kCancelled);
    EXPECT_EQ(host.startButtonPosts, (std::vector<int>{1}));
    // The running row: stopping until its job ends.
    EXPECT_TRUE(batch->StartOrStop(list[0]));
    EXPECT_EQ(list[0].row->State(), kStopping | kStopRequested);
    EXPECT_TRUE(tipsShown.empty());

    // A start needs room: the row fails with the disk text, no tip.
    backend->Hold(false);
    host.WaitForEnds(2);
    ASSERT_TRUE(batch->WaitIdle(kPatience));
    EXPECT_FALSE(batch->StartOrStop(list[1]));
    EXPECT_EQ(list[1].row->State(), kFailed);
    EXPECT_EQ(list[1].row->ErrorText(), L"错误信息：磁盘空间不足");
    EXPECT_FALSE(batch->IsBusy());
    EXPECT_TRUE(tipsShown.empty());
}

TEST_F(BatchControlTest, StopAllStopsOnlyTheRunningRows) {
    batch->SetMissionLimit(1);
    const std::vector<BatchRow> list = AddRows({"a.mp4", "b.mp4", "c.mp4"});
    backend->Hold(true);
    ASSERT_TRUE(batch->StartOrStop(list[0]));
    ASSERT_TRUE(batch->StartOrStop(list[1]));
    ASSERT_TRUE(backend->WaitForStarts(1));
    batch->StopAll(list);
    EXPECT_EQ(list[0].row->State(), kRunning | kStopRequested);
    EXPECT_EQ(list[1].row->State(), kCancelled);
    EXPECT_EQ(list[2].row->State(), kReady);
    EXPECT_EQ(list[2].row->ErrorText(), L"");
}

// A stop that lands while the list is still being queued: the row queued
// before it runs on, the rows after it never start and read as stopped, as
// the queued rows of a stop do, and start again like them.
TEST_F(BatchControlTest, AStopWhileTheListIsQueuedLeavesTheRestStopped) {
    const std::vector<BatchRow> list = AddRows({"a.mp4", "full/b.mp4", "c.mp4", "d.mp4"});
    host.settings.needsourcedir = true;
    disks.free[platform::Utf8ToWide(dir.File("full"))] = 0;
    std::stop_source stop;
    // The row without room is reported at once, in the middle of the loop.
    host.onSend = [&stop] { stop.request_stop(); };
    backend->Hold(true);

    EXPECT_TRUE(batch->StartAll(list, stop.get_token()));
    EXPECT_EQ(list[0].row->State(), kRunning);
    EXPECT_EQ(list[1].row->State(), kFailed);
    for (const size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].row->State(), kCancelled);
        EXPECT_EQ(list[i].row->ErrorText(), L"错误信息：主动暂停");
    }
    ASSERT_TRUE(backend->WaitForStarts(1));
    backend->Hold(false);
    ASSERT_EQ(host.WaitForEnds(1).size(), 1u);
    ASSERT_TRUE(batch->WaitIdle(kPatience));
    EXPECT_EQ(backend->Starts(), 1);
    // The row that started and the one without room.
    EXPECT_EQ(batch->GetBatchResult().finished, 2);

    host.onSend = nullptr;
    ASSERT_TRUE(batch->StartOrStop(list[2]));
    ASSERT_TRUE(backend->WaitForStarts(2));
    ASSERT_TRUE(batch->WaitIdle(kPatience));
    EXPECT_EQ(list[2].row->State(), ItemFileList::ROW_DONE);
}

// A small tmpfs of the test's own, unmounted at the end either way.
class SmallTmpfs {
public:
    SmallTmpfs(const fs::path& at, uintmax_t bytes) : at_(at) {
        fs::create_directories(at_);
        const std::string size = "size=" + std::to_string(bytes / 1024) + "k";
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool Mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// A disk without figures lets the job run; when it fills up the row fails
// with the full disk's text, and nothing is left beside the source.
TEST_F(BatchControlTest, ADiskWithoutFiguresThatFillsUpFailsTheJobAndLeavesNothing) {
    const std::string fixture = fhtest::MediaPath("small_320x240.mp4");
    const fs::path stick = dir.File("stick");
    // The source and a few pages: its output cannot fit.
    const SmallTmpfs disk(stick, fs::file_size(fixture) + 16 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs CAP_SYS_ADMIN";
    fs::copy_file(fixture, stick / "clip.mp4");
    // Kept with the fixture's rows, which outlive the jobs.
    rows.push_back(
        ItemFileList::Create(platform::Utf8ToWide((stick / "clip.mp4").string()), nullptr, true));
    ItemFileList* row = rows.back().get();
    FileAnalyQueue analysis;
    analysis.AnalyzeNow(row);
    ASSERT_EQ(row->AnalyResult(), ItemFileList::ITEM_USABLE);

    ASSERT_TRUE(batch->WaitIdle(kPatience));
    BatchServices engine = services;
    engine.backend = MakeCompressBackend();
    batch = std::make_unique<BatchControl>(host, engine);
    host.settings.needsourcedir = true;
    const std::wstring where = platform::Utf8ToWide(stick.string());
    disks.free[where] = 0;
    disks.unmeasured.insert(where);

    const CompressParam param =
        MakeRowParam(host.settings.sessions[kSessionVideo], row->GetFacts());
    ASSERT_TRUE(batch->StartAll({{row, param}}));
    ASSERT_TRUE(batch->WaitIdle(kPatience));
    // The job ran: a row that failed its check is failed alone.
    EXPECT_EQ(row->State(), ItemFileList::ROW_DONE | kFailed);
    const BatchResult record = batch->TakeBatchResult();
    ASSERT_EQ(record.failures.size(), 1u);
    EXPECT_EQ(record.failures[0].text, L"错误信息：磁盘空间不足");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(stick)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::set<std::string>{"clip.mp4"});
    EXPECT_EQ(fs::file_size(stick / "clip.mp4"), fs::file_size(fixture));
}

// --- the checks before a start ---

TEST_F(BatchControlTest, FreeSpaceThresholdsPerSession) {
    AddRows({"a.mp4"});
    const std::wstring out = host.settings.output;
    const struct {
        int32_t session;
        uint64_t free;
        bool starts;
    } cases[] = {{kSessionGif, 100 * kMiB, true},
                 {kSessionGif, 100 * kMiB - 1, false},
                 {kSessionVideo, kGiB, true},
                 {kSessionVideo, kGiB - 1, false},
                 {kSessionVideo, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        host.settings.sessiontype = c.session;
        disks.free[out] = c.free;
        EXPECT_EQ(batch->Checks().CheckOutputSpace(nullptr), c.starts);
        EXPECT_EQ(HasEnoughSpace(c.session, c.free), c.starts);
    }
}

TEST_F(BatchControlTest, SpaceIsJudgedWhereTheOutputGoes) {
    const std::vector<BatchRow> list = AddRows({"a.mp4"});
    OutParamManager& settings = host.settings;
    const std::wstring source = list[0].row->Text(ItemFileList::SourcePath);
    const std::wstring product = GetProductOutputDir(settings.output, false);
    const struct {
        bool nextToSource;
        bool createdir;
        std::wstring shortFolder;  // the only folder without room
        bool withRow;
        bool room;
    } cases[] = {
        {true, false, source, true, false},         {true, false, source, false, true},
        {true, false, settings.output, true, true}, {false, true, product, false, false},
        {false, false, product, false, true},       {false, false, settings.output, true, false},
    };
    for (const auto& c : cases) {
        settings.needsourcedir = c.nextToSource;
        settings.createdir = c.createdir;
        disks.free.clear();
        disks.free[c.shortFolder] = 0;
        EXPECT_EQ(batch->Checks().CheckOutputSpace(c.withRow ? list[0].row : nullptr), c.room)
            << c.nextToSource << c.createdir << platform::WideToUtf8(c.shortFolder);
    }
}

// A row asks for room for its own output: twice its estimate and 4 MiB,
// never more than the session's floor, the floor without an estimate. A file
// system without a figure has room. The common folder asks what the batch's
// largest row asks.
TEST_F(BatchControlTest, ARowAsksForRoomForItsOwnOutput) {
    const std::vector<BatchRow> list = AddRows({"a.mp4"});
    const std::wstring source = list[0].row->Text(ItemFileList::SourcePath);
    const std::wstring out = host.settings.output;
    constexpr std::optional<uint64_t> kUnknown;
    const struct {
        const char* label;
        int32_t session;
        bool nextToSource;
        bool withRow;
        uint64_t free;
        bool measured;
        std::optional<uint64_t> estimate;
        bool room;
    } cases[] = {
        {"41 KB on a 256 MB stick", kSessionVideo, true, true, 256000000, true, 41000, true},
        {"1.05 MB on 300 MiB", kSessionVideo, true, true, 300 * kMiB, true, 1050000, true},
        {"50 KB on 20 MiB", kSessionVideo, true, true, 20 * kMiB, true, 50000, true},
        {"40 KB on 40 MiB", kSessionVideo, true, true, 40 * kMiB, true, 40000, true},
        {"an estimate of nothing is an estimate", kSessionVideo, true, true, 20 * kMiB, true, 0,
         true},
        {"twice 10 MiB and 4 MiB", kSessionVideo, true, true, 24 * kMiB, true, 10 * kMiB, true},
        {"a byte short of it", kSessionVideo, true, true, 24 * kMiB - 1, true, 10 * kMiB, false},
        {"600 MiB asks for 1 GiB only", kSessionVideo, true, true, kGiB, true, 600 * kMiB, true},
        {"a byte short of 1 GiB", kSessionVideo, true, true, kGiB - 1, true, 600 * kMiB, false},
        {"no estimate: 1 GiB", kSessionVideo, true, true, kGiB - 1, true, kUnknown, false},
        {"GIF of 5 MiB", kSessionGif, true, true, 14 * kMiB, true, 5 * kMiB, true},
        {"GIF a byte short", kSessionGif, true, true, 14 * kMiB - 1, true, 5 * kMiB, false},
        {"GIF of 60 MiB asks for 100 MiB", kSessionGif, true, true, 100 * kMiB - 1, true, 60 * kMiB,
         false},
        // A size of 0, or a query that fails (EIO): the job finds out.
        {"no figure", kSessionVideo, true, true, 0, false, 41000, true},
        {"no figure, no estimate", kSessionVideo, true, true, 0, false, kUnknown, true},
        {"a full disk that measures", kSessionVideo, true, true, 0, true, 41000, false},
        {"a row into the common folder", kSessionVideo, false, true, 100 * kMiB, true, 1050000,
         true},
        {"the common folder asks for its largest row", kSessionVideo, false, false, 20 * kMiB, true,
         50000, true},
        {"the common folder a byte short of it", kSessionVideo, false, false, 24 * kMiB - 1, true,
         10 * kMiB, false},
        {"the common folder without an estimate keeps the floor", kSessionVideo, false, false,
         100 * kMiB, true, kUnknown, false},
        {"the common folder without a figure", kSessionVideo, false, false, 0, false, kUnknown,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host.settings.sessiontype = c.session;
        host.settings.needsourcedir = c.nextToSource;
        const std::wstring where = c.nextToSource ? source : out;
        disks.free.clear();
        disks.unmeasured.clear();
        disks.free[where] = c.free;
        if (!c.measured) disks.unmeasured.insert(where);
        EXPECT_EQ(batch->Checks().CheckOutputSpace(c.withRow ? list[0].row : nullptr, c.estimate),
                  c.room);
    }
}

// A clip under a second is estimated by its part second, not taken for one
// without an estimate: next to its source on a disk of 200 MiB or 20 MiB it
// starts, as its longer neighbours do.
TEST_F(BatchControlTest, AClipUnderASecondAsksForItsOwnSmallOutput) {
    host.settings.needsourcedir = true;
    const struct {
        const char* label;
        double seconds;
        uint64_t free;
        bool room;
    } cases[] = {
        {"0.8 s on 200 MiB", 0.8, 200 * kMiB, true},
        {"1.2 s on 200 MiB", 1.2, 200 * kMiB, true},
        {"3 s on 200 MiB", 3, 200 * kMiB, true},
        {"0.8 s on 20 MiB", 0.8, 20 * kMiB, true},
        {"0.04 s on 5 MiB", 0.04, 5 * kMiB, true},
        {"0.8 s on a full disk", 0.8, kMiB, false},
        {"no duration on 200 MiB", 0, 200 * kMiB, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        disks.otherFree = c.free;
        for (const bool single : {true, false}) {
            SCOPED_TRACE(single ? "the row's button" : "start all");
            // A named number: "c" + to_string(n) makes GCC 12 warn falsely at -O3.
            const std::string number = std::to_string(++n);
            const BatchRow row = AddClip("c" + number + ".mp4", c.seconds, 1000);
            if (single) {
                EXPECT_EQ(batch->StartOrStop(row), c.room);
            } else {
                EXPECT_TRUE(batch->StartAll({row}));
            }
            ASSERT_TRUE(batch->WaitIdle(kPatience));
            EXPECT_EQ(row.row->ErrorText() == L"错误信息：磁盘空间不足", !c.room)
                << platform::WideToUtf8(row.row->ErrorText());
        }
    }
}

// One disk, the same rows: the common folder's question comes exactly when a
// row next to its source on that disk would be refused.
TEST_F(BatchControlTest, TheCommonFolderAndTheRowsAgreeOnOneDisk) {
    const struct {
        const char* label;
        uint64_t free;
        bool measured;
        std::vector<double> seconds;  // each clip's, at half of 320 kbit/s
        bool refused;
    } cases[] = {
        {"two small outputs on 20 MiB", 20 * kMiB, true, {1.2, 1.2}, false},
        {"five small outputs on 40 MiB", 40 * kMiB, true, {1, 1, 1, 1, 1}, false},
        {"a film among them on 40 MiB", 40 * kMiB, true, {1, 1, 1800, 1, 1}, true},
        {"a clip of unknown length", 200 * kMiB, true, {1, 0}, true},
        {"a disk without a figure", 0, false, {1, 1800, 0}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        disks.otherFree = c.free;
        disks.unmeasured.clear();
        if (!c.measured) disks.unmeasured.insert(platform::Utf8ToWide(dir.path().string()));
        mostFreeDrive = platform::Utf8ToWide(dir.path().string()) + L"/";

        // Next to their sources.
        host.settings.needsourcedir = true;
        std::vector<BatchRow> list;
        for (const double seconds : c.seconds) {
            const std::string number = std::to_string(++n);
            list.push_back(AddClip("d" + number + ".mp4", seconds, 320));
        }
        tipsShown.clear();
        ASSERT_TRUE(batch->StartAll(list));
        ASSERT_TRUE(batch->WaitIdle(kPatience));
        bool anyRefused = false;
        for (const BatchRow& row : list) {
            anyRefused = anyRefused || row.row->ErrorText() == L"错误信息：磁盘空间不足";
        }
        EXPECT_EQ(anyRefused, c.refused);
        EXPECT_TRUE(tipsShown.empty());

        // The same rows into a common folder on that disk.
        host.settings.needsourcedir = false;
        for (const BatchRow& row : list) {
            row.row->SetState(kReady);
            row.row->SetErrorText(L"");
        }
        tipAnswers = {2};
        EXPECT_EQ(batch->StartAll(list), !c.refused);
        ASSERT_TRUE(batch->WaitIdle(kPatience));
        EXPECT_EQ(tipsShown.size(), c.refused ? 1u : 0u);
        for (const BatchRow& row : list) {
            EXPECT_NE(row.row->ErrorText(), L"错误信息：磁盘空间不足");
        }
    }
}

TEST_F(BatchControlTest, UncreatableFolderOffersTheDefaultAndStartsNothing) {
    const std::vector<BatchRow> list = AddRows({"a.mp4"});
    folderCreatable = false;
    const std::wstring chosen = host.settings.output;
    for (const int answer : {2, 1}) {
        tipAnswers = {answer};
        tipsShown.clear();
        EXPECT_FALSE(batch->StartAll(list));
        ASSERT_EQ(tipsShown.size(), 1u);
        EXPECT_EQ(tipsShown[0].title, L"提示");
        EXPECT_EQ(tipsShown[0].lines,
                  (std::vector<std::wstring>{L"当前路径无法创建，是否恢复为默认输出目录？"}));
        EXPECT_EQ(tipsShown[0].okText, L"确认");
        EXPECT_EQ(tipsShown[0].noText, L"取消");
        EXPECT_EQ(list[0].row->State(), kReady);
        EXPECT_FALSE(batch->IsBusy());
    }
    const std::wstring desktopProduct =
        platform::Utf8ToWide(dir.File("desktop")) + L"/Fernhollow Video Compressor";
    EXPECT_EQ(host.settings.output, desktopProduct);
    EXPECT_NE(host.settings.output, chosen);
    EXPECT_TRUE(fs::is_directory(platform::WideToUtf8(desktopProduct)));
    EXPECT_EQ(host.outputRefreshes, 1);

    // The row button takes the same way.
    tipsShown.clear();
    tipAnswers = {2};
    EXPECT_FALSE(batch->StartOrStop(list[0]));
    EXPECT_EQ(tipsShown.size(), 1u);
    EXPECT_EQ(list[0].row->State(), kReady);
    EXPECT_EQ(host.progressShown, 0);
}

TEST_F(BatchControlTest, RecommendedFolderDialogResults) {
    const std::string big = dir.File("big") + "/";
    fs::create_directories(big);
    mostFreeDrive = platform::Utf8ToWide(big);
    const std::wstring out = host.settings.output;
    const std::wstring recommended = platform::Utf8ToWide(big) + L"Fernhollow Video Compressor";
    const struct {
        int answer;
        bool createdir;
        bool starts;
        std::wstring createdLast;  // the folder made last before the jobs
    } cases[] = {
        {8, false, false, out},
        {2, false, true, out},
        {1, false, true, recommended},
        // With createdir the jobs write into the product folder below it.
        {1, true, true, recommended + L"/Fernhollow Video Compressor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        rows.clear();
        // A named number: GCC 12 at -O3 warns falsely (-Wrestrict) on a
        // literal + a temporary string.
        const std::string number = std::to_string(c.answer);
        const std::vector<BatchRow> list = AddRows({"a" + number + ".mp4"});
        host.settings.createdir = c.createdir;
        disks.free.clear();
        disks.free[out] = 10 * kMiB;
        tipAnswers = {c.answer};
        tipsShown.clear();
        created.clear();
        backend->Hold(true);

        EXPECT_EQ(batch->StartAll(list), c.starts);
        ASSERT_EQ(tipsShown.size(), 1u);
        const BatchQuestion& tip = tipsShown[0];
        EXPECT_EQ(tip.title, L"磁盘空间不足");
        ASSERT_EQ(tip.lines.size(), 2u);
        EXPECT_EQ(tip.lines[1], recommended);
        EXPECT_EQ(tip.okText, L"更换到推荐目录");
        EXPECT_EQ(tip.noText, L"继续处理");
        EXPECT_EQ(batch->IsBusy(), c.starts);
        EXPECT_EQ(list[0].row->State() == kRunning, c.starts) << list[0].row->State();
        ASSERT_FALSE(created.empty());
        EXPECT_EQ(created.back(),
                  c.createdir && c.answer != 1 ? GetProductOutputDir(out, false) : c.createdLast);
        // The switch holds for this start only.
        EXPECT_EQ(host.settings.output, out);
        if (c.answer == 1) {
            // The job's output was planned in the recommended folder.
            EXPECT_EQ(list[0].row->Text(ItemFileList::OutputPath).rfind(c.createdLast, 0), 0u)
                << platform::WideToUtf8(list[0].row->Text(ItemFileList::OutputPath));
        }
        batch->CancelAll(list);
        backend->Hold(false);
        ASSERT_TRUE(batch->WaitIdle(kPatience));
    }
}

// When no folder of the user's has room, the tip says so and recommends
// nothing; Continue starts, Cancel or closing does not.
TEST_F(BatchControlTest, NoFolderWithRoomIsRecommendedNowhere) {
    const std::string small = dir.File("small") + "/";
    fs::create_directories(small);
    const struct {
        const char* label;
        std::wstring place;  // what the drive choice gives
        int answer;
        bool starts;
    } cases[] = {
        {"no folder of the user's", L"", 1, true},
        {"the roomiest folder short of room, continue", platform::Utf8ToWide(small), 1, true},
        {"the roomiest folder short of room, cancel", platform::Utf8ToWide(small), 2, false},
        {"the roomiest folder short of room, closed", platform::Utf8ToWide(small), 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        rows.clear();
        const std::vector<BatchRow> list =
            AddRows({std::string("n").append(std::to_string(c.answer)).append(".mp4")});
        mostFreeDrive = c.place;
        disks.free.clear();
        disks.free[host.settings.output] = 10 * kMiB;
        disks.free[platform::Utf8ToWide(small)] = 900 * kMiB;  // short of 1 GiB for video
        tipAnswers = {c.answer};
        tipsShown.clear();
        backend->Hold(true);

        EXPECT_EQ(batch->StartAll(list), c.starts);
        ASSERT_EQ(tipsShown.size(), 1u);
        const BatchQuestion& tip = tipsShown[0];
        EXPECT_EQ(tip.title, L"磁盘空间不足");
        EXPECT_EQ(
            tip.lines,
            std::vector<std::wstring>{
                L"输出目录剩余空间不足，继续处理可能导致部分任务失败。其他磁盘也没有足够的空间。"});
        EXPECT_EQ(tip.okText, L"继续处理");
        EXPECT_EQ(tip.noText, L"取消");
        EXPECT_EQ(list[0].row->State() == kRunning, c.starts) << list[0].row->State();
        EXPECT_EQ(host.settings.output.find(L"small"), std::wstring::npos);
        batch->CancelAll(list);
        backend->Hold(false);
        ASSERT_TRUE(batch->WaitIdle(kPatience));
    }
}

TEST_F(BatchControlTest, NextToSourceRowWithoutRoomFailsAlone) {
    const std::vector<BatchRow> list = AddRows({"full/a.mp4", "b.mp4"});
    host.settings.needsourcedir = true;
    disks.free[platform::Utf8ToWide(dir.File("full"))] = 0;
    backend->Hold(true);

    EXPECT_TRUE(batch->StartAll(list));
    EXPECT_EQ(list[0].row->State(), kFailed);
    EXPECT_EQ(list[0].row->ErrorText(), L"错误信息：磁盘空间不足");
    EXPECT_EQ(list[1].row->State(), kRunning);
    EXPECT_EQ(host.sent, (std::vector<int>{0}));
    EXPECT_TRUE(tipsShown.empty());
    const BatchResult record = batch->GetBatchResult();
    EXPECT_EQ(record.finished, 1);
}

// Rows without room are failures of their batch, with their text. A start in
// which no job runs ends its batch at once; with a job, the job's end does.
// Each batch's record counts from nothing.
TEST_F(BatchControlTest, ABatchOfRowsWithoutRoomEndsWithTheirFailures) {
    host.settings.needsourcedir = true;
    disks.free[platform::Utf8ToWide(dir.File("full"))] = 0;
    const struct {
        const char* label;
        std::vector<std::string> names;
        int withoutRoom;  // the first rows, below "full"
        bool endsAtStart;
        int succeeded;
    } cases[] = {
        {"every row without room", {"full/a.mp4", "full/b.mp4"}, 2, true, 0},
        {"one row without room", {"full/c.mp4", "d.mp4"}, 1, false, 1},
        {"every row has room", {"e.mp4"}, 0, false, 1},
    };
    int endsWithoutJob = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<BatchRow> list = AddRows(c.names);
        const size_t jobEnds = host.WaitForEnds(0).size();

        ASSERT_TRUE(batch->StartAll(list));
        ASSERT_TRUE(batch->WaitIdle(kPatience));
        if (c.endsAtStart) ++endsWithoutJob;
        EXPECT_EQ(host.EndsWithoutJob(), endsWithoutJob);
        const size_t jobs = c.names.size() - static_cast<size_t>(c.withoutRoom);
        const auto ends = host.WaitForEnds(jobEnds + jobs);
        ASSERT_EQ(ends.size(), jobEnds + jobs);
        if (jobs > 0) {
            EXPECT_EQ(ends.back().second, 1) << "the last job's end";
        }

        const BatchResult record = batch->TakeBatchResult();
        EXPECT_EQ(record.finished, static_cast<int>(c.names.size()));
        EXPECT_EQ(record.succeeded, c.succeeded);
        ASSERT_EQ(record.failures.size(), static_cast<size_t>(c.withoutRoom));
        for (int i = 0; i < c.withoutRoom; ++i) {
            EXPECT_EQ(record.failures[i].sourcePath, list[i].row->Text(ItemFileList::SourcePath));
            EXPECT_EQ(record.failures[i].text, L"错误信息：磁盘空间不足");
        }
    }
}

}  // namespace
