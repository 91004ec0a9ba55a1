/*
 * Builds the shared world for the file-list tests around a FileAdapter and a recording owner.
 * ListSetup wires the adapter's services to scripts: tips are recorded and answered from a queue,
 * reveals and row-settings dialogs go to the test's handlers, and media is answered from a map of
 * facts. AddRows writes a small file per source, registers its facts and runs it through the add
 * dialog's AnalyFileWorker. It then gives every new row the current session's record and estimate
 * and appends rows and records together. CreateFileList builds the list window from the row
 * template in kListXml, and ShowEveryState fills it with one row per gallery state, with drawn
 * thumbnails, progress and error text.
 */
#include "tests/mainui/filelist/filelist_states.h"

#include <filesystem>
#include <fstream>

#include "app/output/size_text.h"
#include "kit/app/application.h"
#include "kit/gfx/render_factory.h"
#include "mainui/analysis/analy_file_worker.h"
#include "mainui/analysis/row_thumbnail.h"
#include "platform/utf.h"

namespace filelisttest {

using namespace kit;

// The list of the main window's PAGE_CONVERT with its row template. The
// header is hidden; its one column spans the row.
const wchar_t* const kListXml =
    LR"(
<mclistviewex name="lv_convert" pos="0,0,-0,-0" headerHeight="0" canSwapItem="0" colorBkgnd="#FFFFFF" vscrollshow="1" hscrollshow="0">
  <header2 matchParent="1" visible="0"><items><item width="1"/></items></header2>
  <template itemHeight="92" colorBkgnd="#FFFFFF">
    <window name="col1" trCtx="lv_convert" pos="0,0,-0,-0">
      <img name="img_lv" pos="12,11" size="124,70" skin="skin_lv_thumb" keepAspect="1" colorBkgnd="#F2F3F5"/>
      <text name="videoname" pos="150,10,-280,30" class="ft-wryh-14--ct-333333" align="left" pathEllipsis="1"/>
      <window name="win_videoinfo" pos="150,34,-280,70">
        <text name="videoformat" pos="0,0" size="-1,18" class="ft-wryh-12--ct-828282"/>
        <text name="videotime" pos="[12,0" size="-1,18" class="ft-wryh-12--ct-828282"/>
        <text name="videodpi" pos="0,18" size="-1,18" class="ft-wryh-12--ct-828282"/>
        <text name="videocannel" pos="[12,18" size="-1,18" class="ft-wryh-12--ct-828282"/>
        <text name="videobitrate" pos="[12,18" size="-1,18" class="ft-wryh-12--ct-828282"/>
      </window>
      <window name="win_gifinfo" pos="150,34,-280,70" visible="0">
        <text name="videoformat" pos="0,0" size="-1,18" class="ft-wryh-12--ct-828282"/>
        <text name="videotime" pos="[12,0" size="-1,18" class="ft-wryh-12--ct-828282"/>
        <text name="videoframe" pos="0,18" size="-1,18" class="ft-wryh-12--ct-828282"/>
        <text name="videowidth" pos="[12,18" size="-1,18" class="ft-wryh-12--ct-828282"/>
        <text name="videohigh" pos="[12,18" size="-1,18" class="ft-wryh-12--ct-828282"/>
      </window>
      <text name="videosize" pos="150,70" size="-1,18" class="ft-wryh-12--ct-333333"/>
      <text name="img_arrow" pos="[8,70" size="-1,18" class="ft-wryh-12--ct-828282" text="→"/>
      <text name="videotosize" pos="[8,70" size="-1,18" class="ft-wryh-12--ct-009BFF"/>
      <window name="win_lvprogresswin" pos="-270,36" size="150,20" visible="0">
        <progress name="videoprogress" pos="0,7" size="70,6" bkgndSkin="skin_progress_empty" posSkin="skin_progress_pos" min="0" max="100"/>
        <text name="progressvalue" pos="[6,1" size="-1,18" class="ft-wryh-12--ct-8A8F8D"/>
        <imgbtn name="btn_errortip" pos="[4,2" size="16,16" skin="skin_btn_errortip" visible="0"/>
      </window>
      <text name="video_wait" pos="-270,37" size="-1,18" class="ft-wryh-12--ct-8A8F8D" text="待处理"/>
      <imgbtn name="btn_videostatus" pos="-108,34" size="24,24" skin="skin_btn_start" cursor="hand"/>
      <imgbtn name="btn_compressset" pos="[2,34" size="24,24" skin="skin_btn_allset" cursor="hand"/>
      <imgbtn name="btn_openlvfile" pos="[2,34" size="24,24" skin="skin_btn_openlvfile" cursor="hand"/>
      <imgbtn name="btn_lvremove" pos="[2,34" size="24,24" skin="skin_btn_lvremove" cursor="hand"/>
      <window pos="12,-1,-12,-0" colorBkgnd="#EEEEEE"/>
    </window>
  </template>
</mclistviewex>)";

// Records the row's title with its entry's level, or -1 for a row without an entry, then returns
// whatever startStopAnswer holds.
bool RecordingListOwner::StartOrStopRow(ItemFileList& row, const CompressParam* param) {
    startStops.emplace_back(row.Text(ItemFileList::Title), param ? param->compresslevel : -1);
    return startStopAnswer;
}

