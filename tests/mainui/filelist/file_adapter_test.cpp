// The file list without a window: the row view by state and session, the
// list's notifications, moves and settings of rows, start and stop handed to
// the owner, removing rows.

#include "mainui/filelist/file_adapter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mainui/analysis/analy_file_worker.h"
#include "mainui/filelist/row_view.h"
#include "mainui/uidefs/program_translation.h"
#include "platform/utf.h"
#include "tests/app/jobs/job_test_support.h"
#include "tests/mainui/filelist/filelist_states.h"

// Declares the embedded resource set that EveryRowLabelNamesItsNumberInEnglish hands to
// ProgramTranslation to load the English labels.
KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace {

using filelisttest::ListSetup;
using filelisttest::SourceFacts;
namespace fs = std::filesystem;

// Short names for the row state bits; the case tables combine them with | to check which bit the
// view follows when several are set.
constexpr int32_t kReady = ItemFileList::ROW_READY;
constexpr int32_t kRunning = ItemFileList::ROW_RUNNING;
constexpr int32_t kDone = ItemFileList::ROW_DONE;
constexpr int32_t kFailed = ItemFileList::ROW_FAILED;
constexpr int32_t kStopRequested = ItemFileList::ROW_STOP_REQUESTED;
constexpr int32_t kCancelled = ItemFileList::ROW_CANCELLED;
constexpr int32_t kStopping = ItemFileList::ROW_STOPPING;

// Counts what the adapter tells its list.
class CountingObserver : public kit::TObjRefImpl<kit::ILvDataSetObserver> {
public:
    // Counts whole-list changes; one add, one removal or one clearing is expected to raise it by
    // exactly one.
    void OnChanged() override { ++changed; }
    // Counted apart from changes; StopAll is expected to raise it exactly once.
    void OnInvalidated() override { ++invalidated; }
    // Keeps every redrawn position in call order, repeats included, so tests can compare the exact
    // sequence, such as {1, 0}.
    void OnItemChanged(int position) override { items.push_back(position); }

    int changed = 0;
    int invalidated = 0;
    std::vector<int> items;
};

class FileAdapterTest : public ::testing::Test {
protected:
    // Points the data home at a temporary place once for the whole suite, before any fixture is
    // built.
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    // ListSetup names dir/out as the owner's output folder; it is created here so that each test
    // starts with the folder present.
    FileAdapterTest() { fs::create_directories(setup.dir.File("out")); }

    // Reads the Title column of every row in list order; titles are names without the .mp4
    // extension, so order, duplicate and removal checks compare plain names.
    std::vector<std::wstring> Titles() {
        std::vector<std::wstring> titles;
        for (int i = 0; i < setup.Adapter().GetItemCount(); ++i) {
            titles.push_back(setup.Adapter().Row(i)->Text(ItemFileList::Title));
        }
        return titles;
    }

    // Adds one source per name with the SourceFacts defaults, which these tests treat as 10 s of
    // 1920×1080 video at 2000 kbit/s with 128 kbit/s audio.
    void AddVideos(const std::vector<std::string>& names) {
        std::vector<SourceFacts> sources;
        for (const std::string& name : names) sources.push_back(SourceFacts{name + ".mp4"});
        setup.AddRows(sources);
    }

    ListSetup setup;
};

// --- the row view ---

TEST_F(FileAdapterTest, RowViewFollowsTheFirstMatchingStateBit) {
    // One row serves every case: its progress of 40 and its error text stay set, and only the
    // state changes between cases.
    AddVideos({"clip"});
    ItemFileList& row = *setup.Adapter().Row(0);
    row.SetProgress(40);
    row.SetErrorText(L"错误信息：磁盘空间不足");
    const struct {
        int32_t state;
        bool progressShown;
        const wchar_t* posSkin;
        const wchar_t* text;
        const wchar_t* cls;
        const wchar_t* statusSkin;  // "" leaves the button alone
        const wchar_t* statusTip;
        bool statusEnabled;
        bool openEnabled;
        bool errorShown;
    } cases[] = {
        {kCancelled, false, L"skin_progress_pos", L"40%", L"ft-wryh-12--ct-8A8F8D",
         L"skin_btn_start", L"开始", true, false, false},
        {kCancelled | kFailed, false, L"skin_progress_pos", L"40%", L"ft-wryh-12--ct-8A8F8D",
         L"skin_btn_start", L"开始", true, false, false},
        // A stop asked of a started job shows at once, whichever way it came.
        {kStopping | kStopRequested, true, L"skin_progress_pos", L"正在停止…",
         L"ft-wryh-12--ct-8A8F8D", L"skin_btn_end", L"停止", false, false, false},
        {kDone | kFailed, true, L"progress_fail", L"失败", L"ft-wryh-12--ct-FE5656",
         L"skin_btn_recover", L"重试", true, false, true},
        {kFailed, true, L"progress_fail", L"失败", L"ft-wryh-12--ct-FE5656", L"skin_btn_recover",
         L"重试", true, false, true},
        {kDone, true, L"skin_progress_pos", L"成功", L"ft-wryh-12--ct-009BFF", L"skin_btn_recover",
         L"重试", true, true, false},
        {kReady, false, L"skin_progress_pos", L"40%", L"ft-wryh-12--ct-8A8F8D", L"skin_btn_start",
         L"开始", true, false, false},
        {kRunning, true, L"skin_progress_pos", L"40%", L"ft-wryh-12--ct-8A8F8D", L"skin_btn_end",
         L"停止", true, false, false},
        {kRunning | kStopRequested, true, L"skin_progress_pos", L"正在停止…",
         L"ft-wryh-12--ct-8A8F8D", L"skin_btn_end", L"停止", false, false, false},
        {0, false, L"skin_progress_pos", L"40%", L"ft-wryh-12--ct-8A8F8D", L"", L"", true, false,
         false},
    };
    // Where several bits are set, the table shows which one wins: cancelled over failed, failed
    // over done, and a stop request over running; state 0 matches none and leaves the status
    // button unset.
    for (const auto& c : cases) {
        // SCOPED_TRACE prints the case's state number with any failure inside this iteration.
        SCOPED_TRACE(c.state);
        row.SetState(c.state);
        const RowView view = MakeRowView(row, setup.Adapter().Param(0), kSessionVideo);
        EXPECT_EQ(view.progressShown, c.progressShown);
        EXPECT_EQ(view.posSkin, c.posSkin);
        EXPECT_EQ(view.progressText, c.text);
        EXPECT_EQ(view.progressClass, c.cls);
        EXPECT_EQ(view.statusSkin, c.statusSkin);
        EXPECT_EQ(view.statusTip, c.statusTip);
        EXPECT_EQ(view.statusEnabled, c.statusEnabled);
        EXPECT_EQ(view.openEnabled, c.openEnabled);
        EXPECT_EQ(view.errorShown, c.errorShown);
        EXPECT_EQ(view.errorTip, c.errorShown ? L"错误信息：磁盘空间不足" : L"");
        // A finished or failed row shows a full bar whatever its stored 40; a cancelled or
        // stopping row is exempt, as kCancelled | kFailed is.
        if (c.state & (kFailed | kDone) && !(c.state & (kCancelled | kStopping))) {
            EXPECT_EQ(view.progress, 100);
        }
    }
}

TEST_F(FileAdapterTest, RowTextsPerSession) {
    SourceFacts video{"Holiday.mp4"};
    video.videoKbps = 2000;
    video.channels = 2;
    SourceFacts gif{"Cat.GIF"};
    gif.gif = true;
    gif.width = 480;
    gif.height = 270;
    gif.frames = 36;
    setup.AddRows({video, gif});

    // The estimate comes from ListSetup::AddRows: (1000 + 128) kbit/s × 1000 × 10 s / 8 =
    // 1,410,000 bytes, and 1,410,000 / 1,048,576 ≈ 1.34, shown as 1.34MB.
    const RowView v = MakeRowView(*setup.Adapter().Row(0), setup.Adapter().Param(0), kSessionVideo);
    EXPECT_FALSE(v.gif);
    EXPECT_EQ(v.name, L"Holiday.mp4");
    // The format follows the file's extension as written, not the probed format name: mp4 here,
    // and GIF for Cat.GIF below.
    EXPECT_EQ(v.format, L"格式：mp4");
    EXPECT_EQ(v.time, L"时长：00:00:10");
    EXPECT_EQ(v.channels, L"声道：2");
    EXPECT_EQ(v.resolution, L"分辨率：1920\u00D71080");
    EXPECT_EQ(v.bitrate, L"比特率：2000kbps");
    // Level 50 of 2000 kbit/s plus 128 kbit/s audio over 10 s.
    EXPECT_EQ(v.toSize, L"预估大小：1.34MB");

    // Without an estimate the source size stands in; without an entry nothing.
    CompressParam noEstimate = *setup.Adapter().Param(0);
    // Only this copy loses its estimate; the adapter's entry for row 0 is untouched.
    noEstimate.sizetext.clear();
    EXPECT_EQ(MakeRowView(*setup.Adapter().Row(0), &noEstimate, kSessionVideo).toSize,
              L"预估大小：" + setup.Adapter().Row(0)->Text(ItemFileList::SizeText));
    EXPECT_EQ(MakeRowView(*setup.Adapter().Row(0), nullptr, kSessionVideo).toSize, L"");

    // In the GIF session the view has no estimate even with an entry, and frames, width and height
    // take the place of the video fields.
    const RowView g = MakeRowView(*setup.Adapter().Row(1), setup.Adapter().Param(1), kSessionGif);
    EXPECT_TRUE(g.gif);
    EXPECT_EQ(g.name, L"Cat.GIF");
    EXPECT_EQ(g.format, L"格式：GIF");
    EXPECT_EQ(g.frames, L"帧数：36");
    EXPECT_EQ(g.width, L"宽度：480");
    EXPECT_EQ(g.height, L"高度：270");
    EXPECT_EQ(g.toSize, L"");
}

// In English each label names what its number is, on both pages: a GIF of
// 20 frames at 10 frames a second shows its 20 as frames, not as a rate.
TEST_F(FileAdapterTest, EveryRowLabelNamesItsNumberInEnglish) {
    SourceFacts video{"Holiday.mp4"};
    video.videoKbps = 2000;
    video.channels = 2;
    SourceFacts gif{"Cat.gif"};
    gif.gif = true;
    gif.seconds = 2.0;
    gif.width = 480;
    gif.height = 270;
    gif.frames = 20;
    setup.AddRows({video, gif});
    // The views below are made while this translation is alive, and the expectations are its
    // English labels; a failed load would make every comparison meaningless, hence ASSERT.
    const ProgramTranslation english(&FhResources());
    ASSERT_TRUE(english.Loaded());
    const RowView v = MakeRowView(*setup.Adapter().Row(0), setup.Adapter().Param(0), kSessionVideo);
    const RowView g = MakeRowView(*setup.Adapter().Row(1), setup.Adapter().Param(1), kSessionGif);
    const struct {
        const char* what;
        std::wstring shown;
        std::wstring expected;
    } labels[] = {
        {"video format", v.format, L"Format: mp4"},
        {"video duration", v.time, L"Duration: 00:00:10"},
        {"channels", v.channels, L"Channels: 2"},
        {"resolution", v.resolution, L"Resolution: 1920\u00D71080"},
        {"bit rate", v.bitrate, L"Bitrate: 2000kbps"},
        {"estimated size", v.toSize, L"Estimated Size: 1.34MB"},
        {"GIF format", g.format, L"Format: gif"},
        {"GIF duration", g.time, L"Duration: 00:00:02"},
        {"frame count", g.frames, L"Frames: 20"},
        {"width", g.width, L"Width: 480"},
        {"height", g.height, L"Height: 270"},
    };
    for (const auto& label : labels) {
        // Compared as UTF-8 strings, with the label's name streamed after any mismatch.
        EXPECT_EQ(platform::WideToUtf8(label.shown), platform::WideToUtf8(label.expected))
            << label.what;
    }
}

// --- adding and the list's notifications ---

TEST_F(FileAdapterTest, ListedPathsAreRefusedUntilTheRowIsRemoved) {
    AddVideos({"a"});
    // The second add of the same path is refused, because AddRows passes the listed paths to the
    // worker.
    AddVideos({"a"});
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"a"}));

    // Another letter case is another file.
    AddVideos({"A"});
    EXPECT_EQ(setup.Adapter().GetItemCount(), 2);

    // With no scripted answers the tip returns 1, which confirms the removal; the re-added a then
    // goes to the end, after A.
    ASSERT_TRUE(setup.Adapter().OnRowRemove(0));
    AddVideos({"a"});
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"A", L"a"}));
}

