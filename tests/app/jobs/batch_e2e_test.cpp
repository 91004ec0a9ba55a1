// A whole batch on generated media with the real engine and the installed
// GIF optimiser, driven the way the main window drives the core.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "app/formats/supported_formats.h"
#include "app/jobs/mission_manager.h"
#include "app/output/app_folders.h"
#include "app/output/size_text.h"
#include "app/rows/file_analy_queue.h"
#include "app/rows/row_estimate.h"
#include "base/threads/thread_pool.h"
#include "job_test_support.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;
using platform::Utf8ToWide;
using platform::WideToUtf8;
using namespace std::chrono_literals;

// Fields stay at zero or empty when the stream is missing or the file can't be opened, so a failed
// probe shows up as wrong values in the checks rather than as a crash.
struct StreamFacts {
    std::string codec;
    int64_t frames = 0;
    int sampleRate = 0;
    int64_t bitRate = 0;
    double frameRate = 0;
    int width = 0;
    int height = 0;
};

// Facts of the first video and audio streams, frames counted by reading.
std::pair<StreamFacts, StreamFacts> Probe(const std::string& path) {
    StreamFacts video;
    StreamFacts audio;
    AVFormatContext* raw = nullptr;
    // An unreadable file returns two empty facts, with empty codecs and zero counts.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return {};
    }
    // The deleter takes a pointer by value because avformat_close_input needs the address of the
    // pointer it frees and nulls; the wrapper closes the input on every return below.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        raw, [](AVFormatContext* context) { avformat_close_input(&context); });
    // Its result is ignored: if stream info can't be found, the frame rate and sizes simply stay
    // as the header gave them.
    avformat_find_stream_info(input.get(), nullptr);
    // A missing stream gives a negative index, which never equals a packet's stream_index, so that
    // side's facts stay at their defaults and no frames are counted.
    int videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIndex >= 0) {
        const AVStream* stream = input->streams[videoIndex];
        video.codec = avcodec_get_name(stream->codecpar->codec_id);
        video.frameRate = av_q2d(stream->avg_frame_rate);
        video.width = stream->codecpar->width;
        video.height = stream->codecpar->height;
    }
    if (audioIndex >= 0) {
        const AVStream* stream = input->streams[audioIndex];
        audio.codec = avcodec_get_name(stream->codecpar->codec_id);
        audio.sampleRate = stream->codecpar->sample_rate;
        audio.bitRate = stream->codecpar->bit_rate;
    }
    AVPacket* packet = av_packet_alloc();
    // Each packet of the video stream counts as one frame, with no decoding; packets are
    // unreferenced on every pass so the one packet can be reused.
    while (av_read_frame(input.get(), packet) >= 0) {
        if (packet->stream_index == videoIndex) {
            ++video.frames;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return {video, audio};
}

// The real compressors. Each run is recorded at its first report and held
// there until the wanted number of runs have been in progress at once (or
// 20 s have passed), so a test sees through events whether runs overlap.
class GatedBackend final : public ICompressBackend {
public:
    int CompressVideo(const ItemFileList& row, const std::wstring& output,
                      const CompressParam& settings, IProgressHandler& progress,
                      std::wstring& errorText) override {
        // The real run sees the recorder in place of the caller's handler, so the first progress
        // report can hold the run at the gate.
        return Recorded(row, progress, [&](IProgressHandler& recorder) {
            return real_->CompressVideo(row, output, settings, recorder, errorText);
        });
    }

    bool TryCompressGif(const ItemFileList& row, const std::wstring& output,
                        const CompressParam& settings, IProgressHandler& progress,
                        int& result) override {
        return Recorded(row, progress, [&](IProgressHandler& recorder) {
            return real_->TryCompressGif(row, output, settings, recorder, result);
        });
    }

    // From now on a run waits at its first report until `count` runs were
    // in progress together.
    void GateAt(int count) {
        std::lock_guard lock(mutex_);
        gate_ = count;
    }
    int MostAtOnce() {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }
    // Titles in the order their runs first reported.
    std::vector<std::wstring> Starts() {
        std::lock_guard lock(mutex_);
        return starts_;
    }
    // Waits until the run of `title` has reported; false after the time-out.
    bool WaitForStart(const std::wstring& title) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 120s, [&] {
            return std::find(starts_.begin(), starts_.end(), title) != starts_.end();
        });
    }

