/*
 * Tests a list row. ItemFileList::Create takes the source's name and size for the row's first
 * texts. FileAnalyQueue then runs the analysis, which asks the injected AnalyServices for media
 * facts and turns them into a result, facts and display texts. FakeMedia supplies those facts from
 * a fixed MCMediaInfo. A token held by its services shows when a row lets them go. The file also
 * pins the state-bit values and which combinations a start may take.
 */
#include "app/rows/item_file_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/rows/file_analy_queue.h"
#include "row_test_env.h"

namespace {

using rowtest::W;

// In these cases a start may take ready, or any mix holding done, failed or cancelled. It may not
// take running (2, or 18 with a stop requested), stopping (64, or 80 with a stop requested), or
// zero.
TEST(ItemFileListStateBits, ValuesAndStartableStates) {
    EXPECT_EQ(ItemFileList::ROW_READY, 1);
    EXPECT_EQ(ItemFileList::ROW_RUNNING, 2);
    EXPECT_EQ(ItemFileList::ROW_DONE, 4);
    EXPECT_EQ(ItemFileList::ROW_FAILED, 8);
    EXPECT_EQ(ItemFileList::ROW_STOP_REQUESTED, 16);
    EXPECT_EQ(ItemFileList::ROW_CANCELLED, 32);
    EXPECT_EQ(ItemFileList::ROW_STOPPING, 64);
    EXPECT_EQ(ItemFileList::ITEM_USABLE, 1);
    EXPECT_EQ(ItemFileList::ITEM_UNUSABLE, 0);
    EXPECT_EQ(ItemFileList::ITEM_CONVERT_FAILED, -1);
    EXPECT_EQ(ItemAnalyzer::ANALY_OK, 0);
    EXPECT_EQ(ItemAnalyzer::ANALY_ERR_OPEN, -22);
    EXPECT_EQ(ItemAnalyzer::ANALY_ERR_CONVERT, 666);

    // Every value that occurs, and whether a start may take it.
    const struct {
        int32_t state;
        bool startable;
    } cases[] = {{1, true},  {2, false}, {18, false}, {80, false}, {4, true},
                 {12, true}, {8, true},  {32, true},  {40, true},  {20, true},
                 {28, true}, {48, true}, {56, true},  {0, false},  {64, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ItemFileList::IsStartable(c.state), c.startable) << "state " << c.state;
    }
}

// Media facts handed out instead of the engine's reader.
struct FakeMedia {
    std::unique_ptr<MCMediaInfo> info;  // null: the file cannot be read
    // Each services copy holds this token, so a weak pointer to it expires only once every holder,
    // the row included, has let go.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // Every openMedia call hands out a fresh copy of info, or null when info is unset, and no
    // converter is supplied.
    AnalyServices Services() {
        AnalyServices services;
        services.createConverter = [] { return AnalyServices::ConverterPtr(nullptr, nullptr); };
        // Copying info here makes the services independent of any later change to media.info.
        std::shared_ptr<MCMediaInfo> shared(info ? new MCMediaInfo(*info) : nullptr);
        auto token = alive;
        services.openMedia = [shared, token](const std::string&) {
            return shared ? std::make_unique<MCMediaInfo>(*shared) : nullptr;
        };
        return services;
    }
};

class ItemFileListTest : public rowtest::PrivateHomeTest {
protected:
    std::mutex listMutex_;
    FileAnalyQueue queue_;
};

// The title drops only the last extension, so clip.final.mp4 keeps clip.final, and 1536 bytes show
// as 1.50KB. Until analysis runs, each media column holds the placeholder and the row is unusable
// and pending. Creating the row also makes the cache folder.
TEST_F(ItemFileListTest, NewRowShowsSourceFactsAndPlaceholders) {
    const std::string path = MakeSource("clip.final.mp4", 1536);
    ItemFileList::Ptr row = ItemFileList::Create(W(path), &listMutex_, true);

    EXPECT_EQ(row->Text(ItemFileList::Title), L"clip.final");
    EXPECT_EQ(row->Text(ItemFileList::SourcePath), W(path));
    EXPECT_EQ(row->Text(ItemFileList::ProbedPath), W(path));
    EXPECT_EQ(row->Text(ItemFileList::SizeText), L"1.50KB");
    EXPECT_EQ(row->Text(ItemFileList::OutputPath), L"");
    for (auto index :
         {ItemFileList::DurationText, ItemFileList::ResolutionText, ItemFileList::FrameCountText,
          ItemFileList::ChannelsText, ItemFileList::AudioBitRateText}) {
        EXPECT_EQ(row->Text(index), L"unkown") << index;
    }
    EXPECT_EQ(row->State(), ItemFileList::ROW_READY);
    EXPECT_EQ(row->Progress(), 0);
    EXPECT_EQ(row->AnalyResult(), ItemFileList::ITEM_UNUSABLE);
    EXPECT_TRUE(row->IsAnalyPending());
    // The true passed to Create sets both flags here, while the false used below clears both.
    EXPECT_TRUE(row->IsKeepFormat());
    EXPECT_TRUE(row->IsNextToSource());
    EXPECT_TRUE(std::filesystem::is_directory(CacheDir()));
}

// A source that does not exist still yields a row, with size zero. Its reader gives null, so
// analysis leaves the row unusable with its texts unchanged.
TEST_F(ItemFileListTest, MissingSourceStillGivesARow) {
    FakeMedia media;
    ItemFileList::Ptr row =
        ItemFileList::Create(W(temp_.File("gone.webm")), &listMutex_, false, media.Services());
    EXPECT_EQ(row->Text(ItemFileList::SizeText), L"0.00B");
    EXPECT_FALSE(row->IsKeepFormat());
    EXPECT_FALSE(row->IsNextToSource());

    queue_.AnalyzeNow(row.get());
    EXPECT_FALSE(row->IsAnalyPending());
    EXPECT_EQ(row->AnalyResult(), ItemFileList::ITEM_UNUSABLE);
    EXPECT_EQ(row->Text(ItemFileList::ResolutionText), L"unkown");
}

// Builds a 320x240 video of 48 frames at 24 fps with the given duration and rates; audio, when
// present, is stereo.
MCMediaInfo Video(double seconds, int64_t videoKbps, bool hasAudio, double audioKbps) {
    MCMediaInfo info;
    info.formatName = L"matroska,webm";
    info.duration = seconds;
    info.hasVideo = true;
    info.video.width = 320;
    info.video.height = 240;
    info.video.frameCount = 48;
    info.video.frameRate = MCRational{24, 1};
    info.video.bitRate = videoKbps;
    info.hasAudio = hasAudio;
    if (hasAudio) {
        info.audio.channels = 2;
        info.audio.bitRate = audioKbps;
    }
    return info;
}

struct FactsCase {
    const char* name;
    MCMediaInfo info;
    size_t sourceBytes;
    int32_t result;
    int64_t videoKbps;
    int64_t audioKbps;
    int64_t durationUs;
    const wchar_t* durationText;
};

// A 1.2 s GIF with no audio and no stream rate, so its rate can come only from the file size.
MCMediaInfo Gif() {
    MCMediaInfo info = Video(1.2, 0, false, 0);
    info.formatName = L"gif";
    return info;
}

MCMediaInfo AudioOnly() {
    MCMediaInfo info;
    info.formatName = L"mov,mp4,m4a,3gp,3g2,mj2";
    info.duration = 3.0;
    info.hasAudio = true;
    info.audio.channels = 1;
    info.audio.bitRate = 96.4;
    return info;
}

// With no positive stream rate, the video rate is size × 8 / duration minus the audio rate. For
// example, 32000 B over 2 s is 128 kbit/s, and minus 128 that leaves 0, which makes the row
// unusable, as does anything below 0. A missing audio rate reads as 128, but it is subtracted only
// when audio exists, so 16000 B over 2 s gives 64. The GIF's 1000 B over 1.2 s is 6.67, which
// shows as 6. A GIF stays usable even at 0, while audio alone is unusable.
TEST_F(ItemFileListTest, AnalysisResultTable) {
    const FactsCase cases[] = {
        {"stream rate", Video(2.5, 500, true, 192.7), 1000, 1, 500, 192, 2500000, L"00:00:02"},
        // 250000 B over 2 s is 1000 kbit/s, minus 64 kbit/s of audio.
        {"fallback", Video(2.0, 0, true, 64), 250000, 1, 936, 64, 2000000, L"00:00:02"},
        {"fallback exactly zero", Video(2.0, 0, true, 128), 32000, 0, 0, 128, 2000000, L"00:00:02"},
        {"fallback below zero", Video(2.0, 0, true, 128), 16000, 0, 0, 128, 2000000, L"00:00:02"},
        {"negative stream rate", Video(2.0, -5, true, 128), 16000, 0, 0, 128, 2000000, L"00:00:02"},
        // Without an audio stream nothing is taken off the file's rate.
        {"fallback without audio", Video(2.0, 0, false, 0), 16000, 1, 64, 128, 2000000,
         L"00:00:02"},
        {"unknown duration", Video(-1.0, 0, true, 128), 250000, 0, 0, 128, -1000000, L"未知"},
        {"duration reported as zero", Video(0.0, 0, true, 128), 250000, 0, 0, 128, -1000000,
         L"未知"},
        {"unknown duration with stream rate", Video(-1.0, 700, true, 128), 250000, 1, 700, 128,
         -1000000, L"未知"},
        {"unknown audio rate", Video(3725.5, 900, true, 0), 1000, 1, 900, 128, 3725500000,
         L"01:02:05"},
        {"gif without rate", Gif(), 1000, 1, 6, 128, 1200000, L"00:00:01"},
        {"gif without any rate", Gif(), 0, 1, 0, 128, 1200000, L"00:00:01"},
        {"audio only", AudioOnly(), 1000, 0, 0, 96, 3000000, L"00:00:03"},
    };
    // Each case gets fresh services and a source file of the given size. The path the reader
    // reports becomes the row's ProbedPath.
    for (const FactsCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMedia media;
        media.info = std::make_unique<MCMediaInfo>(c.info);
        media.info->path = W(temp_.File("src/probed.mkv"));
        const std::string path = MakeSource("case.mkv", c.sourceBytes);
        ItemFileList::Ptr row = ItemFileList::Create(W(path), &listMutex_, false, media.Services());
        queue_.AnalyzeNow(row.get());

        // An unknown or zero duration is stored as -1000000 µs, and the row is then usable only
        // when the stream carries its own rate.
        EXPECT_EQ(row->AnalyResult(), c.result);
        const ItemFileList::Facts facts = row->GetFacts();
        EXPECT_EQ(facts.videoBitRate, c.videoKbps);
        EXPECT_EQ(facts.audioBitRate, c.audioKbps);
        EXPECT_EQ(facts.durationUs, c.durationUs);
        // HasKnownDuration agrees with a duration that is not negative.
        EXPECT_EQ(row->HasKnownDuration(), c.durationUs >= 0);
        EXPECT_EQ(row->Text(ItemFileList::DurationText), c.durationText);
        EXPECT_EQ(row->Text(ItemFileList::AudioBitRateText),
                  std::to_wstring(c.audioKbps) + L"kbps");
        EXPECT_EQ(row->Text(ItemFileList::ProbedPath), media.info->path);
    }
}

// Width and height are joined by the multiplication sign U+00D7. The frame rate stays the exact
// 30000/1001 fraction, and 192.9 kbit/s of audio truncates to 192.
TEST_F(ItemFileListTest, AnalysisFillsTextsAndFacts) {
    FakeMedia media;
    MCMediaInfo info = Video(2.0, 300, true, 192.9);
    info.hasSubtitle = true;
    info.video.width = 160;
    info.video.height = 120;
    info.video.frameCount = 60;
    info.video.frameRate = MCRational{30000, 1001};
    media.info = std::make_unique<MCMediaInfo>(info);
    ItemFileList::Ptr row =
        ItemFileList::Create(W(MakeSource("a.mp4", 10)), &listMutex_, false, media.Services());
    queue_.AnalyzeNow(row.get());

    EXPECT_EQ(row->Text(ItemFileList::ResolutionText), L"160\u00D7120");
    EXPECT_EQ(row->Text(ItemFileList::FrameCountText), L"60");
    EXPECT_EQ(row->Text(ItemFileList::ChannelsText), L"2");
    EXPECT_EQ(row->Text(ItemFileList::AudioBitRateText), L"192kbps");
    const ItemFileList::Facts facts = row->GetFacts();
    EXPECT_EQ(facts.width, 160);
    EXPECT_EQ(facts.height, 120);
    EXPECT_EQ(facts.frameCount, 60u);
    EXPECT_EQ(facts.frameRate.num, 30000);
    EXPECT_EQ(facts.frameRate.den, 1001);
    EXPECT_TRUE(facts.hasVideo);
    EXPECT_TRUE(facts.hasAudio);
    EXPECT_TRUE(facts.hasSubtitle);
}

// The reader may name the file it opened differently from the source; the row
// still never deletes either of them.
TEST_F(ItemFileListTest, RowDeletesNoFileItDidNotMake) {
    const std::string source = MakeSource("source.mp4", 100);
    const std::string other = MakeSource("other.mp4", 100);
    FakeMedia media;
    media.info = std::make_unique<MCMediaInfo>(Video(2.0, 300, true, 128));
    media.info->path = W(other);
    ItemFileList::Ptr row = ItemFileList::Create(W(source), &listMutex_, false, media.Services());
    queue_.AnalyzeNow(row.get());
    ASSERT_EQ(row->Text(ItemFileList::ProbedPath), W(other));

    std::weak_ptr<int> alive = media.alive;
    // The test drops its own token first, so only the row's copy can keep alive from expiring.
    media.alive.reset();
    row.reset();
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(std::filesystem::exists(source));
    EXPECT_TRUE(std::filesystem::exists(other));
}

// A row given up before any analysis began (a duplicate) is deleted at once.
TEST_F(ItemFileListTest, ReleaseWithoutAnalysisDeletesTheRow) {
    FakeMedia media;
    ItemFileList::Ptr row =
        ItemFileList::Create(W(MakeSource("dup.mp4", 10)), &listMutex_, false, media.Services());
    row->SetAnalyResult(ItemFileList::ITEM_UNUSABLE);
    std::weak_ptr<int> alive = media.alive;
    media.alive.reset();
    ASSERT_FALSE(alive.expired());
    row.reset();
    EXPECT_TRUE(alive.expired());
}

TEST_F(ItemFileListTest, TextsAndErrorAreWritableFromJobs) {
    FakeMedia media;
    ItemFileList::Ptr row =
        ItemFileList::Create(W(MakeSource("a.mp4", 10)), &listMutex_, false, media.Services());
    row->SetText(ItemFileList::OutputPath, L"/out/a(1).mp4");
    row->SetErrorText(L"错误信息：主动暂停");
    row->SetState(ItemFileList::ROW_RUNNING | ItemFileList::ROW_STOP_REQUESTED);
    row->SetProgress(42);
    EXPECT_EQ(row->Text(ItemFileList::OutputPath), L"/out/a(1).mp4");
    EXPECT_EQ(row->ErrorText(), L"错误信息：主动暂停");
    // 18 is ROW_RUNNING (2) combined with ROW_STOP_REQUESTED (16), stored as given.
    EXPECT_EQ(row->State(), 18);
    EXPECT_EQ(row->Progress(), 42);
}

}  // namespace