TEST_F(FileAdapterTest, RowsAndEntriesAreListedTogether) {
    AddVideos({"a"});
    AnalyFileRequest request;
    // Files b and c are written so they exist, and they are given a's media facts so that
    // openMedia answers for them too.
    for (const char* name : {"b.mp4", "c.mp4"}) {
        const std::string path = setup.dir.File(name);
        std::ofstream(path) << "x";
        (*setup.media)[path] = (*setup.media)[setup.dir.File("a.mp4")];
        request.paths.push_back(platform::Utf8ToWide(path));
    }
    request.sessionType = kSessionVideo;
    request.listMutex = &setup.Adapter().ListMutex();
    request.services = setup.analysis;
    AnalyFileWorker worker(std::move(request), {});
    // Join waits for the analysis to finish before the rows are taken.
    worker.Join();
    std::vector<ItemFileList::Ptr> rows = worker.TakeResult().rows;
    ASSERT_EQ(rows.size(), 2u);
    // One entry for two rows: the row without one is not listed.
    setup.Adapter().AppendRows(std::move(rows), {CompressParam{}});
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"a", L"b"}));
    // Param returns nullptr past the last row, as for index 2 here.
    EXPECT_NE(setup.Adapter().Param(1), nullptr);
    EXPECT_EQ(setup.Adapter().Param(2), nullptr);
    // The owner's page goes to 1 once the list holds rows and back to 0 when it empties, as the
    // later tests check.
    EXPECT_EQ(setup.owner.page, 1);
}