private:
    // Runs `run` with the row's reports recorded.
    template <typename Run>
    std::invoke_result_t<Run&, IProgressHandler&> Recorded(const ItemFileList& row,
                                                           IProgressHandler& progress, Run run) {
        // The title is the row's title, which the tests below expect to be the file name without
        // its extension, such as L"four" for four.gif.
        Recorder recorder(*this, progress, row.Text(ItemFileList::Title));
        const auto result = run(recorder);
        // Only a run that reported at least once was counted in, so one that fails before any
        // report leaves inProgress_ untouched.
        std::lock_guard lock(mutex_);
        if (recorder.started) {
            --inProgress_;
        }
        return result;
    }

    void Started(const std::wstring& title) {
        std::unique_lock lock(mutex_);
        starts_.push_back(title);
        // inProgress_ rises before the maximum is taken: the third of three overlapping runs lifts
        // mostAtOnce_ to 3.
        mostAtOnce_ = std::max(mostAtOnce_, ++inProgress_);
        // This wakes WaitForStart and any runs held in the wait below, so they check the gate
        // again.
        changed_.notify_all();
        // With gate_ at 0 the check passes at once and no run waits. After GateAt(3) the first two
        // runs wait here, with the mutex released, until a third reports. mostAtOnce_ never falls,
        // so once the gate is reached every later run passes through.
        changed_.wait_for(lock, 20s, [&] { return mostAtOnce_ >= gate_; });
    }

    struct Recorder final : IProgressHandler {
        Recorder(GatedBackend& owner, IProgressHandler& inner, std::wstring title)
            : owner_(owner), inner_(inner), title_(std::move(title)) {}
        // Read reports pass straight through and do not mark a start; only write progress does.
        bool OnReadProgress(const std::wstring& path, int64_t done, int64_t total) override {
            return inner_.OnReadProgress(path, done, total);
        }
        bool OnProgress(const std::wstring& path, int64_t done, int64_t total) override {
            // OnProgress is called many times per run, so the flag limits Started to the first
            // report.
            if (!started) {
                started = true;
                owner_.Started(title_);
            }
            // The inner handler's answer is returned unchanged, so a stop the manager asks for
            // still reaches the real run.
            return inner_.OnProgress(path, done, total);
        }
        void OnMergeStep(int inputIndex, int nextState) override {
            inner_.OnMergeStep(inputIndex, nextState);
        }
        GatedBackend& owner_;
        IProgressHandler& inner_;
        std::wstring title_;
        bool started = false;
    };

    std::shared_ptr<ICompressBackend> real_ = MakeCompressBackend();
    std::mutex mutex_;
    std::condition_variable changed_;
    // 0 means no run is held.
    int gate_ = 0;
    int inProgress_ = 0;
    int mostAtOnce_ = 0;
    std::vector<std::wstring> starts_;
};

class BatchE2eTest : public ::testing::Test {
protected:
    // Runs once for the suite, so every test shares the temporary data home, and FFmpeg's own log
    // lines stay out of the test output.
    static void SetUpTestSuite() {
        jobtest::UseTemporaryDataHome();
        av_log_set_level(AV_LOG_QUIET);
    }

    void SetUp() override {
        fs::create_directories(in_);
        // The session settings each row starts from, writing under out in the test's temporary
        // folder.
        settings_ = jobtest::VideoJob(dir_.File("out"));
        settings_.productSubfolder = true;
        settings_.param.format = L"";  // keep the source container
        // The file list gives jobs the product folder inside the chosen one.
        fs::create_directories(WideToUtf8(settings_.outputDir));
        // outputDir is replaced by the product folder inside the chosen one, and the tests check
        // output names against productDir_.
        settings_.outputDir = GetProductOutputDir(settings_.outputDir, true);
        productDir_ = WideToUtf8(settings_.outputDir);
        backend_ = std::make_shared<GatedBackend>();
        manager_ = std::make_unique<MissionManager>(&owner_, backend_);
        // Two jobs at a time by default; the tests lower or raise this before starting rows.
        manager_->SetMaxRunning(2);
    }

