// The add dialog run as the program runs it: a modal window whose worker
// analyses the paths while the user watches the counter and the bar, and
// may cancel with either button or Esc.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/intake/intake_worker.h"
#include "app/output/app_folders.h"
#include "app/output/path_pieces.h"
#include "mainui/analysis/row_thumbnail.h"
#include "platform/utf.h"
#include "support/poll_until.h"
#include "support/silent_share.h"
#include "tests/kit/qt/qt_test_support.h"
#include "tests/mainui/analysis/analysis_fixture.h"
#include "uiext/dialog/mgr_dlg_recall.h"

namespace {

using namespace kit;
using analysistest::AnalysisDialog;
using analysistest::BarOf;
using analysistest::ClickClose;
using analysistest::TextOf;
using analysistest::Tick;

std::vector<std::wstring> Clips(int count) {
    std::vector<std::wstring> paths;
    for (int i = 1; i <= count; ++i) paths.push_back(L"/in/clip_" + std::to_wstring(i) + L".mp4");
    return paths;
}

struct ThumbSize {
    int width;
    int height;
    bool operator==(const ThumbSize&) const = default;
};

ThumbSize SizeOf(const ItemFileList& row) {
    const IBitmap* picture = RowThumbnail(row);
    return picture ? ThumbSize{picture->Width(), picture->Height()} : ThumbSize{-1, -1};
}

// While the worker waits at a path, the tick shows that path's number in
// the width of the count, its name, and the share of the paths done.
TEST_F(AnalysisDialog, CounterShowsThePathBeingDoneInTheWidthOfTheCount) {
    struct Case {
        int count;
        int at;
        std::wstring counter;
        int bar;
    };
    const Case cases[] = {
        {1, 1, L"1/1", 0},       {5, 1, L"1/5", 0},          {5, 5, L"5/5", 80},
        {20, 1, L"01/20", 0},    {20, 8, L"08/20", 35},      {20, 20, L"20/20", 95},
        {100, 1, L"001/100", 0}, {100, 100, L"100/100", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::WideToUtf8(c.counter));
        gate = std::make_shared<analysistest::WorkerGate>();
        SDlgAnalyFile dlg(HeldRequest(Clips(c.count)));
        std::wstring opened, counter, name;
        int bar = -1;
        const int result = Run(dlg, [&] {
            opened = TextOf(dlg, L"txt_filenum");
            gate->Allow(c.at - 1);
            ASSERT_TRUE(gate->WaitArrived(c.at));
            Tick(dlg);
            counter = TextOf(dlg, L"txt_filenum");
            name = TextOf(dlg, L"txt_filename");
            bar = BarOf(dlg);
            gate->Allow(c.count);
        });
        EXPECT_EQ(result, 1);
        if (c.at == 1) {
            EXPECT_EQ(opened, c.counter);  // before any tick
        }
        EXPECT_EQ(counter, c.counter);
        EXPECT_EQ(name, L"clip_" + std::to_wstring(c.at) + L".mp4");
        EXPECT_EQ(bar, c.bar);
        EXPECT_EQ(dlg.GetAccepted(), c.count);
        EXPECT_TRUE(dlg.GetErrors().empty());
    }
}

// Paths turned away move the counter and the bar on like the others.
TEST_F(AnalysisDialog, RejectedPathsMoveTheCounterOn) {
    SDlgAnalyFile dlg(HeldRequest({L"/in/notes.txt", L"/in/b.mp4", L"/in/b.mp4", L"/in/c.mp4"}));
    std::wstring counter, name;
    int bar = -1;
    const int result = Run(dlg, [&] {
        gate->Allow(1);
        ASSERT_TRUE(gate->WaitArrived(2));
        Tick(dlg);
        counter = TextOf(dlg, L"txt_filenum");
        name = TextOf(dlg, L"txt_filename");
        bar = BarOf(dlg);
        gate->Allow(1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(counter, L"4/4");
    EXPECT_EQ(name, L"c.mp4");
    EXPECT_EQ(bar, 75);
    EXPECT_EQ(dlg.GetErrors(), (std::vector<std::wstring>{L"Invalid file format\n/in/notes.txt",
                                                          L"Already in the list\n/in/b.mp4"}));
    EXPECT_EQ(dlg.GetAccepted(), 2);
}

// Each path turned away is listed with its reason and path, in path order:
// a type the session does not take, a path listed already or earlier in the
// batch, and the analysis's own reason why a file cannot be compressed. The
// one usable file becomes a row with its thumbnail; nothing is written into
// the work folder.
TEST_F(AnalysisDialog, RejectionsCarryTheirReasonAndPath) {
    const std::wstring notes = Stub("notes.txt");
    const std::wstring listed = Medium("row_160x120_30fps.mp4", "listed.mp4");
    const std::wstring good = Medium("row_160x120_30fps.mp4", "good.mp4");
    const std::wstring broken = Medium("row_random_bytes.mp4", "broken.mp4");
    const std::wstring sound = Medium("row_audio_only.m4a", "sound.mp4");
    const std::wstring noRate = Stub("norate.mp4");

    AnalyFileRequest request;
    request.paths = {notes, listed, good, good, broken, sound, noRate};
    request.listedPaths = {listed};
    request.services = LoggedServices();
    // A picture with a size whose rate comes out as nothing.
    const std::string noRateUtf8 = platform::WideToUtf8(noRate);
    request.services.openMedia = [this, noRateUtf8](const std::string& path) {
        if (path != noRateUtf8) return gate->OpenLogged(path);
        auto info = std::make_unique<MCMediaInfo>();
        info->path = platform::Utf8ToWide(path);
        info->duration = 10.0;
        info->hasVideo = true;
        info->video.width = 640;
        info->video.height = 360;
        return info;
    };
    SDlgAnalyFile dlg(std::move(request));
    EXPECT_EQ(Run(dlg), 1);

    const std::vector<std::wstring> expected = {
        L"Invalid file format\n" + notes,
        L"Already in the list\n" + listed,
        L"Already in the list\n" + good,
        L"Not a media file that can be read\n" + broken,
        L"The file has no video stream\n" + sound,
        L"The video bit rate cannot be determined\n" + noRate,
    };
    EXPECT_EQ(dlg.GetErrors(), expected);
    std::vector<ItemFileList::Ptr> rows = dlg.TakeRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Text(ItemFileList::SourcePath), good);
    EXPECT_EQ(SizeOf(*rows[0]), (ThumbSize{146, 110}));

    const std::filesystem::path thumbs = platform::WideToUtf8(GetTempDirPath());
    EXPECT_TRUE(!std::filesystem::exists(thumbs) || std::filesystem::is_empty(thumbs));
}

// Holds each path's analysis until the test lets that very path go.
class PathGate {
public:
    std::unique_ptr<MCMediaInfo> Open(const std::string& path) {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_allowed.count(path); });
        return analysistest::UsableInfo(path);
    }
    void Allow(const std::wstring& path) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_allowed.insert(platform::WideToUtf8(path));
        m_changed.notify_all();
    }
    bool WaitArrived(int n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_arrived >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    std::set<std::string> m_allowed;
};

// Four paths are analysed at once and finish last first; the counter waits
// for the first path, and the rows and rejections come out in path order,
// the second copy of a path turned away as before.
TEST_F(AnalysisDialog, PathsAnalysedAtOnceAreTakenInPathOrder) {
    const std::vector<std::wstring> paths = {L"/in/a.mp4", L"/in/b.mp4", L"/in/notes.txt",
                                             L"/in/c.mp4", L"/in/b.mp4", L"/in/d.mp4"};
    auto pathGate = std::make_shared<PathGate>();
    AnalyFileRequest request;
    request.paths = paths;
    request.threads = 4;
    request.services.openMedia = [pathGate](const std::string& path) {
        return pathGate->Open(path);
    };
    request.services.checkSource = false;
    request.makeThumbnail = [](const std::wstring&) { return SAutoRefPtr<IBitmap>(); };
    SDlgAnalyFile dlg(std::move(request));
    std::wstring whileHeld;
    const int result = Run(dlg, [&] {
        // a, b, notes (no analysis), c and the second b: four held at once.
        ASSERT_TRUE(pathGate->WaitArrived(4));
        for (const wchar_t* path : {L"/in/d.mp4", L"/in/c.mp4", L"/in/b.mp4"}) {
            pathGate->Allow(path);
        }
        Tick(dlg);
        whileHeld = TextOf(dlg, L"txt_filenum");
        pathGate->Allow(L"/in/a.mp4");
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(whileHeld, L"1/6");
    EXPECT_EQ(dlg.GetErrors(), (std::vector<std::wstring>{L"Invalid file format\n/in/notes.txt",
                                                          L"Already in the list\n/in/b.mp4"}));
    std::vector<std::wstring> sources;
    for (const ItemFileList::Ptr& row : dlg.TakeRows()) {
        sources.push_back(row->Text(ItemFileList::SourcePath));
    }
    EXPECT_EQ(sources,
              (std::vector<std::wstring>{L"/in/a.mp4", L"/in/b.mp4", L"/in/c.mp4", L"/in/d.mp4"}));
}

// The GIF session compares the extension in lower case: ".GIF" is taken,
// ".mp4" is not; a session of neither kind takes nothing.
TEST_F(AnalysisDialog, GifSessionTakesGifInAnyCase) {
    const std::wstring gif = Medium("animated.gif", "ANIM.GIF");
    const std::wstring clip = Medium("row_160x120_30fps.mp4", "clip.mp4");
    struct Case {
        int32_t session;
        std::vector<std::wstring> rows;
        std::vector<std::wstring> errors;
    };
    const Case cases[] = {
        {2, {gif}, {L"Invalid file format\n" + clip}},
        {3, {}, {L"Invalid file format\n" + gif, L"Invalid file format\n" + clip}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session);
        AnalyFileRequest request;
        request.paths = {gif, clip};
        request.sessionType = c.session;
        SDlgAnalyFile dlg(std::move(request));
        EXPECT_EQ(Run(dlg), 1);
        EXPECT_EQ(dlg.GetErrors(), c.errors);
        std::vector<std::wstring> sources;
        for (const ItemFileList::Ptr& row : dlg.TakeRows()) {
            sources.push_back(row->Text(ItemFileList::SourcePath));
            EXPECT_EQ(SizeOf(*row), (ThumbSize{146, 110}));
        }
        EXPECT_EQ(sources, c.rows);
    }
}

// Files from outside the window (the command line, a later copy) that the
// other page takes are told where they belong; a file neither page takes
// keeps the plain reason, as do drops and pickers.
TEST_F(AnalysisDialog, FilesFromOutsideAreToldWhichPageTakesThem) {
    const std::wstring gif = Medium("animated.gif", "anim.gif");
    const std::wstring clip = Medium("row_160x120_30fps.mp4", "clip.mp4");
    const std::wstring notes = Stub("notes.txt");
    struct Case {
        int32_t session;
        bool fromOutside;
        std::wstring row;
        std::vector<std::wstring> errors;
    };
    const Case cases[] = {
        {1,
         true,
         clip,
         {L"A GIF: add it on the GIF page\n" + gif, L"Invalid file format\n" + notes}},
        {2,
         true,
         gif,
         {L"A video: add it on the Video page\n" + clip, L"Invalid file format\n" + notes}},
        {1, false, clip, {L"Invalid file format\n" + gif, L"Invalid file format\n" + notes}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.session) + (c.fromOutside ? " from outside" : " dropped"));
        AnalyFileRequest request;
        request.paths = {gif, clip, notes};
        request.sessionType = c.session;
        request.tellOtherPage = c.fromOutside;
        SDlgAnalyFile dlg(std::move(request));
        EXPECT_EQ(Run(dlg), 1);
        EXPECT_EQ(dlg.GetErrors(), c.errors);
        const std::vector<ItemFileList::Ptr> rows = dlg.TakeRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->Text(ItemFileList::SourcePath), c.row);
    }
}

// Cancel, by either button or Esc, while a download cache is converted:
// that file ends without a message, the rest are dropped (the path after
// it may have been read meanwhile), the dialog still ends with 1 and keeps
// the rows accepted before. The bar showed the third of four paths half
// done.
TEST_F(AnalysisDialog, CancelEndsTheFileBeingDoneAndSkipsTheRest) {
    const std::pair<const char*, std::function<void(SDlgAnalyFile&)>> ways[] = {
        {"caption close", [](SDlgAnalyFile& d) { ClickClose(d, L"imgbtn"); }},
        {"Cancel button", [](SDlgAnalyFile& d) { ClickClose(d, L"button"); }},
        {"Esc", [](SDlgAnalyFile& d) { kittest::qt::KeyClick(d.GetHwnd(), Qt::Key_Escape); }},
    };
    const std::wstring first = Medium("row_160x120_30fps.mp4", "first.mp4");
    const std::wstring second = Medium("row_160x120_30fps.mp4", "second.mp4");
    const std::wstring cache = Stub("third.kux");
    const std::wstring skipped = Medium("row_160x120_30fps.mp4", "fourth.mp4");
    for (const auto& [what, cancel] : ways) {
        SCOPED_TRACE(what);
        gate = std::make_shared<analysistest::WorkerGate>();
        AnalyFileRequest request;
        request.paths = {first, second, cache, skipped};
        request.services = LoggedServices();
        // One path after another: the counter stands at the cache.
        request.threads = 1;
        SDlgAnalyFile dlg(std::move(request));
        std::wstring counter, name;
        int bar = -1;
        const int result = Run(dlg, [&] {
            ASSERT_TRUE(gate->WaitConverting());
            Tick(dlg);
            counter = TextOf(dlg, L"txt_filenum");
            name = TextOf(dlg, L"txt_filename");
            bar = BarOf(dlg);
            cancel(dlg);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(counter, L"3/4");
        EXPECT_EQ(name, L"third.kux");
        EXPECT_EQ(bar, 62);
        EXPECT_GE(gate->Stops(), 1);
        EXPECT_TRUE(dlg.GetErrors().empty());
        EXPECT_EQ(dlg.GetAccepted(), 2);
        std::vector<std::wstring> sources;
        for (const ItemFileList::Ptr& row : dlg.TakeRows()) {
            sources.push_back(row->Text(ItemFileList::SourcePath));
        }
        EXPECT_EQ(sources, (std::vector<std::wstring>{first, second}));
    }
}

// Ended by the dialog registry while a cache is converted, the dialog stops
// the conversion and waits for its worker before it returns: nothing runs
// on after it, and the path read beside the conversion is dropped.
TEST_F(AnalysisDialog, RecallStopsAndJoinsTheWorker) {
    const std::wstring cache = Stub("first.kux");
    const std::wstring next = Medium("row_160x120_30fps.mp4", "next.mp4");
    AnalyFileRequest request;
    request.paths = {cache, next};
    request.services = LoggedServices();
    SDlgAnalyFile dlg(std::move(request));
    const int result = Run(dlg, [&] {
        ASSERT_TRUE(gate->WaitConverting());
        CMgrDlgRecall::Instance().RecallAll();
    });
    EXPECT_EQ(result, IDRECALL);
    EXPECT_GE(gate->Stops(), 1);
    const std::vector<std::string> opened = gate->Opened();
    EXPECT_LE(opened.size(), 1u);
    EXPECT_EQ(dlg.GetAccepted(), 0);
    EXPECT_TRUE(dlg.TakeRows().empty());
}

// A file on a share that stopped answering holds the worker inside the
// file system: Cancel still ends the dialog within its short while, the row
// read before stays, the worker is let go and counted until the share lets
// it go. Neither the button nor the dialog's end waits for it.
TEST_F(AnalysisDialog, CancelEndsTheDialogWhileAShareHoldsItsWorker) {
    using namespace std::chrono_literals;
    std::filesystem::create_directories(temp.path() / "share");
    fhtest::SilentShare share(temp.path() / "share");
    if (!share.Mounted()) GTEST_SKIP() << share.WhyNot();
    const std::wstring first = Medium("row_160x120_30fps.mp4", "first.mp4");
    const std::wstring held = platform::Utf8ToWide((temp.path() / "share" / "held.mp4").string());
    // The old dialog never returned: the share goes in the end, so that the
    // test fails rather than hangs.
    std::mutex mutex;
    std::condition_variable changed;
    bool over = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, fhtest::Scaled(30s), [&] { return over; })) share.Release();
    });
    AnalyFileRequest request;
    request.paths = {first, held};
    request.threads = 1;
    SDlgAnalyFile dlg(std::move(request));
    std::chrono::steady_clock::time_point cancelled;
    const int result = Run(dlg, [&] {
        ASSERT_TRUE(share.WaitForHeldRequest(fhtest::Scaled(30s)));
        cancelled = std::chrono::steady_clock::now();
        ClickClose(dlg, L"button");
    });
    const auto took = std::chrono::steady_clock::now() - cancelled;
    {
        const std::lock_guard lock(mutex);
        over = true;
        changed.notify_all();
    }
    watchdog.join();
    EXPECT_LT(took, fhtest::Scaled(5s)) << "the dialog waited for the share";
    EXPECT_EQ(result, 1);
    std::vector<std::wstring> sources;
    for (const ItemFileList::Ptr& row : dlg.TakeRows()) {
        sources.push_back(row->Text(ItemFileList::SourcePath));
    }
    EXPECT_EQ(sources, std::vector<std::wstring>{first});
    EXPECT_EQ(IntakeWorker::Held(), 1u);
    share.Release();
    EXPECT_TRUE(fhtest::PollUntil([] { return IntakeWorker::Held() == 0; }, fhtest::Scaled(10s)));
}

}  // namespace
