// The file list without a window: the row view by state and session, the
// list's notifications, moves and settings of rows, the start checks on
// fake disks, stopping and removing rows.

#include "mainui/filelist/file_adapter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/output/app_folders.h"
#include "mainui/filelist/row_view.h"
#include "platform/utf.h"
#include "tests/app/jobs/job_test_support.h"
#include "tests/mainui/filelist/filelist_states.h"

namespace {

using filelisttest::ListSetup;
using filelisttest::SourceFacts;
namespace fs = std::filesystem;

constexpr int32_t kReady = ItemFileList::ROW_READY;
constexpr int32_t kRunning = ItemFileList::ROW_RUNNING;
constexpr int32_t kDone = ItemFileList::ROW_DONE;
constexpr int32_t kFailed = ItemFileList::ROW_FAILED;
constexpr int32_t kStopRequested = ItemFileList::ROW_STOP_REQUESTED;
constexpr int32_t kCancelled = ItemFileList::ROW_CANCELLED;
constexpr int32_t kStopping = ItemFileList::ROW_STOPPING;

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;

// Counts what the adapter tells its list.
class CountingObserver : public kit::TObjRefImpl<kit::ILvDataSetObserver> {
public:
    void OnChanged() override { ++changed; }
    void OnInvalidated() override { ++invalidated; }
    void OnItemChanged(int position) override { items.push_back(position); }

