/*
 * Checks what analysing a plain file row with the real media engine puts into the row's result,
 * text columns and facts. Each test places a medium in the test's private folder, either copied
 * with CopyMedium or made by running ffmpeg. It then creates a row on the shared list mutex and
 * runs FileAnalyQueue::AnalyzeNow on it. The row's state is read back as soon as that call
 * returns. The cases cover good and broken files, stream bit rates, display rotation, GIF frame
 * counts and a file that does not exist.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/rows/file_analy_queue.h"
#include "app/rows/item_file_list.h"
#include "row_test_env.h"

namespace {

using rowtest::W;

// Every row in a test is created on this one mutex, and the same queue analyses all of them; gtest
// builds a fresh fixture for each test.
class ItemFileListMediaTest : public rowtest::PrivateHomeTest {
protected:
    std::mutex listMutex_;
    FileAnalyQueue queue_;
};

// Expected text of any column whose value the analysis could not obtain.
constexpr const wchar_t* kUnknown = L"unkown";

// Each medium is copied into the test's folder first, analysed with the real
// engine, then released; the copy must survive its row.
TEST_F(ItemFileListMediaTest, AnalysisTable) {
    // One case per medium: the medium under the media folder, the name of its copy, the expected
    // AnalyResult, three expected texts and whether the row keeps its format.
    const struct {
        const char* medium;
        const char* name;  // name of the copy
        int32_t result;
        const wchar_t* resolution;
        const wchar_t* duration;
        const wchar_t* channels;
        bool keepFormat;
    } cases[] = {
        {"row_160x120_30fps.mp4", "v30.mp4", 1, L"160\u00D7120", L"00:00:02", L"2", true},
        {"row_160x120_30fps.mp4", "视频 ✓.mp4", 1, L"160\u00D7120", L"00:00:02", L"2", true},
        {"row_15fps_noaudio.mkv", "v15.mkv", 1, L"160\u00D7120", L"00:00:02", L"0", true},
        {"animated.gif", "anim.gif", 1, L"160\u00D7120", L"00:00:02", L"0", false},
        // Read fine, but there is no picture to compress.
        {"row_audio_only.m4a", "a.m4a", 0, L"0\u00D70", L"00:00:01", L"2", false},
        {"row_random_bytes.mp4", "bad.mp4", 0, kUnknown, kUnknown, kUnknown, true},
        {"not_media.mp4", "text.mp4", 0, kUnknown, kUnknown, kUnknown, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // CopyMedium returns the path of the copy, which is the path the row is built from.
        const std::string path = CopyMedium(c.medium, c.name);
        ItemFileList::Ptr row = ItemFileList::Create(W(path), &listMutex_, false);
        queue_.AnalyzeNow(row.get());

        EXPECT_EQ(row->AnalyResult(), c.result);
        // For a plain file the row probes the file itself, so the probed path equals the row's own
        // path.
        EXPECT_EQ(row->Text(ItemFileList::ProbedPath), W(path));
        EXPECT_EQ(row->Text(ItemFileList::ResolutionText), c.resolution);
        EXPECT_EQ(row->Text(ItemFileList::DurationText), c.duration);
        EXPECT_EQ(row->Text(ItemFileList::ChannelsText), c.channels);
        EXPECT_EQ(row->IsKeepFormat(), c.keepFormat);
        const ItemFileList::Facts facts = row->GetFacts();
        // The facts checks run only for the cases whose result equals ITEM_USABLE.
        if (c.result == ItemFileList::ITEM_USABLE) {
            EXPECT_TRUE(facts.hasVideo);
            // durationUs is in microseconds, so 1900000 to 2200000 is a window of 1.9 s to 2.2 s
            // around the 2 s media.
            EXPECT_GT(facts.durationUs, 1900000);
            EXPECT_LT(facts.durationUs, 2200000);
            EXPECT_NE(row->Text(ItemFileList::FrameCountText), kUnknown);
        }
        // This compares pointers, so it holds only for the cases written with kUnknown itself, not
        // for an equal literal.
        if (c.resolution == kUnknown) {
            EXPECT_EQ(row->Text(ItemFileList::AudioBitRateText), kUnknown);
            EXPECT_EQ(row->Text(ItemFileList::FrameCountText), kUnknown);
        }
        // Dropping the row must leave a plain source in place, unlike a cache row's work copy.
        row.reset();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    // No case goes through the cache folder, so nothing may be left in it.
    EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(ItemFileListMediaTest, RatesOfRealFiles) {
    // H.264 + AAC at 192 kbit/s: both rates come from the streams.
    ItemFileList::Ptr row =
        ItemFileList::Create(W(CopyMedium("row_160x120_30fps.mp4", "v30.mp4")), &listMutex_, false);
    queue_.AnalyzeNow(row.get());
    ItemFileList::Facts facts = row->GetFacts();
    EXPECT_GT(facts.videoBitRate, 0);
    // The clip's audio is encoded at 192 kbit/s. The measured stream rate only has to fall within
    // 150 to 200.
    EXPECT_GE(facts.audioBitRate, 150);
    EXPECT_LE(facts.audioBitRate, 200);
    EXPECT_EQ(row->Text(ItemFileList::AudioBitRateText),
              std::to_wstring(facts.audioBitRate) + L"kbps");
    // The frame rate is kept as an exact rational, 30/1, not as a rounded double.
    EXPECT_EQ(facts.frameRate, (MCRational{30, 1}));

    // No stream rate in Matroska and no audio: the rate still comes out
    // positive, and the audio rate is taken as 128.
    row =
        ItemFileList::Create(W(CopyMedium("row_15fps_noaudio.mkv", "v15.mkv")), &listMutex_, false);
    queue_.AnalyzeNow(row.get());
    facts = row->GetFacts();
    EXPECT_EQ(row->AnalyResult(), ItemFileList::ITEM_USABLE);
    EXPECT_GT(facts.videoBitRate, 0);
    EXPECT_FALSE(facts.hasAudio);
    EXPECT_EQ(facts.audioBitRate, 128);
    EXPECT_EQ(row->Text(ItemFileList::AudioBitRateText), L"128kbps");
}

// Media made for one test, in its own folder.
std::string MakeWithFfmpeg(const std::string& arguments) {
    // Builds a shell command. -nostdin keeps ffmpeg off the terminal, -v error prints only errors,
    // and -y overwrites an existing output.
    return "ffmpeg -nostdin -v error -y " + arguments;
}

// A phone records portrait video as a landscape picture plus a display
// rotation; the row shows the picture the way it is played.
TEST_F(ItemFileListMediaTest, ResolutionIsTheDisplayedOne) {
    const std::string plain = temp_.File("src/plain.mp4");
    // std::system returns 0 only when ffmpeg succeeded. Paths are wrapped in single quotes so the
    // shell passes each one as a single argument.
    ASSERT_EQ(std::system(MakeWithFfmpeg("-f lavfi -i testsrc2=size=192x108:rate=30:duration=1 "
                                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" +
                                         plain + "'")
                              .c_str()),
              0);
    // A rotation of 90 or 270 swaps the displayed width and height; 0 and 180 keep them.
    const struct {
        int rotate;
        const wchar_t* resolution;
        int32_t width;
        int32_t height;
    } cases[] = {
        {0, L"192\u00D7108", 192, 108},
        {90, L"108\u00D7192", 108, 192},
        {180, L"192\u00D7108", 192, 108},
        {270, L"108\u00D7192", 108, 192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate);
        const std::string path = temp_.File("src/turned_" + std::to_string(c.rotate) + ".mp4");
        // -c copy remuxes without re-encoding, so each file differs from plain only in the rotate
        // tag on its first video stream.
        ASSERT_EQ(std::system(MakeWithFfmpeg("-i '" + plain + "' -c copy -metadata:s:v:0 rotate=" +
                                             std::to_string(c.rotate) + " '" + path + "'")
                                  .c_str()),
                  0);
        ItemFileList::Ptr row = ItemFileList::Create(W(path), &listMutex_, false);
        queue_.AnalyzeNow(row.get());
        ASSERT_EQ(row->AnalyResult(), ItemFileList::ITEM_USABLE);
        EXPECT_EQ(row->Text(ItemFileList::ResolutionText), c.resolution);
        const ItemFileList::Facts facts = row->GetFacts();
        // The facts carry the displayed size too, not the coded 192×108.
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
    }
}

// 60 pictures at 15 fps last 3.99 s in GIF delays: duration x rate would say
// 59. A GIF's count is the pictures in the file.
TEST_F(ItemFileListMediaTest, GifFrameCountIsThePicturesInTheFile) {
    const std::string path = temp_.File("src/sixty.gif");
    // -frames:v 60 stops the endless testsrc2 source after exactly 60 pictures.
    ASSERT_EQ(std::system(MakeWithFfmpeg("-f lavfi -i testsrc2=size=64x48:rate=15 -frames:v 60 '" +
                                         path + "'")
                              .c_str()),
              0);
    ItemFileList::Ptr row = ItemFileList::Create(W(path), &listMutex_, false);
    queue_.AnalyzeNow(row.get());
    ASSERT_EQ(row->AnalyResult(), ItemFileList::ITEM_USABLE);
    // 3.99 s × 15 fps is 59.85, which gives 59 when taken as a whole number. The expected 60 shows
    // the count is not derived that way.
    EXPECT_EQ(row->Text(ItemFileList::FrameCountText), L"60");
    EXPECT_EQ(row->GetFacts().frameCount, 60u);
    EXPECT_EQ(row->Text(ItemFileList::ResolutionText), L"64\u00D748");
}

TEST_F(ItemFileListMediaTest, MissingFileIsUnusable) {
    // Nothing is ever written at this path, so the analysis meets a missing file.
    const std::string path = temp_.File("src/gone.mp4");
    ItemFileList::Ptr row = ItemFileList::Create(W(path), &listMutex_, false);
    queue_.AnalyzeNow(row.get());
    EXPECT_EQ(row->AnalyResult(), ItemFileList::ITEM_UNUSABLE);
    // A missing file shows a size of zero rather than kUnknown.
    EXPECT_EQ(row->Text(ItemFileList::SizeText), L"0.00B");
    EXPECT_EQ(row->Text(ItemFileList::ResolutionText), kUnknown);
    EXPECT_EQ(row->Text(ItemFileList::DurationText), kUnknown);
    // The title is still derived from the path, the file name without its extension.
    EXPECT_EQ(row->Text(ItemFileList::Title), L"gone");
}

}  // namespace