TEST_F(FileAdapterTest, ListIsToldAtOnceAndOnlyAboutRowsThatChanged) {
    // Adopt takes over the new observer's reference, so it is released when the pointer goes.
    auto observer = kit::SAutoRefPtr<CountingObserver>::Adopt(new CountingObserver());
    setup.Adapter().RegisterDataSetObserver(observer);
    AddVideos({"a", "b", "c"});
    // Adding three rows in one call tells the list once, not once per row.
    EXPECT_EQ(observer->changed, 1);

    // The first refresh shows every row; then only what moved.
    EXPECT_TRUE(setup.Adapter().RefreshChangedRows());
    EXPECT_EQ(observer->items, (std::vector<int>{0, 1, 2}));
    observer->items.clear();
    EXPECT_TRUE(setup.Adapter().RefreshChangedRows());
    EXPECT_TRUE(observer->items.empty());
    // Row 2's progress and row 0's state change; the refresh reports them in ascending order,
    // whichever changed first.
    setup.Adapter().Row(2)->SetProgress(12);
    setup.Adapter().Row(0)->SetState(kCancelled);
    setup.Adapter().RefreshChangedRows();
    EXPECT_EQ(observer->items, (std::vector<int>{0, 2}));

    // A removal is told before anything else can happen to the panels.
    setup.Adapter().RemoveItem(1);
    EXPECT_EQ(observer->changed, 2);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"a", L"c"}));
    // Entries shift with their rows: row c, now at index 1, still has an entry with its 50 % rate
    // of 1000 kbit/s.
    EXPECT_EQ(setup.Adapter().Param(1)->bitrate, 1000);

    // Handlers of panels that still carry an old index do nothing.
    setup.Adapter().RemoveItem(2);
    EXPECT_FALSE(setup.Adapter().OnRowRemove(2));
    EXPECT_FALSE(setup.Adapter().OnRowStartStop(2));
    EXPECT_FALSE(setup.Adapter().OnRowOpenDir(5));
    EXPECT_FALSE(setup.Adapter().OnRowSettings(-1));
    EXPECT_EQ(observer->changed, 2);
    // No stale index reached a confirmation tip either.
    EXPECT_TRUE(setup.tips->shown.empty());

    setup.Adapter().RemoveAll();
    EXPECT_EQ(observer->changed, 3);
    // An empty list has nothing to refresh and answers false.
    EXPECT_FALSE(setup.Adapter().RefreshChangedRows());
    EXPECT_EQ(setup.owner.page, 0);
    setup.Adapter().UnregisterDataSetObserver(observer);
}