    int changed = 0;
    int invalidated = 0;
    std::vector<int> items;
};

class FileAdapterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jobtest::UseTemporaryDataHome(); }

    FileAdapterTest() { fs::create_directories(setup.dir.File("out")); }

    ~FileAdapterTest() override {
        backend->Hold(false);
        // Every job reports before the rows go.
        for (int i = 0; i < 6000 && setup.Adapter().IsBusy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::vector<std::wstring> Titles() {
        std::vector<std::wstring> titles;
        for (int i = 0; i < setup.Adapter().GetItemCount(); ++i) {
            titles.push_back(setup.Adapter().Row(i)->Text(ItemFileList::Title));
        }
        return titles;
    }

    void AddVideos(const std::vector<std::string>& names) {
        std::vector<SourceFacts> sources;
        for (const std::string& name : names) sources.push_back(SourceFacts{name + ".mp4"});
        setup.AddRows(sources);
    }

    std::shared_ptr<jobtest::ScriptedBackend> backend =
        std::make_shared<jobtest::ScriptedBackend>();
    ListSetup setup{nullptr, backend};
};

// --- the row view ---

TEST_F(FileAdapterTest, RowViewFollowsTheFirstMatchingStateBit) {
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
        {kStopping | kStopRequested, false, L"skin_progress_pos", L"40%", L"ft-wryh-12--ct-8A8F8D",
         L"skin_btn_start", L"开始", false, false, false},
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
        {kRunning | kStopRequested, true, L"skin_progress_pos", L"40%", L"ft-wryh-12--ct-8A8F8D",
         L"skin_btn_end", L"停止", false, false, false},
        {0, false, L"skin_progress_pos", L"40%", L"ft-wryh-12--ct-8A8F8D", L"", L"", true, false,
         false},
    };
    for (const auto& c : cases) {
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

    const RowView v = MakeRowView(*setup.Adapter().Row(0), setup.Adapter().Param(0), kSessionVideo);
    EXPECT_FALSE(v.gif);
    EXPECT_EQ(v.name, L"Holiday.mp4");
    EXPECT_EQ(v.format, L"格式：mp4");
    EXPECT_EQ(v.time, L"时长：00:00:10");
    EXPECT_EQ(v.channels, L"声道：2");
    EXPECT_EQ(v.resolution, L"分辨率：1920\u00D71080");
    EXPECT_EQ(v.bitrate, L"比特率：2000kbps");
    // Level 50 of 2000 kbit/s plus 128 kbit/s audio over 10 s.
    EXPECT_EQ(v.toSize, L"预估大小：1.34MB");

    // Without an estimate the source size stands in; without an entry nothing.
    CompressParam noEstimate = *setup.Adapter().Param(0);
    noEstimate.sizetext.clear();
    EXPECT_EQ(MakeRowView(*setup.Adapter().Row(0), &noEstimate, kSessionVideo).toSize,
              L"预估大小：" + setup.Adapter().Row(0)->Text(ItemFileList::SizeText));
    EXPECT_EQ(MakeRowView(*setup.Adapter().Row(0), nullptr, kSessionVideo).toSize, L"");

    const RowView g = MakeRowView(*setup.Adapter().Row(1), setup.Adapter().Param(1), kSessionGif);
    EXPECT_TRUE(g.gif);
    EXPECT_EQ(g.name, L"Cat.GIF");
    EXPECT_EQ(g.format, L"格式：GIF");
    EXPECT_EQ(g.frames, L"帧数：36");
    EXPECT_EQ(g.width, L"宽度：480");
    EXPECT_EQ(g.height, L"高度：270");
    EXPECT_EQ(g.toSize, L"");
}

// --- adding and the list's notifications ---

TEST_F(FileAdapterTest, DuplicatePathsAreRefusedUntilTheRowIsRemoved) {
    AddVideos({"a"});
    const std::wstring path = setup.Adapter().Row(0)->Text(ItemFileList::SourcePath);
    int code = -1;
    ItemFileList* row = nullptr;
    setup.Adapter().AddFile(path, code, row, nullptr);
    EXPECT_EQ(code, FileAdapter::kAddDuplicate);
    EXPECT_EQ(row, nullptr);
    EXPECT_TRUE(setup.Adapter().AddedRows().empty());

    // Another letter case is another file.
    AddVideos({"A"});
    EXPECT_EQ(setup.Adapter().GetItemCount(), 2);

    ASSERT_TRUE(setup.Adapter().OnRowRemove(0));
    setup.Adapter().AddFile(path, code, row, nullptr);
    EXPECT_EQ(code, FileAdapter::kAddUsable);
    ASSERT_NE(row, nullptr);
    setup.Adapter().DiscardAdded();
}

TEST_F(FileAdapterTest, RowsAndEntriesAreCommittedTogether) {
    AddVideos({"a"});
    int code = -1;
    ItemFileList* row = nullptr;
    for (const char* name : {"b.mp4", "c.mp4"}) {
        const std::string path = setup.dir.File(name);
        (*setup.media)[path] = (*setup.media)[setup.dir.File("a.mp4")];
        setup.Adapter().AddFile(platform::Utf8ToWide(path), code, row, nullptr);
    }
    // Added rows are not listed until the window commits them.
    EXPECT_EQ(setup.Adapter().GetItemCount(), 1);
    // One entry for two rows: the row without one is not listed.
    setup.Adapter().CommitAdded({CompressParam{}});
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_NE(setup.Adapter().Param(1), nullptr);
    EXPECT_EQ(setup.Adapter().Param(2), nullptr);
    EXPECT_EQ(setup.owner.page, 1);
}

TEST_F(FileAdapterTest, ListIsToldAtOnceAndOnlyAboutRowsThatChanged) {
    auto observer = kit::SAutoRefPtr<CountingObserver>::Adopt(new CountingObserver());
    setup.Adapter().RegisterDataSetObserver(observer);
    AddVideos({"a", "b", "c"});
    EXPECT_EQ(observer->changed, 1);

    // The first refresh shows every row; then only what moved.
    EXPECT_TRUE(setup.Adapter().RefreshChangedRows());
    EXPECT_EQ(observer->items, (std::vector<int>{0, 1, 2}));
    observer->items.clear();
    EXPECT_TRUE(setup.Adapter().RefreshChangedRows());
    EXPECT_TRUE(observer->items.empty());
    setup.Adapter().Row(2)->SetProgress(12);
    setup.Adapter().Row(0)->SetState(kCancelled);
    setup.Adapter().RefreshChangedRows();
    EXPECT_EQ(observer->items, (std::vector<int>{0, 2}));

    // A removal is told before anything else can happen to the panels.
    setup.Adapter().RemoveItem(1);
    EXPECT_EQ(observer->changed, 2);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"a", L"c"}));
    EXPECT_EQ(setup.Adapter().Param(1)->bitrate, 1000);

    // Handlers of panels that still carry an old index do nothing.
    setup.Adapter().RemoveItem(2);
    EXPECT_FALSE(setup.Adapter().OnRowRemove(2));
    EXPECT_FALSE(setup.Adapter().OnRowStartStop(2));
    EXPECT_FALSE(setup.Adapter().OnRowOpenDir(5));
    EXPECT_FALSE(setup.Adapter().OnRowSettings(-1));
    EXPECT_EQ(observer->changed, 2);
    EXPECT_TRUE(setup.tips->shown.empty());

    setup.Adapter().RemoveAll();
    EXPECT_EQ(observer->changed, 3);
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from * 10 + c.target);
        setup.Adapter().RemoveAll();
        AddVideos({"A", "B", "C", "D"});
        // Each entry remembers its row by its level.
        for (int i = 0; i < 4; ++i) setup.Adapter().SetItemParams(i, -1, -1, -1, -1, false, i);
        std::vector<int> selection{c.from};
        EXPECT_TRUE(setup.Adapter().MoveItems(c.target, selection));
        EXPECT_EQ(Titles(), c.order);
        for (int i = 0; i < 4; ++i) {
            const std::wstring title = setup.Adapter().Row(i)->Text(ItemFileList::Title);
            EXPECT_EQ(setup.Adapter().Param(i)->compresslevel, title[0] - L'A');
        }
        ASSERT_EQ(selection.size(), 1u);
        EXPECT_EQ(Titles()[static_cast<size_t>(selection[0])], std::wstring(1, L'A' + c.from));
    }
}

