// The main window with its caption and bottom bars (offline): both
// sessions on the welcome page and on the file list page with the settings
// pane. Settings and work folders live in a temporary folder of the
// gallery, never in the user's.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "app/output/app_folders.h"
#include "kit/ctrl/stab_ctrl.h"
#include "mainui/main/main_bars.h"
#include "mainui/main/main_dlg.h"
#include "tests/ui_gallery/scene.h"

namespace uigallery {

namespace {

// The gallery's own settings folder, made on first use and removed when
// the gallery ends.
class GallerySettingsDir {
public:
    GallerySettingsDir() {
        std::error_code error;
        m_dir = std::filesystem::temp_directory_path(error) /
                ("fh_ui_gallery_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir, error);
        setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        EnsureAppDataDir();
    }
    ~GallerySettingsDir() {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
    GallerySettingsDir(const GallerySettingsDir&) = delete;
    GallerySettingsDir& operator=(const GallerySettingsDir&) = delete;

private:
    std::filesystem::path m_dir;
};

std::wstring GalleryConfigPath() {
    static const GallerySettingsDir dir;
    return GetConfigIniPath();
}

std::unique_ptr<kit::SHostWnd> MakeMain(int session, bool listPage) {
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

}  // namespace

void AddMainScenes(SceneList& scenes) {
    scenes.Add("main", "video-welcome", [] { return MakeMain(kSessionVideo, false); });
    scenes.Add("main", "video-settings", [] { return MakeMain(kSessionVideo, true); });
    scenes.Add("main", "gif-welcome", [] { return MakeMain(kSessionGif, false); });
    scenes.Add("main", "gif-settings", [] { return MakeMain(kSessionGif, true); });
}

}  // namespace uigallery