// --- moves and settings of rows ---

TEST_F(FileAdapterTest, MoveItemsCarriesTheEntries) {
    const struct {
        int from;
        int target;
        std::vector<std::wstring> order;
    } cases[] = {
        {1, 3, {L"A", L"C", L"B", L"D"}}, {1, 2, {L"A", L"C", L"B", L"D"}},
        {2, 1, {L"A", L"C", L"B", L"D"}}, {0, 1, {L"B", L"A", L"C", L"D"}},
        {3, 0, {L"D", L"A", L"B", L"C"}}, {0, 9, {L"B", L"C", L"D", L"A"}},
    };
    // Moving B down with target 2 or 3 lands it after C in both cases, moving C up to 1 lands it
    // before B, and a target past the end, such as 9, puts the row last.
    for (const auto& c : cases) {
        // The trace encodes the case as from × 10 + target, such as 13 for B to 3.
        SCOPED_TRACE(c.from * 10 + c.target);
        // RemoveAll resets the list between cases; the owner is not busy, so the clearing is not
        // refused.
        setup.Adapter().RemoveAll();
        AddVideos({"A", "B", "C", "D"});
        // Each entry remembers its row by its level.
        for (int i = 0; i < 4; ++i) setup.Adapter().SetRowLevel(i, i);
        std::vector<int> selection{c.from};
        EXPECT_TRUE(setup.Adapter().MoveItems(c.target, selection));
        EXPECT_EQ(Titles(), c.order);
        for (int i = 0; i < 4; ++i) {
            const std::wstring title = setup.Adapter().Row(i)->Text(ItemFileList::Title);
            // A's level is 0, B's is 1 and so on, so title[0] - 'A' names the level that should
            // have moved with each title.
            EXPECT_EQ(setup.Adapter().Param(i)->compresslevel, title[0] - L'A');
        }
        ASSERT_EQ(selection.size(), 1u);
        // MoveItems rewrites the selection to the moved row's new index, which must hold the same
        // title.
        EXPECT_EQ(Titles()[static_cast<size_t>(selection[0])], std::wstring(1, L'A' + c.from));
    }
}