TEST_F(FileAdapterTest, SetItemParamsRules) {
    AddVideos({"a", "b"});  // 2000 kbit/s sources
    FileAdapter& list = setup.Adapter();
    const CompressParam before = *list.Param(0);

    // All rows: -2 derives the rate from each row's level; format by flag.
    EXPECT_EQ(list.SetItemParams(40, 2, -2, 50, 1, false, -1), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list.Param(i)->compresslevel, 40);
        EXPECT_EQ(list.Param(i)->cmode, 2);
        EXPECT_EQ(list.Param(i)->bitrate, 800);
        EXPECT_EQ(list.Param(i)->format, L"");
        EXPECT_EQ(list.Param(i)->pixscale, before.pixscale);  // not a GIF session
    }
    // Out of range values are left alone; a bit rate in bit/s.
    EXPECT_EQ(list.SetItemParams(-1, 3, 1500000, -1, 0, false, 1), 0);
    EXPECT_EQ(list.Param(1)->cmode, 2);
    EXPECT_EQ(list.Param(1)->bitrate, 1500);
    EXPECT_EQ(list.Param(1)->format, L"");  // one row takes no format
    EXPECT_EQ(list.Param(0)->bitrate, 800);

    setup.owner.settings.sessiontype = kSessionGif;
    list.SetItemParams(-1, -1, -1, 9, -1, false, 0);
    EXPECT_EQ(list.Param(0)->pixscale, before.pixscale);
    list.SetItemParams(-1, -1, -1, 10, -1, false, 0);
    EXPECT_EQ(list.Param(0)->pixscale, 10);

    EXPECT_EQ(list.SetItemParams(-1, -1, -1, -1, -1, true, 0), 1);
    EXPECT_EQ(list.SetItemParams(-1, -1, -1, -1, -1, true, -1), 0);
}

TEST_F(FileAdapterTest, EstimatesCountWholeSeconds) {
    SourceFacts a{"a.mp4"};
    a.seconds = 90.9;
    a.audioKbps = 128;
    setup.AddRows({a});
    setup.Adapter().SetItemParams(-1, -1, 1000000, -1, -1, false, 0);
    setup.Adapter().UpdateEstimates(0, -1);
    // (128 + 1000) kbit/s over 90 s.
    EXPECT_EQ(setup.Adapter().Param(0)->sizetext, L"12.10MB");
    setup.Adapter().UpdateEstimates(2048, 0);
    EXPECT_EQ(setup.Adapter().Param(0)->sizetext, L"2.00KB");
}