ListSetup::ListSetup(SMCListViewEx* list) {
    // Output goes to the out folder under the test directory, which the adapter test fixture
    // creates.
    owner.settings.output = platform::Utf8ToWide(dir.File("out"));
    owner.settings.sessiontype = kSessionVideo;
    // Video rows start at level 50, and GIF rows at 65 with a scale of 100; the worked numbers in
    // the adapter tests assume these values.
    owner.settings.sessions[kSessionVideo].compresslevel = 50;
    owner.settings.sessions[kSessionGif].compresslevel = 65;
    owner.settings.sessions[kSessionGif].pixscale = 100;
    owner.settings.needsourcedir = false;
    owner.settings.createdir = false;

    FileListServices services;
    auto tipScript = tips;
    // Each tip request is recorded, then answered from the front of the answers queue; an empty
    // queue answers 1, which removal treats as a confirmation.
    services.askTip = [tipScript](const TipRequest& request) {
        tipScript->shown.push_back(request);
        if (tipScript->answers.empty()) return 1;
        const int answer = tipScript->answers.front();
        tipScript->answers.pop_front();
        return answer;
    };
    // Every reveal is recorded whether it succeeds or not; revealSucceeds decides the answer.
    services.revealFile = [this](const std::wstring& path) {
        revealed.push_back(path);
        return revealSucceeds;
    };
    // Without a scripted rowSettings the dialog answers false.
    services.editRowSettings = [this](int32_t session, const ItemFileList& row,
                                      const CompressParam& param, int64_t recommended,
                                      RowSettingsResult& result) {
        return rowSettings && rowSettings(session, row, param, recommended, result);
    };
    auto facts = media;
    // The converter factory yields an empty pointer; openMedia answers from the media map with a
    // copy of the stored facts, or nullptr for a path never registered.
    analysis.createConverter = [] { return AnalyServices::ConverterPtr(nullptr, nullptr); };
    analysis.openMedia = [facts](const std::string& path) {
        auto found = facts->find(path);
        return found == facts->end() ? nullptr : std::make_unique<MCMediaInfo>(found->second);
    };
    services.analysis = analysis;
    // Adopt takes over the new adapter's reference, which the destructor drops before the folder
    // goes.
    adapter = SAutoRefPtr<FileAdapter>::Adopt(new FileAdapter(list, &owner, std::move(services)));
}

ListSetup::~ListSetup() {
    // Rows go before the folder they point into.
    adapter = nullptr;
}

void ListSetup::AddRows(const std::vector<SourceFacts>& sources) {
    std::vector<ItemFileList::Ptr> rows;
    for (const SourceFacts& source : sources) {
        // Each source gets a real 4096-byte file, matching the fileSize given in its facts.
        const std::string path = dir.File(source.name);
        std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
        MCMediaInfo info;
        info.path = platform::Utf8ToWide(path);
        // GIF sources have no audio stream; video sources carry audio with the given rate and
        // channels.
        info.formatName = source.gif ? L"gif" : L"mov,mp4,m4a,3gp,3g2,mj2";
        info.duration = source.seconds;
        info.fileSize = 4096;
        info.hasVideo = true;
        info.hasAudio = !source.gif;
        info.video.width = source.width;
        info.video.height = source.height;
        info.video.frameCount = source.frames;
        info.video.bitRate = source.videoKbps;
        info.audio.bitRate = source.audioKbps;
        info.audio.channels = source.channels;
        (*media)[path] = info;
        // Through the add dialog's worker, in the source's own session.
        AnalyFileRequest request;
        request.paths = {info.path};
        request.sessionType = source.gif ? kSessionGif : kSessionVideo;
        // Paths already in the list are passed to the worker, which leaves them out, so a repeated
        // add yields no row.
        request.listedPaths = adapter->ListedPaths();
        request.listMutex = &adapter->ListMutex();
        request.services = analysis;
        AnalyFileWorker worker(std::move(request), {});
        worker.Join();
        // A refused path yields no row, so there may be fewer rows than sources.
        for (ItemFileList::Ptr& row : worker.TakeResult().rows) rows.push_back(std::move(row));
    }
    // The window gives each new row the session's record and its estimate.
    std::vector<CompressParam> params;
    // Copied once: every row in this call gets the current session's record, read from the owner's
    // settings at call time.
    const CompressParam session = owner.settings.sessions[owner.settings.sessiontype];
    for (const ItemFileList::Ptr& row : rows) {
        const ItemFileList::Facts facts = row->GetFacts();
        CompressParam param = session;
        // Level 50 of a 2000 kbit/s source gives 1000 kbit/s.
        param.bitrate = facts.videoBitRate * session.compresslevel / 100;
        // Only whole seconds count: durationUs / 1000000 is integer division, so 90.9 s counts as
        // 90; the default 10 s source gives (128 + 1000) × 1000 × 10 / 8 = 1,410,000 bytes.
        const int64_t bytes =
            (facts.audioBitRate + param.bitrate) * 1000 * (facts.durationUs / 1000000) / 8;
        FormatFileSize(bytes, param.sizetext);
        params.push_back(param);
    }
    // params holds one record per row in the same order, so each row is appended with its own
    // entry.
    adapter->AppendRows(std::move(rows), params);
}