TEST_F(FileAdapterTest, RowSettingsKeepTheirRanges) {
    AddVideos({"a", "b"});  // 2000 kbit/s sources
    FileAdapter& list = setup.Adapter();
    const CompressParam before = *list.Param(0);

    // Every row: the rate follows each row's own level; the format its flag.
    list.SetLevel(40);
    list.SetMethod(2);
    list.SetBitrateByLevel();
    list.SetScale(50);
    list.SetKeepFormat(true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.Param(i)->compresslevel, 40);
        EXPECT_EQ(list.Param(i)->cmode, 2);
        EXPECT_EQ(list.Param(i)->bitrate, 800);
        // Keeping the format is stored as an empty format text; clearing the flag later writes the
        // source's mp4 back.
        EXPECT_EQ(list.Param(i)->format, L"");
        EXPECT_EQ(list.Param(i)->pixscale, before.pixscale);  // not a GIF session
    }
    // Out of range values are left alone; a bit rate in bit/s.
    list.SetLevel(-1);
    list.SetMethod(3);
    list.SetRowLevel(1, -1);
    list.SetRowMethod(1, -1);
    list.SetRowBitrate(1, 1500000);
    list.SetRowBitrate(0, 0);
    EXPECT_EQ(list.Param(1)->compresslevel, 40);
    EXPECT_EQ(list.Param(1)->cmode, 2);
    EXPECT_EQ(list.Param(1)->bitrate, 1500);
    EXPECT_EQ(list.Param(0)->bitrate, 800);
    // Level 0 is accepted, so the level range starts at 0.
    list.SetRowLevel(0, 0);
    EXPECT_EQ(list.Param(0)->compresslevel, 0);
    list.SetKeepFormat(false);
    EXPECT_EQ(list.Param(1)->format, L"mp4");
    // Past the end nothing changes.
    list.SetRowLevel(2, 10);
    list.SetRowScale(-1, 10);

    // The adapter reads the session from the owner's settings at each call, so switching it here
    // makes the scale settings take effect.
    setup.owner.settings.sessiontype = kSessionGif;
    // A scale below 10 is rejected per row and list-wide alike; 10 itself is accepted.
    list.SetRowScale(0, 9);
    EXPECT_EQ(list.Param(0)->pixscale, before.pixscale);
    list.SetRowScale(0, 10);
    EXPECT_EQ(list.Param(0)->pixscale, 10);
    EXPECT_EQ(list.Param(1)->pixscale, before.pixscale);
    list.SetScale(9);
    EXPECT_EQ(list.Param(1)->pixscale, before.pixscale);
    list.SetScale(30);
    EXPECT_EQ(list.Param(0)->pixscale, 30);
    EXPECT_EQ(list.Param(1)->pixscale, 30);
    // The format belongs to the video session.
    list.SetKeepFormat(true);
    EXPECT_EQ(list.Param(1)->format, L"mp4");
}