TEST(FileAdapterRules, RecommendedBitrate) {
    const struct {
        int64_t kbps;
        int64_t recommended;
    } cases[] = {{5000, 2073600}, {1500, 1050000}, {1234, 863000}, {2074, 2073600}};
    for (const auto& c : cases) {
        EXPECT_EQ(FileAdapter::RecommendedBitrate(1920, 1080, c.kbps), c.recommended) << c.kbps;
    }
}

TEST_F(FileAdapterTest, RowSettingsApplyToTheirRowOnly) {
    AddVideos({"a", "b"});  // 1920 x 1080 at 2000 kbit/s
    int64_t offered = 0;
    bool removeMeanwhile = false;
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
    EXPECT_EQ(setup.Adapter().Param(1)->bitrate, 1400);
    EXPECT_EQ(setup.Adapter().Param(1)->sizetext, L"3.00MB");
    EXPECT_EQ(setup.Adapter().Param(0)->compresslevel, 50);

    setup.owner.settings.sessiontype = kSessionGif;
    setup.Adapter().OnRowSettings(0);
    EXPECT_EQ(setup.Adapter().Param(0)->compresslevel, 25);
    EXPECT_EQ(setup.Adapter().Param(0)->pixscale, 40);
    EXPECT_EQ(setup.Adapter().Param(0)->cmode, 0);

    // The row went while its dialog was open: nothing lands on its successor.
    removeMeanwhile = true;
    setup.Adapter().SetItemParams(10, -1, -1, -1, -1, false, 1);
    setup.Adapter().OnRowSettings(0);
    ASSERT_EQ(setup.Adapter().GetItemCount(), 1);
    EXPECT_EQ(setup.Adapter().Param(0)->compresslevel, 10);
}

// --- start checks ---

TEST_F(FileAdapterTest, FreeSpaceThresholdsPerSession) {
    AddVideos({"a"});
    const std::wstring out = setup.owner.settings.output;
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
        setup.owner.settings.sessiontype = c.session;
        setup.disks.free[out] = c.free;
        EXPECT_EQ(setup.Adapter().CheckOutputSpace(nullptr), c.starts);
    }

    // A row on a short drive fails with the disk text and no dialog.
    setup.owner.settings.sessiontype = kSessionGif;
    setup.disks.free[out] = 99 * kMiB;
    EXPECT_FALSE(setup.Adapter().OnRowStartStop(0));
    EXPECT_EQ(setup.Adapter().Row(0)->State(), kFailed);
    EXPECT_EQ(setup.Adapter().Row(0)->ErrorText(), L"错误信息：磁盘空间不足");
    EXPECT_FALSE(setup.Adapter().IsBusy());
    EXPECT_TRUE(setup.tips->shown.empty());
}

TEST_F(FileAdapterTest, SpaceIsJudgedWhereTheOutputGoes) {
    AddVideos({"a"});
    OutParamManager& settings = setup.owner.settings;
    const std::wstring source = setup.Adapter().Row(0)->Text(ItemFileList::SourcePath);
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
        setup.disks.free.clear();
        setup.disks.free[c.shortFolder] = 0;
        EXPECT_EQ(setup.Adapter().CheckOutputSpace(c.withRow ? setup.Adapter().Row(0) : nullptr),
                  c.room)
            << c.nextToSource << c.createdir << platform::WideToUtf8(c.shortFolder);
    }
}