    // Waits for one post per started row before the manager is destroyed, then frees the manager
    // before the rows, whose raw pointers it was given.
    void TearDown() override {
        owner_.WaitForPosts(started_, 120s);
        manager_.reset();
        rows_.clear();
    }

    std::string Copy(const std::string& fixture, const std::string& name) {
        const fs::path target = in_ / name;
        // Overwriting lets one fixture be copied under several names and copied again on a rerun.
        fs::copy_file(fhtest::MediaPath(fixture), target, fs::copy_options::overwrite_existing);
        return target.string();
    }

    // Adds the paths as the file list does: type filter, duplicate check,
    // analysis on this thread; unusable rows are given up at once.
    void AddFiles(const std::vector<std::string>& paths, int32_t session) {
        for (const std::string& path : paths) {
            const std::wstring wide = Utf8ToWide(path);
            // The GIF check compares the extension exactly, so only a lower-case .gif counts.
            const bool gif = fs::path(path).extension() == ".gif";
            if ((session == kSessionVideo && !IsSupportedInputType(wide)) ||
                (session == kSessionGif && !gif)) {
                ++filtered_;
                continue;
            }
            // insert reports false for a path already added; passing v30 twice below gives
            // duplicates_ == 1.
            if (!added_.insert(wide).second) {
                ++duplicates_;
                continue;
            }
            ItemFileList::Ptr row = ItemFileList::Create(wide, &listMutex_, false);
            analysis_.AnalyzeNow(row.get());
            // Only usable rows are kept, so rows_ holds what the list would show as ready to run.
            if (row->AnalyResult() != ItemFileList::ITEM_USABLE) {
                ++unusable_;
                continue;
            }
            rows_.push_back(std::move(row));
        }
    }

    // Starts a row with its own record in the session, as the list does.
    void Start(ItemFileList* row) {
        // Each row gets its own copy, so the parameters made from this row's facts never change
        // the shared session settings.
        JobSettings rowSettings = settings_;
        rowSettings.param = MakeRowParam(settings_.param, row->GetFacts());
        manager_->Start(row, rowSettings);
        // TearDown waits for this many posts.
        ++started_;
    }

    // The first row whose source file name matches, or nullptr when none does.
    ItemFileList* RowOf(const std::string& name) {
        for (const auto& row : rows_) {
            if (fs::path(WideToUtf8(row->Text(ItemFileList::SourcePath))).filename() == name) {
                return row.get();
            }
        }
        return nullptr;
    }

    fhtest::TempDir dir_;
    fs::path in_ = dir_.path() / "in";
    std::string productDir_;
    JobSettings settings_;
    jobtest::RecordingOwner owner_;
    std::shared_ptr<GatedBackend> backend_;
    std::unique_ptr<MissionManager> manager_;
    std::mutex listMutex_;
    FileAnalyQueue analysis_;
    std::vector<ItemFileList::Ptr> rows_;
    std::set<std::wstring> added_;
    size_t started_ = 0;
    int filtered_ = 0;
    int duplicates_ = 0;
    int unusable_ = 0;
};

