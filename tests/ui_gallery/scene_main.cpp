// The main window with its caption and bottom bars (offline): both
// sessions on the welcome page and on the file list page with the settings
// pane, empty and with a row in every state. Settings, work folders and
// the rows' files live in a temporary folder of the gallery, never in the
// user's.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "app/output/app_folders.h"
#include "app/rows/row_estimate.h"
#include "kit/ctrl/stab_ctrl.h"
#include "mainui/analysis/analy_file_worker.h"
#include "mainui/analysis/row_thumbnail.h"
#include "mainui/main/main_bars.h"
#include "mainui/main/main_dlg.h"
#include "platform/utf.h"
#include "tests/mainui/filelist/filelist_states.h"
#include "tests/ui_gallery/scene.h"
#include "tests/uiext/tip/tip_gallery.h"
#include "uiext/list/smc_list_view_ex.h"
#include "uiext/tooltip/mgr_tooltip.h"
#include "uiext/tooltip/tooltip_cmn.h"

namespace uigallery {

namespace {

// The gallery's own settings folder, made on first use and removed when
// the gallery ends.
class GallerySettingsDir {
public:
    // The folder name carries the process id, so two galleries running at once do not share
    // settings. Errors go into error_code and are ignored. XDG_DATA_HOME is overwritten (third
    // argument 1) before EnsureAppDataDir runs, so the app's data folder is sought under the
    // gallery's folder.
    GallerySettingsDir() {
        std::error_code error;
        m_dir = std::filesystem::temp_directory_path(error) /
                ("fh_ui_gallery_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir, error);
        setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        EnsureAppDataDir();
    }
    // Removes the whole tree, including the media files that MakeMainWithRows writes; failures are
    // ignored.
    ~GallerySettingsDir() {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
    // Copies are deleted because each copy would remove the same folder when destroyed.
    GallerySettingsDir(const GallerySettingsDir&) = delete;
    GallerySettingsDir& operator=(const GallerySettingsDir&) = delete;

private:
    std::filesystem::path m_dir;
};

std::wstring GalleryConfigPath() {
    // The static is constructed on the first call, so the environment is set before
    // GetConfigIniPath is read; it is destroyed at program exit, which removes the folder.
    static const GallerySettingsDir dir;
    return GetConfigIniPath();
}

std::unique_ptr<kit::SHostWnd> MakeMain(int session, bool listPage) {
    // Session and output are set before Create so the window is built with them. WM_INITDIALOG is
    // then sent by hand, and tab index 1 selects the file list page.
    auto main = std::make_unique<CMainDlg>(GalleryConfigPath(), MakeMainWindowSeams({}));
    main->Settings().sessiontype = session;
    main->Settings().output = L"/home/user/Videos/Compressed";
    if (!main->Create(nullptr)) return nullptr;
    main->SendMessage(kit::WM_INITDIALOG);
    if (listPage) {
        if (auto* tabs = main->FindChildByName2<kit::STabCtrl>(L"tab_main")) tabs->SetCurSel(1);
    }
    return main;
}

// Rows read these facts instead of the engine's.
using MediaMap = std::map<std::string, MCMediaInfo>;

// One row per state of filelisttest::GalleryStates(), with thumbnails.
std::unique_ptr<kit::SHostWnd> MakeMainWithRows(int session) {
    const bool gif = session == kSessionGif;
    auto media = std::make_shared<MediaMap>();
    MainWindowSeams seams = MakeMainWindowSeams({});
    // The analysis gets a converter pointer holding nothing, and media facts come from the map
    // below.
    seams.list.analysis.createConverter = [] {
        return AnalyServices::ConverterPtr(nullptr, nullptr);
    };
    // The lambda holds the shared map, so the map outlives every copy of the seams. A path that is
    // not in the map gives null.
    seams.list.analysis.openMedia = [media](const std::string& path) {
        auto found = media->find(path);
        return found == media->end() ? nullptr : std::make_unique<MCMediaInfo>(found->second);
    };
    // Copied before seams is moved into the window, because the worker request below needs the
    // same services.
    const AnalyServices analysis = seams.list.analysis;
    auto main = std::make_unique<CMainDlg>(GalleryConfigPath(), std::move(seams));
    main->Settings().sessiontype = session;
    main->Settings().output = L"/home/user/Videos/Compressed";
    if (!main->Create(nullptr)) return nullptr;
    main->SendMessage(kit::WM_INITDIALOG);
    FileAdapter* list = main->List();
    if (!list) return nullptr;

    // The media folder sits beside the config file inside the gallery folder, so it is removed
    // with it.
    const std::filesystem::path folder =
        std::filesystem::path(platform::WideToUtf8(GalleryConfigPath())).parent_path() / "media";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const char* names[] = {"Holiday by the sea", "Interview take 2", "Concert encore",
                           "Drone flight",       "Birthday party",   "Cooking class",
                           "Broken upload"};
    const size_t count = filelisttest::GalleryStates().size();
    // Through the add dialog's worker, as the window lists files.
    AnalyFileRequest request;
    request.sessionType = session;
    request.listMutex = &list->ListMutex();
    request.services = analysis;
    // The row count is the smaller of the state count and the seven names. Facts grow with i: for
    // i 2, duration is 30+94=124 s, the size is 4096+14×1048576 bytes, there are 140 frames and
    // the video bitrate is 2900.
    for (size_t i = 0; i < count && i < std::size(names); ++i) {
        const std::string path =
            (folder / (std::string(names[i]) + (gif ? ".gif" : ".mp4"))).string();
        // Each row gets a real 4096-byte file on disk; the temporary stream closes at the end of
        // the statement.
        std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
        MCMediaInfo info;
        info.path = platform::Utf8ToWide(path);
        info.formatName = gif ? L"gif" : L"mov,mp4,m4a,3gp,3g2,mj2";
        info.duration = 30.0 + 47.0 * static_cast<double>(i);
        info.fileSize = 4096 + 1048576 * static_cast<int64_t>(i * 7);
        info.hasVideo = true;
        info.hasAudio = !gif;
        info.video.width = gif ? 480 : 1920;
        info.video.height = gif ? 270 : 1080;
        info.video.frameCount = 120 + 10 * i;
        info.video.bitRate = 1500 + 700 * static_cast<int64_t>(i);
        info.audio.bitRate = 128;
        info.audio.channels = 2;
        (*media)[path] = info;
        request.paths.push_back(info.path);
    }
    // Join blocks until analysis ends, so the rows are ready here without a message loop.
    AnalyFileWorker worker(std::move(request), {});
    worker.Join();
    std::vector<ItemFileList::Ptr> rows = worker.TakeResult().rows;
    std::vector<CompressParam> params;
    for (const ItemFileList::Ptr& row : rows) {
        // One parameter per row, in row order, taken from the session's settings and the row's
        // facts.
        params.push_back(MakeRowParam(main->Settings().sessions[session], row->GetFacts()));
    }
    list->AppendRows(std::move(rows), params);
    for (int i = 0; i < list->GetItemCount(); ++i) {
        ItemFileList* row = list->Row(i);
        // Row i takes the i-th gallery state, which exists because rows were limited to the state
        // count.
        row->SetState(filelisttest::GalleryStates()[static_cast<size_t>(i)]);
        // Row 1 stays without a thumbnail. The others set theirs under the list mutex, as the
        // list's own updates do.
        if (i != 1) {
            const std::lock_guard<std::mutex> lock(list->ListMutex());
            SetRowThumbnail(*row, filelisttest::MakeThumbnail(i));
        }
        // Rows 2 and 4 show partial progress; any row whose state has the failed bit shows an
        // error text.
        if (i == 2) row->SetProgress(45);
        if (i == 4) row->SetProgress(70);
        if (row->State() & ItemFileList::ROW_FAILED) {
            row->SetErrorText(L"Error Message: Insufficient disk space.");
        }
    }
    // Notified once after all edits, and the empty button is brought in line with a list that now
    // has rows.
    list->NotifyChanged();
    main->UpdateEmptyButton();
    return main;
}

// The rows' scene during a batch: "Cancel All" and the total progress strip.
std::unique_ptr<kit::SHostWnd> MakeMainRunning(int session) {
    auto host = MakeMainWithRows(session);
    auto* main = dynamic_cast<CMainDlg*>(host.get());
    // A null host or one that is not the main dialog is returned unchanged.
    if (!main) return host;
    const wchar_t* name = session == kSessionGif ? L"btn_gif_start" : L"btn_video_start";
    if (auto* tabs = main->FindChildByName2<kit::STabCtrl>(L"tab_info")) {
        if (kit::SWindow* page = tabs->GetCurPage()) {
            if (kit::SWindow* button = page->FindChildByName(name)) {
                // The current info page's start button is turned into the cancel-all button: its
                // text, its skin, and the ID that clicks report.
                button->SetWindowText(button->TrText(L"全部取消"));
                button->SetAttribute(L"skin", L"skin_btn_cancel_all", kit::FALSE);
                button->SetID(kIdCancelAll);
            }
        }
    }
    main->ShowTotalProgress();
    // The timer message is sent at once so the total progress strip shows an update without
    // waiting for the timer.
    main->SendMessage(kit::WM_TIMER, TIMER_TOTAL_PROGRESS);
    return host;
}

// The rows' scene with the focus ring after Tab from `before` (to the next
// tab stop), with the list's current row `row` when given.
std::unique_ptr<kit::SHostWnd> MakeMainRing(const wchar_t* before, int row = -1) {
    auto host = MakeMainWithRows(kSessionVideo);
    if (!host) return host;
    auto* list = host->FindChildByName2<kit::SMCListViewEx>(L"lv_convert");
    // The current row is set before the focus moves, so the ring can land on it.
    if (list && row >= 0) list->SetSel(row);
    auto* tabs = host->FindChildByName2<kit::STabCtrl>(L"tab_info");
    kit::SWindow* page = tabs ? tabs->GetCurPage() : nullptr;
    // The starting control is looked up first on the current info page and then anywhere in the
    // window; key down and up for Tab then move the focus to the next stop.
    kit::SWindow* from = page ? page->FindChildByName(before) : nullptr;
    if (!from) from = host->FindChildByName(before);
    if (from) from->SetFocus();
    host->SendMessage(kit::WM_KEYDOWN, kit::VK_TAB);
    host->SendMessage(kit::WM_KEYUP, kit::VK_TAB);
    return host;
}

// The rows' scene with the pointer resting on row 0's `button`: its tip.
SceneWindows MakeMainRowTip(const wchar_t* button) {
    SceneWindows windows;
    auto host = MakeMainWithRows(kSessionVideo);
    auto* list = host ? host->FindChildByName2<kit::SMCListViewEx>(L"lv_convert") : nullptr;
    kit::SItemPanel* row = list ? list->GetItemPanel(0) : nullptr;
    kit::SWindow* target = row ? row->FindChildByName(button) : nullptr;
    if (!target) return windows;
    // The pointer rests at the centre of the button's window rectangle. If the button gives no
    // tip, or the tip does not show, empty windows are returned and the host is dropped.
    const kit::CPoint at = target->GetWindowRect().CenterPoint();
    kit::SwndToolTipInfo tip;
    if (!target->UpdateToolTip(at, tip) || !tipgallery::ShowTooltip(*host, at, tip.strTip)) {
        return windows;
    }
    auto* manager = dynamic_cast<kit::SMgrTooltip*>(host->GetToolTip());
    // The captured popup is the tooltip manager's common tip window.
    windows.popups = {manager->GetCommonTip()->GetHwnd()};
    windows.host = std::move(host);
    return windows;
}

}  // namespace

void AddMainScenes(SceneList& scenes) {
    scenes.Add("main", "video-welcome", [] { return MakeMain(kSessionVideo, false); });
    scenes.Add("main", "video-settings", [] { return MakeMain(kSessionVideo, true); });
    scenes.Add("main", "gif-welcome", [] { return MakeMain(kSessionGif, false); });
    scenes.Add("main", "gif-settings", [] { return MakeMain(kSessionGif, true); });
    scenes.Add("main", "video-rows", [] { return MakeMainWithRows(kSessionVideo); });
    scenes.Add("main", "gif-rows", [] { return MakeMainWithRows(kSessionGif); });
    scenes.Add("main", "video-running", [] { return MakeMainRunning(kSessionVideo); });
    // The ring on the blue buttons and on the list's current row.
    scenes.Add("main", "ring-compress-all", [] { return MakeMainRing(L"btn_video_outputdir"); });
    scenes.Add("main", "ring-add-files", [] { return MakeMainRing(L"tag_gif"); });
    // Starts from the clear-list button with list row 2 current.
    scenes.Add("main", "ring-row", [] { return MakeMainRing(L"btn_empty", 2); });
    // The tips of a row's settings and remove buttons.
    scenes.AddLayered("main", "tip-row-settings",
                      [](int) { return MakeMainRowTip(L"btn_compressset"); });
    scenes.AddLayered("main", "tip-row-remove",
                      [](int) { return MakeMainRowTip(L"btn_lvremove"); });
}

}  // namespace uigallery