TEST_F(FileAdapterTest, UncreatableFolderOffersTheDefaultAndStartsNothing) {
    AddVideos({"a"});
    setup.folderCreatable = false;
    const std::wstring chosen = setup.owner.settings.output;
    for (const int answer : {2, 1}) {
        setup.tips->answers = {answer};
        setup.tips->shown.clear();
        EXPECT_FALSE(setup.Adapter().StartAll());
        ASSERT_EQ(setup.tips->shown.size(), 1u);
        EXPECT_EQ(setup.tips->shown[0].title, L"提示");
        EXPECT_EQ(setup.tips->shown[0].lines,
                  (std::vector<std::wstring>{L"当前路径无法创建，是否恢复为默认输出目录？"}));
        EXPECT_EQ(setup.tips->shown[0].okText, L"确认");
        EXPECT_EQ(setup.tips->shown[0].noText, L"取消");
        EXPECT_EQ(setup.Adapter().Row(0)->State(), kReady);
        EXPECT_FALSE(setup.Adapter().IsBusy());
    }
    const std::wstring desktopProduct =
        platform::Utf8ToWide(setup.dir.File("desktop")) + L"/Fernhollow Video Compressor";
    EXPECT_EQ(setup.owner.settings.output, desktopProduct);
    EXPECT_NE(setup.owner.settings.output, chosen);
    EXPECT_TRUE(fs::is_directory(platform::WideToUtf8(desktopProduct)));
    EXPECT_EQ(setup.owner.outputRefreshes, 1);

    // The row button takes the same way.
    setup.tips->shown.clear();
    setup.tips->answers = {2};
    EXPECT_FALSE(setup.Adapter().OnRowStartStop(0));
    EXPECT_EQ(setup.tips->shown.size(), 1u);
    EXPECT_EQ(setup.Adapter().Row(0)->State(), kReady);
}

TEST_F(FileAdapterTest, RecommendedFolderDialogResults) {
    const std::string big = setup.dir.File("big") + "/";
    fs::create_directories(big);
    setup.mostFreeDrive = platform::Utf8ToWide(big);
    const std::wstring out = setup.owner.settings.output;
    const std::wstring recommended = platform::Utf8ToWide(big) + L"Fernhollow Video Compressor";
    backend->Hold(true);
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
        setup.Adapter().CancelAll();
        backend->Hold(false);
        for (int i = 0; i < 6000 && setup.Adapter().IsBusy(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        backend->Hold(true);
        setup.Adapter().RemoveAll();
        AddVideos({"a"});
        setup.owner.settings.createdir = c.createdir;
        setup.disks.free.clear();
        setup.disks.free[out] = 10 * kMiB;
        setup.tips->answers = {c.answer};
        setup.tips->shown.clear();
        setup.created.clear();

        EXPECT_EQ(setup.Adapter().StartAll(), c.starts);
        ASSERT_EQ(setup.tips->shown.size(), 1u);
        const TipRequest& tip = setup.tips->shown[0];
        EXPECT_EQ(tip.title, L"磁盘空间不足");
        ASSERT_EQ(tip.lines.size(), 2u);
        EXPECT_EQ(tip.lines[1], recommended);
        EXPECT_EQ(tip.okText, L"更换到推荐目录");
        EXPECT_EQ(tip.noText, L"继续处理");
        EXPECT_EQ(setup.Adapter().IsBusy(), c.starts);
        EXPECT_EQ(setup.Adapter().Row(0)->State() == kRunning, c.starts)
            << setup.Adapter().Row(0)->State() << " " << c.createdir
            << platform::WideToUtf8(setup.Adapter().Row(0)->ErrorText());
        ASSERT_FALSE(setup.created.empty());
        EXPECT_EQ(setup.created.back(),
                  c.createdir && c.answer != 1 ? GetProductOutputDir(out, false) : c.createdLast);
        // The switch holds for this start only.
        EXPECT_EQ(setup.owner.settings.output, out);
        if (c.answer == 1) {
            EXPECT_NE(setup.Adapter().GetBatchResult().outputLocation.find(L"big"),
                      std::wstring::npos);
        }
    }
}

TEST_F(FileAdapterTest, NextToSourceRowWithoutRoomFailsAlone) {
    fs::create_directories(setup.dir.File("full"));
    std::vector<SourceFacts> sources{SourceFacts{"full/a.mp4"}, SourceFacts{"b.mp4"}};
    setup.AddRows(sources);
    setup.owner.settings.needsourcedir = true;
    setup.disks.free[platform::Utf8ToWide(setup.dir.File("full"))] = 0;
    backend->Hold(true);

    EXPECT_TRUE(setup.Adapter().StartAll());
    EXPECT_EQ(setup.Adapter().Row(0)->State(), kFailed);
    EXPECT_EQ(setup.Adapter().Row(0)->ErrorText(), L"错误信息：磁盘空间不足");
    EXPECT_EQ(setup.Adapter().Row(1)->State(), kRunning);
    EXPECT_EQ(setup.owner.sent, (std::vector<int>{0}));
    EXPECT_TRUE(setup.tips->shown.empty());
    const BatchResult batch = setup.Adapter().GetBatchResult();
    EXPECT_EQ(batch.finished, 1);
    EXPECT_EQ(batch.outputLocation, setup.Adapter().Row(1)->Text(ItemFileList::SourcePath));
}

// --- stopping and removing rows ---

TEST_F(FileAdapterTest, StopSkipsTheOutputChecks) {
    AddVideos({"a", "b"});
    setup.owner.settings.output = platform::Utf8ToWide(setup.dir.File("out"));
    backend->Hold(true);
    ASSERT_TRUE(setup.Adapter().OnRowStartStop(0));
    ASSERT_TRUE(setup.Adapter().OnRowStartStop(1));
    EXPECT_EQ(setup.owner.progressShown, 2);
    ASSERT_TRUE(backend->WaitForStarts(1));

    // The disk fills up and the folder goes; a stop still only stops.
    setup.disks.free.clear();
    setup.disks.otherFree = 0;
    setup.folderCreatable = false;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(setup.Adapter().OnRowStartStop(i));
        const int32_t state = setup.Adapter().Row(i)->State();
        EXPECT_FALSE(state & kFailed) << i;
        EXPECT_TRUE(state == (kStopping | kStopRequested) || state == kCancelled) << state;
    }
    EXPECT_TRUE(setup.tips->shown.empty());
    // A queued row is startable at once; a started one waits for its end.
    for (int i = 0; i < 2; ++i) {
        const ItemFileList& row = *setup.Adapter().Row(i);
        EXPECT_EQ(MakeRowView(row, nullptr, kSessionVideo).statusEnabled,
                  row.State() == kCancelled);
    }
    backend->Hold(false);
}