// Eight inputs: one duplicate and four turned away leave three rows, and all three must finish
// with the names and stream facts checked below.
TEST_F(BatchE2eTest, VideoBatchNamesCountsAndEncodes) {
    const std::string v30 = Copy("row_160x120_30fps.mp4", "v30.mp4");
    const std::string v15 = Copy("row_15fps_noaudio.mkv", "v15.mkv");
    const std::string cjk = Copy("row_160x120_30fps.mp4", "视频 ✓.mp4");
    AddFiles({v30, v30, v15, cjk, Copy("row_audio_only.m4a", "a.m4a"),
              Copy("row_random_bytes.mp4", "bad.mp4"), Copy("animated.gif", "anim.gif")},
             kSessionVideo);
    jobtest::WriteFile(in_ / "note.txt", "text");
    AddFiles({(in_ / "note.txt").string()}, kSessionVideo);
    EXPECT_EQ(duplicates_, 1);
    EXPECT_EQ(unusable_ + filtered_, 4);  // audio only, random bytes, GIF, text
    ASSERT_EQ(rows_.size(), 3u);

    // An earlier file under v30.mp4 must push the new output to v30(1).mp4 and stay untouched.
    const std::string earlier = productDir_ + "/v30.mp4";
    jobtest::WriteFile(earlier, "earlier output");
    // Held until every row is queued, so only the last end can see the batch over.
    manager_->SetMaxRunning(0);
    for (const auto& row : rows_) {
        Start(row.get());
    }
    manager_->SetMaxRunning(2);
    // Posts arrive one per finished row; only the last carries 1, the batch's end.
    ASSERT_TRUE(owner_.WaitForPosts(3, 120s));

    EXPECT_EQ(owner_.Posts(), (std::vector<int>{0, 0, 1}));
    const BatchResult result = manager_->GetBatchResult();
    EXPECT_EQ(result.finished, 3);
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_TRUE(result.failures.empty());
    for (const auto& row : rows_) {
        EXPECT_EQ(row->State(), ItemFileList::ROW_DONE)
            << WideToUtf8(row->Text(ItemFileList::Title));
        EXPECT_EQ(row->Progress(), 100);
    }
    EXPECT_EQ(jobtest::ReadFile(earlier), "earlier output");
    EXPECT_EQ(WideToUtf8(RowOf("v30.mp4")->Text(ItemFileList::OutputPath)),
              productDir_ + "/v30(1).mp4");
    EXPECT_EQ(WideToUtf8(RowOf("v15.mkv")->Text(ItemFileList::OutputPath)),
              productDir_ + "/v15.mkv");
    EXPECT_EQ(WideToUtf8(RowOf("视频 ✓.mp4")->Text(ItemFileList::OutputPath)),
              productDir_ + "/视频 ✓.mp4");

    const auto [source30, sourceAudio] = Probe(v30);
    const auto [video30, audio30] = Probe(productDir_ + "/v30(1).mp4");
    EXPECT_EQ(video30.codec, "h264");
    // 19.5 fps is 0.65 × 30 fps, and the frame count must be 0.65 of the source's, give or take 2.
    EXPECT_NEAR(video30.frameRate, 19.5, 0.01);
    EXPECT_NEAR(static_cast<double>(video30.frames), 0.65 * source30.frames, 2.0);
    EXPECT_EQ(audio30.codec, "aac");
    EXPECT_EQ(audio30.sampleRate, 44100);
    // The audio bit rate may run up to 5 % over 128000.
    EXPECT_LE(audio30.bitRate, 128000 * 1.05);
    const auto [source15, none15] = Probe(v15);
    const auto [video15, audio15] = Probe(productDir_ + "/v15.mkv");
    EXPECT_EQ(video15.codec, "h264");
    // The 15 fps source keeps every frame, and its output has no audio stream, so the audio codec
    // comes back empty.
    EXPECT_EQ(video15.frames, source15.frames);
    EXPECT_TRUE(audio15.codec.empty());
    const auto [videoCjk, audioCjk] = Probe(productDir_ + "/视频 ✓.mp4");
    // The copy under the CJK name has the same content as v30, so its frame count must match.
    EXPECT_EQ(videoCjk.frames, video30.frames);

    // One report per finished row, each naming the session's ratio and the speed mode in its first
    // job's parameters.
    const auto reports = owner_.Reports();
    ASSERT_EQ(reports.size(), 3u);
    for (const BatchResult& report : reports) {
        const std::string params = report.jobParams.at(0).ToString();
        EXPECT_NE(params.find(R"("ratio":"30%")"), std::string::npos) << params;
        EXPECT_NE(params.find(R"("conversion_mode":"speed")"), std::string::npos) << params;
    }
    const fs::path cache(WideToUtf8(GetCacheDirPath()));
    // After the batch the cache folder is either absent or empty.
    EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache));
}