SMCListViewEx* CreateFileList(SWindow* parent) {
    // Builds the list from kListXml under parent and returns nullptr unless the created window is
    // a SMCListViewEx.
    SWindow* created = parent->CreateChildrenFromXml(kListXml);
    if (!created || !created->IsClass(SMCListViewEx::GetClassName())) return nullptr;
    return static_cast<SMCListViewEx*>(created);
}

const std::vector<int32_t>& GalleryStates() {
    // Seven states, with running twice; ShowEveryState leaves the first running row without a
    // thumbnail and gives the second a progress of 45.
    static const std::vector<int32_t> states = {
        ItemFileList::ROW_READY,
        ItemFileList::ROW_RUNNING,
        ItemFileList::ROW_RUNNING,
        ItemFileList::ROW_CANCELLED,
        ItemFileList::ROW_STOPPING | ItemFileList::ROW_STOP_REQUESTED,
        ItemFileList::ROW_DONE,
        ItemFileList::ROW_DONE | ItemFileList::ROW_FAILED,
    };
    return states;
}

kit::SAutoRefPtr<kit::IBitmap> MakeThumbnail(int seed) {
    SApplication* app = SApplication::getSingletonPtr();
    // Without an application or a render factory no bitmap can be made, and the caller gets
    // nullptr.
    if (!app || !app->GetRenderFactory()) return nullptr;
    // A first frame of 195 x 110: sky over sea, a sun placed by the seed.
    constexpr int kWidth = 195;
    constexpr int kHeight = 110;
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth * kHeight));
    // The sun's centre x runs from 30 to 159: seed 2 gives 30 + 74 % 130 = 104.
    const int sunX = 30 + (seed * 37) % 130;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Rows above y = 62 form the sky, shading with y; rows below form the sea, shading
            // once every four rows.
            uint32_t colour = y < 62 ? 0xFF000000u | (0x6Au + y) << 16 | (0xA8u + y) << 8 | 0xE8u
                                     : 0xFF1E5A8Cu + static_cast<uint32_t>((y - 62) / 4);
            const int dx = x - sunX;
            const int dy = y - 30;
            // Within 12 pixels of (sunX, 30), since 144 = 12 × 12, the pixel takes the sun's
            // colour.
            if (dx * dx + dy * dy < 144) colour = 0xFFFFD34Eu;
            pixels[static_cast<size_t>(y * kWidth + x)] = colour;
        }
    }
    SAutoRefPtr<IBitmap> image = app->GetRenderFactory()->CreateBitmap();
    // A failed bitmap or a failed Init gives nullptr.
    if (!image || image->Init(kWidth, kHeight, pixels.data()) != S_OK) return nullptr;
    return image;
}

void ShowEveryState(ListSetup& setup, bool gif) {
    // The session is switched before adding, so AddRows gives each row that session's record.
    setup.owner.settings.sessiontype = gif ? kSessionGif : kSessionVideo;
    const char* names[] = {"Holiday by the sea", "Interview take 2", "Concert encore",
                           "Drone flight",       "Birthday party",   "Cooking class",
                           "Broken upload"};
    std::vector<SourceFacts> sources;
    for (size_t i = 0; i < GalleryStates().size(); ++i) {
        SourceFacts source;
        source.name = std::string(names[i]) + (gif ? ".gif" : ".mp4");
        source.gif = gif;
        // Each row differs: row i lasts 30 + 47 i seconds at 1500 + 700 i kbit/s, so row 2 lasts
        // 124 s at 2900 kbit/s.
        source.seconds = 30.0 + 47.0 * static_cast<double>(i);
        source.videoKbps = 1500 + 700 * static_cast<int64_t>(i);
        if (gif) {
            source.width = 480;
            source.height = 270;
            source.frames = 120 + 10 * i;
        }
        sources.push_back(source);
    }
    setup.AddRows(sources);
    for (size_t i = 0; i < GalleryStates().size(); ++i) {
        ItemFileList* row = setup.Adapter().Row(static_cast<int>(i));
        row->SetState(GalleryStates()[i]);
        // Row 1 is left without a thumbnail, so its panel shows none; the others are set while
        // holding the list mutex.
        if (i != 1) {
            const std::lock_guard<std::mutex> lock(setup.Adapter().ListMutex());
            SetRowThumbnail(*row, MakeThumbnail(static_cast<int>(i)));
        }
        if (i == 2) row->SetProgress(45);
        if (i == 4) row->SetProgress(70);
        // Every row with the failed bit, the done-and-failed row included, gets the error text
        // that its tip button shows.
        if (GalleryStates()[i] & ItemFileList::ROW_FAILED) {
            row->SetErrorText(L"Error Message: Insufficient disk space.");
        }
    }
    // One notification after all rows are set, so the list shows their final states.
    setup.Adapter().NotifyChanged();
}

}  // namespace filelisttest