TEST_F(FileAdapterTest, RemovalIsRefusedWhileWorkingAndConfirmedOtherwise) {
    AddVideos({"a", "b"});
    ItemFileList* a = setup.Adapter().Row(0);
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
    EXPECT_NE(setup.Adapter().Param(0), nullptr);
    EXPECT_EQ(setup.Adapter().Param(1), nullptr);
    EXPECT_EQ(setup.owner.emptyButtonUpdates, 1);
    EXPECT_EQ(setup.owner.page, 1);

    EXPECT_TRUE(setup.Adapter().OnRowRemove(0));
    EXPECT_EQ(setup.Adapter().GetItemCount(), 0);
    EXPECT_EQ(setup.owner.page, 0);
}

TEST_F(FileAdapterTest, ClearingTheListIsRefusedWhileJobsRun) {
    AddVideos({"a"});
    backend->Hold(true);
    ASSERT_TRUE(setup.Adapter().OnRowStartStop(0));
    setup.Adapter().RemoveAll();
    ASSERT_EQ(setup.tips->shown.size(), 1u);
    EXPECT_EQ(setup.tips->shown[0].lines,
              (std::vector<std::wstring>{L"任务还在工作中，请结束所有任务后再进行删除！"}));
    EXPECT_EQ(setup.Adapter().GetItemCount(), 1);

    // Cancel All disables the start button and stops every row.
    setup.Adapter().CancelAll();
    EXPECT_FALSE(setup.owner.startEnabled);
    EXPECT_NE(setup.Adapter().Row(0)->State() & (kCancelled | kStopRequested), 0);
}

TEST_F(FileAdapterTest, OpenFolderShowsTheOutputOfTheRow) {
    AddVideos({"a"});
    setup.Adapter().Row(0)->SetText(ItemFileList::OutputPath, L"/out/a.mp4");
    EXPECT_TRUE(setup.Adapter().OnRowOpenDir(0));
    EXPECT_EQ(setup.revealed, (std::vector<std::wstring>{L"/out/a.mp4"}));
    EXPECT_EQ(setup.Adapter().GetColumnName(0), L"col1");
    EXPECT_EQ(setup.Adapter().GetItemFolder(0),
              platform::Utf8ToWide(setup.dir.path().string()) + L"/");
}

}  // namespace