// GIF rows run side by side up to the jobs-at-a-time limit and start in
// queue order: the first three overlap, the fourth waits for a free slot.
TEST_F(BatchE2eTest, GifSessionRunsSideBySideInQueueOrder) {
    settings_.session = kSessionGif;
    // Holding the queue at 0 while every row is started keeps the start order equal to queue
    // order.
    manager_->SetMaxRunning(0);
    settings_.param.pixscale = 50;
    settings_.param.compresslevel = 85;
    // clip.mp4 is turned away on the GIF page, leaving four rows.
    AddFiles({Copy("animated.gif", "one.gif"), Copy("animated.gif", "two.gif"),
              Copy("animated.gif", "three.gif"), Copy("animated.gif", "four.gif"),
              Copy("row_160x120_30fps.mp4", "clip.mp4")},
             kSessionGif);
    ASSERT_EQ(rows_.size(), 4u);
    // The first three runs wait at their first report until all three are running, so an overlap
    // of three is certain, and four can only begin once a slot frees.
    backend_->GateAt(3);
    for (const auto& row : rows_) {
        Start(row.get());
    }
    manager_->SetMaxRunning(3);
    ASSERT_TRUE(owner_.WaitForPosts(4, 120s));
    EXPECT_EQ(owner_.Posts(), (std::vector<int>{0, 0, 0, 1}));

    EXPECT_EQ(backend_->MostAtOnce(), 3);
    auto starts = backend_->Starts();
    ASSERT_EQ(starts.size(), 4u);
    // four must report last; the other three may start in any order, so they are sorted before
    // comparing.
    EXPECT_EQ(starts.back(), L"four");
    starts.pop_back();
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, (std::vector<std::wstring>{L"one", L"three", L"two"}));

    EXPECT_EQ(manager_->GetBatchResult().succeeded, 4);
    const std::string first = jobtest::ReadFile(productDir_ + "/one.gif");
    for (const char* name : {"one.gif", "two.gif", "three.gif", "four.gif"}) {
        const auto [video, audio] = Probe(productDir_ + "/" + fs::path(name).string());
        EXPECT_EQ(video.codec, "gif") << name;
        // A pixscale of 50 is expected to give 80 × 60 output.
        EXPECT_EQ(video.width, 80) << name;
        EXPECT_EQ(video.height, 60) << name;
        // Identical inputs with identical settings must give byte-identical GIFs.
        EXPECT_EQ(jobtest::ReadFile(productDir_ + "/" + name), first) << name;
    }
}

TEST_F(BatchE2eTest, StoppedAndFailingRows) {
    // A clip long enough to be stopped while it runs.
    const std::string longClip = (in_ / "long.mp4").string();
    // The clip is made by running ffmpeg through the shell, so ffmpeg must be on the path; the
    // single quotes hold a path with spaces together.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30:duration=30 "
        "-c:v libx264 -preset ultrafast '" +
        longClip + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string gone = Copy("row_160x120_30fps.mp4", "gone.mp4");
    AddFiles({longClip, Copy("row_160x120_30fps.mp4", "queued.mp4"), gone}, kSessionVideo);
    ASSERT_EQ(rows_.size(), 3u);
    ItemFileList* running = RowOf("long.mp4");
    ItemFileList* queued = RowOf("queued.mp4");
    ItemFileList* failing = RowOf("gone.mp4");
    // The source disappears after it was analysed: the engine cannot read it.
    fs::remove(gone);

    // One job at a time, so queued.mp4 is still waiting while long.mp4 runs.
    manager_->SetMaxRunning(1);
    Start(running);
    Start(queued);
    ASSERT_TRUE(backend_->WaitForStart(L"long"));
    // Stop returns true for the row still waiting and false for the one already running.
    EXPECT_TRUE(manager_->Stop(queued));
    EXPECT_FALSE(manager_->Stop(running));
    // One post for each stopped row; only after both does the failing row start, alone.
    ASSERT_TRUE(owner_.WaitForPosts(2, 120s));
    Start(failing);
    ASSERT_TRUE(owner_.WaitForPosts(3, 120s));

    // Only the cancelled bit is checked, since other bits may be set beside it; the progress is
    // reset to 0.
    EXPECT_EQ(running->State() & ItemFileList::ROW_CANCELLED, ItemFileList::ROW_CANCELLED);
    EXPECT_EQ(running->Progress(), 0);
    EXPECT_EQ(queued->State(), ItemFileList::ROW_CANCELLED);
    EXPECT_EQ(failing->State(), ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED);
    const BatchResult result = manager_->GetBatchResult();
    // Only the failing row counts as finished; the two cancelled rows are in neither count.
    EXPECT_EQ(result.finished, 1);
    EXPECT_EQ(result.succeeded, 0);
    EXPECT_EQ(result.failures.size(), 1u);
    EXPECT_FALSE(owner_.ErrorOf(Utf8ToWide(gone)).empty());
    // Nothing is left under any output name.
    EXPECT_TRUE(fs::is_empty(productDir_));
}

