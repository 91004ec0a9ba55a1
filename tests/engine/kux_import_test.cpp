/*
 * Runs the kux import front on files built from four shared FLV clips. It checks that each file is
 * either joined into one MP4 with every segment once or refused without an output file. Each
 * parameter case picks clips and KuxOptions, and MakeKux writes the file. Convert then imports it
 * while Progress records the callbacks, and ReadMedia on the output is compared with the facts of
 * the source clips. The KuxStop tests use a three-segment file to check that Stop from another
 * thread ends a running import quickly, and that Stop before Convert keeps that front from
 * importing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "engine/cache_import/vo_video_analy.h"
#include "kux_fixture.h"
#include "platform/utf.h"
#include "support/test_media.h"

namespace {

using kuxtest::KuxOptions;

// Lets FrontPtr hand the front back through ReleaseVideoAnaly instead of deleting it.
struct FrontDeleter {
    void operator()(IVoVideoAnaly* analy) const { ReleaseVideoAnaly(analy); }
};
using FrontPtr = std::unique_ptr<IVoVideoAnaly, FrontDeleter>;

// Clips 0..2 show seconds 0..2 of one source at 160x120; clip 3 is second 3
// at another size. Made once per test process.
struct Clips {
    // A failed ffmpeg run returns no paths and leaves bytes empty, which Made reports.
    Clips() {
        const std::vector<std::string> paths = kuxtest::MakeFlvClips(
            dir.path().string(), {{0, "160x120"}, {1, "160x120"}, {2, "160x120"}, {3, "176x144"}});
        for (const std::string& path : paths) {
            bytes.push_back(kuxtest::ReadFile(path));
            // The facts of each clip are the reference for packet counts and duration in the join
            // test.
            facts.push_back(e2e::ReadMedia(path));
        }
    }
    // All four clips must exist, and an empty first clip also counts as not made.
    bool Made() const { return bytes.size() == 4 && !bytes[0].empty(); }

    fhtest::TempDir dir;
    std::vector<std::string> bytes;
    std::vector<e2e::MediaFacts> facts;
};

// The function-local static is built on first use only, so ffmpeg runs once however many tests
// need the clips, and its initialisation is thread-safe.
const Clips& TheClips() {
    static const Clips clips;
    return clips;
}

class Progress final : public IVoAnalyCallBack {
public:
    // The lock covers only the record. onCall runs outside it, so a callback that blocks, as the
    // stop test's does, still leaves Calls usable from other threads.
    void OnProgress(int current, int total) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            calls.emplace_back(current, total);
        }
        if (onCall) onCall(current, total);
    }
    // Returns a copy taken under the lock.
    std::vector<std::pair<int, int>> Calls() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return calls;
    }
    std::function<void(int, int)> onCall;

private:
    std::mutex mutex_;
    std::vector<std::pair<int, int>> calls;
};

// One row of the join test; imported is the Convert result the row expects.
struct ImportCase {
    const char* name;
    std::vector<int> clips;  // the segments, in index order
    KuxOptions options;
    // File name inside the test's temporary directory; the extension and non-UTF-8 cases depend on
    // it.
    const char* file;
    bool imported;
};

// gtest prints a case by its name instead of its raw bytes.
void PrintTo(const ImportCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes a captureless lambda, which converts to the function pointer, and returns the default
// options with its changes, so each case states only what differs.
KuxOptions With(void (*set)(KuxOptions&)) {
    KuxOptions options;
    set(options);
    return options;
}

class KuxImportTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(KuxImportTest, JoinsEverySegmentOnceOrRefuses) {
    const ImportCase& c = GetParam();
    const Clips& clips = TheClips();
    ASSERT_TRUE(clips.Made()) << "ffmpeg could not make the clips";
    std::vector<std::string> segments;
    // Segments are copied in c.clips order, which is the index order MakeKux gives them.
    for (int clip : c.clips) segments.push_back(clips.bytes[static_cast<size_t>(clip)]);

    const fhtest::TempDir dir;
    const std::string src = dir.File(c.file);
    const std::string dst = dir.File("temp.analy");
    ASSERT_TRUE(kuxtest::MakeKux(src, segments, c.options));

    Progress progress;
    const FrontPtr front(CreateVideoAnaly());
    front->SetCallBack(&progress);
    const bool imported =
        front->Convert(platform::Utf8ToWide(src).c_str(), platform::Utf8ToWide(dst).c_str());
    ASSERT_EQ(imported, c.imported);
    // A refusal must leave no destination file behind.
    if (!imported) {
        EXPECT_FALSE(std::filesystem::exists(dst));
        return;
    }

    const int n = static_cast<int>(segments.size());
    std::vector<std::pair<int, int>> expectedProgress;
    // One call per segment switch: (1,3) and (2,3) for three segments, none for one segment.
    for (int i = 1; i < n; ++i) expectedProgress.emplace_back(i, n);
    EXPECT_EQ(progress.Calls(), expectedProgress);

    const e2e::MediaFacts out = e2e::ReadMedia(dst, true);
    ASSERT_TRUE(out.opened);
    EXPECT_EQ(out.format.find("mp4") != std::string::npos, true) << out.format;
    // One stream of each kind shows the segments were joined end to end, not laid side by side.
    ASSERT_EQ(out.Count(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_EQ(out.Count(AVMEDIA_TYPE_AUDIO), 1);
    const e2e::StreamFacts& video = out.First(AVMEDIA_TYPE_VIDEO);
    const e2e::StreamFacts& audio = out.First(AVMEDIA_TYPE_AUDIO);

    size_t audioPackets = 0;
    double seconds = 0;
    // The expected audio packet count and duration are sums over the segments used.
    for (int clip : c.clips) {
        const e2e::MediaFacts& in = clips.facts[static_cast<size_t>(clip)];
        audioPackets += in.First(AVMEDIA_TYPE_AUDIO).packets.size();
        seconds += in.duration;
    }
    // Every picture of every segment exactly once, in order.
    EXPECT_EQ(video.packets.size(), static_cast<size_t>(25 * n));
    // Each clip has 25 frames (one second at 25 fps), so n segments give 25n packets and 25n
    // decoded frames, with none shown twice.
    EXPECT_EQ(video.decodedFrames, 25 * n);
    EXPECT_EQ(video.repeatedPictures, 0);
    EXPECT_EQ(audio.packets.size(), audioPackets);
    EXPECT_TRUE(video.TimestampsStrictlyIncrease());
    EXPECT_TRUE(audio.TimestampsStrictlyIncrease());
    // The joined duration may differ from the sum of the clip durations by up to 0.2 s.
    EXPECT_NEAR(out.duration, seconds, 0.2);
    // Every accepted case uses only clips 0 to 2, which are 160x120.
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(video.height, 120);
}

// The name generator returns each case's name, so names must be unique and valid test identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, KuxImportTest,
    ::testing::Values(
        ImportCase{
            "OneFlvSegment", {0}, With([](KuxOptions& o) { o.singleFlv = true; }), "one.kux", true},
        ImportCase{"ThreeShuffledEntries",
                   {0, 1, 2},
                   With([](KuxOptions& o) { o.shuffle = true; }),
                   "three.kux",
                   true},
        ImportCase{"ZeroBlocksBeforeSegments",
                   {0, 1, 2},
                   With([](KuxOptions& o) {
                       // Three zero blocks before the second segment and one before the third.
                       o.zeroBlocks = {0, 3, 1};
                   }),
                   "zero.kux",
                   true},
        ImportCase{"JunkEntryBetweenSegments",
                   {0, 1},
                   With([](KuxOptions& o) { o.junkEntry = true; }),
                   "junk.kux",
                   true},
        ImportCase{"UpperCaseExtension", {0, 1}, {}, "UPPER.KUX", true},
        // A name that is not UTF-8 reaches the file through the wide path.
        ImportCase{"NameThatIsNotUtf8", {0, 1}, {}, "caf\xE9.kux", true},
        ImportCase{"MissingIndex",
                   {0, 1, 2},
                   With([](KuxOptions& o) { o.dropIndex = 2; }),
                   "missing.kux",
                   false},
        ImportCase{"RepeatedIndex",
                   {0, 1, 2},
                   With([](KuxOptions& o) { o.duplicateIndex = 0; }),
                   "repeated.kux",
                   false},
        ImportCase{"KEntry", {0, 1}, With([](KuxOptions& o) { o.kEntry = true; }), "k.kux", false},
        ImportCase{"ShorterThanTheDataStart",
                   {0},
                   With([](KuxOptions& o) {
                       o.singleFlv = true;
                       // One byte short of kDataOffset, so none of the segment data survives.
                       o.forceSize = kuxtest::kDataOffset - 1;
                   }),
                   "short.kux",
                   false},
        ImportCase{"LastSegmentCutShort",
                   {0, 1},
                   With([](KuxOptions& o) { o.cutLast = 1000; }),
                   "cut.kux",
                   false},
        ImportCase{"LastSegmentBeyondTheEnd",
                   {0, 1},
                   With([](KuxOptions& o) { o.lastBeyondEof = true; }),
                   "beyond.kux",
                   false},
        ImportCase{"SegmentOfAnotherPictureSize", {0, 3}, {}, "mixed.kux", false}),
    [](const ::testing::TestParamInfo<ImportCase>& param) {
        return std::string(param.param.name);
    });

class KuxStop : public ::testing::Test {
protected:
    // Writes a three-segment file from clips 0 to 2 with default options.
    void SetUp() override {
        const Clips& clips = TheClips();
        ASSERT_TRUE(clips.Made());
        ASSERT_TRUE(kuxtest::MakeKux(src, {clips.bytes[0], clips.bytes[1], clips.bytes[2]}));
    }

    bool Convert(IVoVideoAnaly& front) {
        return front.Convert(platform::Utf8ToWide(src).c_str(), platform::Utf8ToWide(dst).c_str());
    }

    fhtest::TempDir dir;
    // Initialised after dir, in declaration order, so dir.File can already be called here.
    std::string src = dir.File("video.kux");
    std::string dst = dir.File("temp.analy");
};

TEST_F(KuxStop, StopFromAnotherThreadEndsTheImportWithoutOutput) {
    const FrontPtr front(CreateVideoAnaly());
    Progress progress;
    using Clock = std::chrono::steady_clock;
    Clock::time_point stopped;
    std::thread stopper;
    // At the first segment switch another thread stops the import; the
    // converting thread waits until Stop has returned.
    progress.onCall = [&](int current, int) {
        // Acts only at the first switch, (1,3); Stop runs on another thread while this thread
        // stays inside the callback.
        if (current != 1) return;
        std::promise<void> done;
        std::future<void> waited = done.get_future();
        stopper = std::thread([&front, &stopped, &done] {
            front->Stop();
            // stopped is written on the stopper thread and read only after the join below.
            stopped = Clock::now();
            done.set_value();
        });
        // Blocking here until Stop has returned makes the stop land during the import, before the
        // next segment starts.
        waited.wait();
    };
    front->SetCallBack(&progress);
    const bool imported = Convert(*front);
    const Clock::time_point returned = Clock::now();
    // joinable is false if the callback never reached current 1, leaving nothing to join.
    if (stopper.joinable()) stopper.join();

    EXPECT_FALSE(imported);
    // Convert must return within one second of Stop returning.
    EXPECT_LT(returned - stopped, std::chrono::seconds(1));
    EXPECT_FALSE(std::filesystem::exists(dst));
    // Only the first switch was reported, so the import never reached the third segment.
    EXPECT_EQ(progress.Calls(), (std::vector<std::pair<int, int>>{{1, 3}}));
}

TEST_F(KuxStop, StopBeforeConvertIsSticky) {
    const FrontPtr front(CreateVideoAnaly());
    Progress progress;
    front->SetCallBack(&progress);
    // A front stopped before it converts anything fails both later Convert calls and makes no
    // progress calls.
    front->Stop();
    EXPECT_FALSE(Convert(*front));
    EXPECT_FALSE(Convert(*front));
    EXPECT_FALSE(std::filesystem::exists(dst));
    EXPECT_TRUE(progress.Calls().empty());

    // The same file imports on a fresh front.
    const FrontPtr fresh(CreateVideoAnaly());
    // The fresh front succeeds, so the refusals above came from the stopped front, not from the
    // file.
    EXPECT_TRUE(Convert(*fresh));
}

}  // namespace