TEST_F(FileAdapterTest, EstimatesCountWholeSeconds) {
    SourceFacts a{"a.mp4"};
    // 90.9 s counts as 90: 1128 kbit/s × 1000 × 90 / 8 = 12,690,000 bytes ≈ 12.10MB, while a full
    // 90.9 s would give about 12.22MB.
    a.seconds = 90.9;
    a.audioKbps = 128;
    setup.AddRows({a});
    // 1,000,000 bit/s, stored as 1000 kbit/s.
    setup.Adapter().SetRowBitrate(0, 1000000);
    setup.Adapter().UpdateEstimates(0, -1);
    // (128 + 1000) kbit/s over 90 s.
    EXPECT_EQ(setup.Adapter().Param(0)->sizetext, L"12.10MB");
    // Given bytes and a row index, the estimate text is set from the bytes directly: 2048 / 1024 =
    // 2.00KB.
    setup.Adapter().UpdateEstimates(2048, 0);
    EXPECT_EQ(setup.Adapter().Param(0)->sizetext, L"2.00KB");
}

TEST(FileAdapterRules, RecommendedBitrate) {
    const struct {
        int64_t kbps;
        int64_t recommended;
    } cases[] = {{5000, 2073600}, {1500, 1050000}, {1234, 863000}, {2074, 2073600}};
    // The recommendation is w × h bit/s when the source rate exceeds it, else 70 % cut to whole
    // kbit/s: 2074 kbit/s is 2,074,000 > 2,073,600, so it is capped, and 1234 gives 863,800, cut
    // to 863,000.
    for (const auto& c : cases) {
        EXPECT_EQ(FileAdapter::RecommendedBitrate(1920, 1080, c.kbps), c.recommended) << c.kbps;
    }
}