// Closing the coders waits for the frames their threads hold, seconds for a
// slow preset at 4K: a stopped run returns without that, its work file gone,
// and hands them over still open; a finished run hands nothing over.
TEST_F(BatchE2eTest, AStoppedRunLeavesClosingItsCodersToTheCloser) {
    // Returning true from OnProgress asks the run to stop, so with stop set the run ends at its
    // first write report; read reports never stop it.
    struct StopAtFirstWrite final : IProgressHandler {
        bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return false; }
        bool OnProgress(const std::wstring&, int64_t, int64_t) override { return stop; }
        void OnMergeStep(int, int) override {}
        bool stop = false;
    };
    AddFiles({Copy("row_160x120_30fps.mp4", "clip.mp4")}, kSessionVideo);
    ASSERT_EQ(rows_.size(), 1u);
    const ItemFileList& row = *rows_.front();
    std::vector<std::unique_ptr<MCOpenCoders>> handed;
    // The callback collects every set of coders the backend hands over.
    const auto backend = MakeCompressBackend(
        [&handed](std::unique_ptr<MCOpenCoders> coders) { handed.push_back(std::move(coders)); });
    // The stopped run goes first: after the finished run handed still holds just the one set,
    // showing a finished run hands nothing over.
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "finished");
        const std::string work = dir_.File(stop ? "stopped.mp4" : "finished.mp4");
        StopAtFirstWrite progress;
        progress.stop = stop;
        std::wstring errorText;
        const int result = backend->CompressVideo(row, Utf8ToWide(work),
                                                  MakeRowParam(settings_.param, row.GetFacts()),
                                                  progress, errorText);
        // The stopped run returns AVERROR_EXIT and leaves no work file; the finished one returns 0
        // and keeps it.
        EXPECT_EQ(result, stop ? AVERROR_EXIT : 0);
        EXPECT_EQ(fs::exists(work), !stop);
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_NE(handed.front(), nullptr);
    }
}

}  // namespace

namespace {

TEST(RowParamTest, AnAnalysedClipIsEstimatedOverItsWholeSeconds) {
    jobtest::UseTemporaryDataHome();
    fhtest::TempDir dir;
    const std::string clip = dir.File("clip.mp4");
    // A 2.5 s clip at 10 fps with a 64k AAC track, so its duration is not a whole number of
    // seconds.
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=2.5 "
        "-f lavfi -i sine=duration=2.5 -c:v libx264 -preset ultrafast -c:a aac -b:a 64k '" +
        clip + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::mutex listMutex;
    FileAnalyQueue analysis;
    ItemFileList::Ptr row = ItemFileList::Create(Utf8ToWide(clip), &listMutex, false);
    analysis.AnalyzeNow(row.get());
    const ItemFileList::Facts facts = row->GetFacts();
    ASSERT_NEAR(static_cast<double>(facts.durationUs), 2.5e6, 0.05e6);

    CompressParam session;
    session.compresslevel = 50;
    const CompressParam param = MakeRowParam(session, facts);
    // A compresslevel of 50 halves the video bit rate.
    EXPECT_EQ(param.bitrate, facts.videoBitRate / 2);
    // 2.5 s counts as 2 s, as in the main window.
    std::wstring whole;
    // Each bit rate is multiplied by 1000, the video one then halved, and the sum times 2 whole
    // seconds divided by 8 gives bytes; for example rates of 64 and 100 give (64000 + 50000) × 2 /
    // 8 = 28500.
    FormatFileSize((facts.audioBitRate * 1000 + facts.videoBitRate * 1000 / 2) * 2 / 8, whole);
    EXPECT_EQ(param.sizetext, whole);
    EXPECT_EQ(param.compresslevel, 50);
}

}  // namespace