TEST_F(FileAdapterTest, RowSettingsApplyToTheirRowOnly) {
    AddVideos({"a", "b"});  // 1920 x 1080 at 2000 kbit/s
    int64_t offered = 0;
    bool removeMeanwhile = false;
    // The scripted dialog records the recommendation it was offered and answers per session; with
    // removeMeanwhile set, it removes row 0 before answering.
    setup.rowSettings = [&](int32_t session, const ItemFileList&, const CompressParam& p,
                            int64_t recommended, RowSettingsResult& result) {
        offered = recommended;
        result.param = p;
        result.param.compresslevel = session == kSessionGif ? 25 : 70;
        result.param.cmode = 1;
        result.param.pixscale = 40;
        result.bitrate = 1400000;
        result.estimate = 3 * 1024 * 1024;
        if (removeMeanwhile) setup.Adapter().RemoveItem(0);
        return true;
    };
    setup.Adapter().OnRowSettings(1);
    EXPECT_EQ(offered, 1400000);  // 70 % of a source below w x h
    EXPECT_EQ(setup.Adapter().Param(1)->compresslevel, 70);
    EXPECT_EQ(setup.Adapter().Param(1)->cmode, 1);
    // The dialog's bit/s answer is stored in kbit/s and its 3 MiB estimate as 3.00MB; row 0 keeps
    // the session's level of 50.
    EXPECT_EQ(setup.Adapter().Param(1)->bitrate, 1400);
    EXPECT_EQ(setup.Adapter().Param(1)->sizetext, L"3.00MB");
    EXPECT_EQ(setup.Adapter().Param(0)->compresslevel, 50);

    setup.owner.settings.sessiontype = kSessionGif;
    setup.Adapter().OnRowSettings(0);
    EXPECT_EQ(setup.Adapter().Param(0)->compresslevel, 25);
    EXPECT_EQ(setup.Adapter().Param(0)->pixscale, 40);
    // In the GIF session the level and scale are taken from the dialog, but the method keeps its
    // 0.
    EXPECT_EQ(setup.Adapter().Param(0)->cmode, 0);

    // The row went while its dialog was open: nothing lands on its successor.
    removeMeanwhile = true;
    // Level 10 marks the row that moves to index 0 once row 0 goes, so a wrongly applied result
    // would show as 25.
    setup.Adapter().SetRowLevel(1, 10);
    setup.Adapter().OnRowSettings(0);
    ASSERT_EQ(setup.Adapter().GetItemCount(), 1);
    EXPECT_EQ(setup.Adapter().Param(0)->compresslevel, 10);
}

// --- start and stop through the owner ---

TEST_F(FileAdapterTest, ARowsStartOrStopGoesToTheOwnerWithItsRecord) {
    auto observer = kit::SAutoRefPtr<CountingObserver>::Adopt(new CountingObserver());
    setup.Adapter().RegisterDataSetObserver(observer);
    AddVideos({"a", "b"});
    setup.Adapter().SetRowLevel(1, 70);

    // Each click passes the row's title and its entry's level to the owner, which answers true
    // until startStopAnswer is changed.
    EXPECT_TRUE(setup.Adapter().OnRowStartStop(1));
    // The owner's answer comes back; the row is redrawn either way.
    setup.owner.startStopAnswer = false;
    EXPECT_FALSE(setup.Adapter().OnRowStartStop(0));
    EXPECT_EQ(setup.owner.startStops,
              (std::vector<std::pair<std::wstring, int32_t>>{{L"b", 70}, {L"a", 50}}));
    // Each call redraws its own row, in call order, whatever the owner answered.
    EXPECT_EQ(observer->items, (std::vector<int>{1, 0}));

    setup.Adapter().UnregisterDataSetObserver(observer);
}

TEST_F(FileAdapterTest, CloseClearsTheAnalysisAndStopsThroughTheOwner) {
    auto observer = kit::SAutoRefPtr<CountingObserver>::Adopt(new CountingObserver());
    setup.Adapter().RegisterDataSetObserver(observer);
    AddVideos({"a"});
    // Stopping everything asks the owner once, not once per row, and invalidates the list once.
    setup.Adapter().StopAll();
    EXPECT_EQ(setup.owner.stops, 1);
    EXPECT_EQ(observer->invalidated, 1);
    setup.Adapter().UnregisterDataSetObserver(observer);
}

// --- removing rows ---

TEST_F(FileAdapterTest, RemovalIsRefusedWhileWorkingAndConfirmedOtherwise) {
    AddVideos({"a", "b"});
    ItemFileList* a = setup.Adapter().Row(0);
    // A running row and a row stopping after a request are both refused with a single warning tip
    // that has no second button text.
    for (const int32_t state : {kRunning, kStopping | kStopRequested}) {
        a->SetState(state);
        setup.tips->shown.clear();
        EXPECT_FALSE(setup.Adapter().OnRowRemove(0));
        ASSERT_EQ(setup.tips->shown.size(), 1u);
        EXPECT_EQ(setup.tips->shown[0].title, L"删除提醒");
        EXPECT_EQ(setup.tips->shown[0].lines,
                  (std::vector<std::wstring>{L"任务还在工作中，请先结束任务后删除！"}));
        EXPECT_EQ(setup.tips->shown[0].noText, L"");
        EXPECT_EQ(setup.Adapter().GetItemCount(), 2);
    }

    a->SetState(kDone);
    // Answers 2 and 8 leave the row in place; answer 1 removes it below.
    for (const int answer : {2, 8}) {
        setup.tips->answers = {answer};
        EXPECT_FALSE(setup.Adapter().OnRowRemove(0));
        EXPECT_EQ(setup.Adapter().GetItemCount(), 2);
    }
    setup.tips->shown.clear();
    setup.tips->answers = {1};
    EXPECT_TRUE(setup.Adapter().OnRowRemove(0));
    EXPECT_EQ(setup.tips->shown[0].lines,
              (std::vector<std::wstring>{L"是否在列表中删除该视频文件？"}));
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"b"}));
    // The entry of b moved with it to index 0, and none is left at index 1.
    EXPECT_NE(setup.Adapter().Param(0), nullptr);
    EXPECT_EQ(setup.Adapter().Param(1), nullptr);
    EXPECT_EQ(setup.owner.emptyButtonUpdates, 1);
    EXPECT_EQ(setup.owner.page, 1);

    // The last row goes on the default answer of 1, and the page returns to 0.
    EXPECT_TRUE(setup.Adapter().OnRowRemove(0));
    EXPECT_EQ(setup.Adapter().GetItemCount(), 0);
    EXPECT_EQ(setup.owner.page, 0);
}

TEST_F(FileAdapterTest, ClearingTheListIsRefusedWhileJobsRun) {
    AddVideos({"a", "b"});
    // While the owner reports busy, clearing shows one warning and leaves both rows and jobs
    // alone.
    setup.owner.busy = true;
    setup.Adapter().RemoveAll();
    ASSERT_EQ(setup.tips->shown.size(), 1u);
    EXPECT_EQ(setup.tips->shown[0].lines,
              (std::vector<std::wstring>{L"任务还在工作中，请结束所有任务后再进行删除！"}));
    EXPECT_EQ(setup.Adapter().GetItemCount(), 2);
    EXPECT_TRUE(setup.owner.forgotten.empty());

    // Idle: every row's job is forgotten before the row goes.
    setup.owner.busy = false;
    setup.Adapter().RemoveAll();
    EXPECT_EQ(setup.Adapter().GetItemCount(), 0);
    // Each row's job is forgotten in list order, a before b.
    EXPECT_EQ(setup.owner.forgotten, (std::vector<std::wstring>{L"a", L"b"}));
}

TEST_F(FileAdapterTest, OpenFolderShowsTheOutputOfTheRow) {
    AddVideos({"a"});
    setup.Adapter().Row(0)->SetText(ItemFileList::OutputPath, L"/out/a.mp4");
    // Revealing passes the row's output path as it was set, and a success shows no tip.
    EXPECT_TRUE(setup.Adapter().OnRowOpenDir(0));
    EXPECT_EQ(setup.revealed, (std::vector<std::wstring>{L"/out/a.mp4"}));
    EXPECT_TRUE(setup.tips->shown.empty());
    // The first column's name is that of the row template's col1 window in kListXml.
    EXPECT_EQ(setup.Adapter().GetColumnName(0), L"col1");

    // No file manager answers: the user is told where the output is.
    setup.revealSucceeds = false;
    // A failed reveal still returns true; the tip gives the reason and the path.
    EXPECT_TRUE(setup.Adapter().OnRowOpenDir(0));
    ASSERT_EQ(setup.tips->shown.size(), 1u);
    EXPECT_EQ(setup.tips->shown[0].lines,
              (std::vector<std::wstring>{L"无法打开文件夹：没有可用的文件管理器", L"/out/a.mp4"}));
    // The item folder is the source's directory with a trailing slash.
    EXPECT_EQ(setup.Adapter().GetItemFolder(0),
              platform::Utf8ToWide(setup.dir.path().string()) + L"/");
}

}  // namespace
