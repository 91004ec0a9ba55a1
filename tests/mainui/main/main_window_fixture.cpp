/*
 * Builds a sandboxed main window for each test and gives the tests helpers to drive it. The
 * constructor points the XDG folders into the test's home, resets the skin, style and font caches,
 * installs one fixed screen and fake platform services, and only then creates the SApplication
 * with the embedded resources, controls, named IDs, translation and global UI defs. The destructor
 * closes every registered dialog and undoes these steps in reverse. Tests open the window with
 * OpenMain, describe fake media with AddMedium, which FakeMediaSeams reads back by path, and list
 * files with ListFiles. The click, combo and tip helpers run the event loop until the window
 * answers.
 */
#include "tests/mainui/main/main_window_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "app/output/app_folders.h"
#include "base/files/drive_list.h"
#include "kit/app/style_pool_mgr.h"
#include "kit/ctrl/stab_ctrl.h"
#include "kit/gfx/gfx_res.h"
#include "kit/qt/qt_backend.h"
#include "kit/skin/skin_pool.h"
#include "mainui/analysis/analy_file_worker.h"
#include "mainui/uidefs/ui_tables.h"
#include "platform/utf.h"
#include "program/program_controls.h"
#include "uiext/combo/scombobox_ex.h"
#include "uiext/dialog/mgr_dlg_recall.h"

// Declares the embedded resource set that the constructor passes to SApplication as its resources.
KIT_DECLARE_EMBEDDED_FILES(FhResources);

namespace mainuitest {

using namespace kit;
using namespace kittest::qt;

namespace {

// Outside the client area of every window the fixture opens.
const CPoint kPointerParked(-50, -50);

}  // namespace

// Keeps the default layout unit that was in force, so the destructor can put it back after this
// fixture switches to dp.
MainWindowFixture::MainWindowFixture() : m_previousUnit(SLayoutSize::GetDefaultUnit()) {
    // The last argument 1 overwrites any value already set, so app data and the desktop both land
    // in the test's home folder.
    setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", home.File("desktop").c_str(), 1);
    // Runs only after XDG_DATA_HOME is set, so the app data folder is made under the test's home.
    EnsureAppDataDir();
    SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
    // Clears skins, styles and fonts left over from an earlier test, which would otherwise be
    // reused by the new application.
    SSkinPoolMgr::Instance().Reset();
    SStylePoolMgr::Instance().Reset();
    ClearFontCache();
    // One 1920x1080 screen at 96 dpi whose work area is 40 pixels shorter than the screen.
    screens = std::make_unique<FixedScreens>(std::vector<ScreenInfo>{
        {L"screen", CRect(0, 0, 1920, 1080), CRect(0, 0, 1920, 1040), 96, true}});
    // Clipboard, boxes, pickers and shell are the fixture's fakes, and the fourth service is left
    // null. The services go in before the application and are reset after it.
    m_services = std::make_unique<SScopedPlatformServices>(
        SPlatformServices{&clipboard, &boxes, &pickers, nullptr, &shell});
    app = std::make_unique<SApplication>(kit::qt::QtBackend::Current()->RenderFactory(),
                                         &FhResources(), L"MainClsFHVIDEOCOMPRESSOR");
    RegisterProgramControls(*app);
    m_provider = CreateResProvider(RES_PE);
    m_provider->Init(reinterpret_cast<WPARAM>(app->GetInstance()), 0);
    app->InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), TRUE);
    app->AddResProvider(m_provider, UiRes().UIDEF.XML_INIT);
    m_translation = std::make_unique<ProgramTranslation>(app->GetInstance());
    LoadGlobalUiDefs(m_defs, app->GetInstance(), L"default");
}

// Removes every dialog still in the recall registry and processes their events while the
// application still exists. Only then are the defs, translation, application and services torn
// down.
MainWindowFixture::~MainWindowFixture() {
    CMgrDlgRecall& registry = CMgrDlgRecall::Instance();
    // Iterates over a copy of the registry's windows, since RemoveWindow changes the registry
    // while the loop runs.
    const std::vector<HWND> windows = registry.GetWindows();
    for (const HWND window : windows) registry.RemoveWindow(window);
    ProcessPending();
    UnloadGlobalUiDefs(m_defs);
    m_translation.reset();
    app.reset();
    m_services.reset();
    SSkinPoolMgr::Instance().Reset();
    SStylePoolMgr::Instance().Reset();
    ClearFontCache();
    SLayoutSize::SetDefaultUnit(m_previousUnit);
}

// The new screen is 3840x2160 with a 40-pixel-shorter work area, at the dpi the test asks for.
void MainWindowFixture::UseOneScreenAt(int dpi) {
    // One screen service at a time: each restores the one before it.
    screens.reset();
    screens = std::make_unique<FixedScreens>(std::vector<ScreenInfo>{
        {L"screen", CRect(0, 0, 3840, 2160), CRect(0, 0, 3840, 2120), dpi, true}});
}

std::wstring MainWindowFixture::ConfigPath() const {
    return GetConfigIniPath();
}

// `before` edits the settings before the window is created, so the window is built from the edited
// values.
std::unique_ptr<TestMainDlg> MainWindowFixture::OpenMain(
    const std::function<void(OutParamManager&)>& before, MainWindowSeams seams) {
    auto main = std::make_unique<TestMainDlg>(ConfigPath(), std::move(seams));
    if (before) before(main->Settings());
    // A failed creation is reported, but the window is still returned.
    EXPECT_NE(main->CreateMain(), nullptr);
    // The settings pane is on the list page, which files bring up.
    if (auto* tabs = main->FindChildByName2<STabCtrl>(L"tab_main")) tabs->SetCurSel(1);
    ProcessPending();
    // Every test starts with the pointer off the window. Qt keeps the last
    // pointer position across windows and drops a move to the same place, so
    // a pointer left on a control by the previous test would never reach
    // that control of this window.
    MouseMove(main->GetHwnd(), kPointerParked);
    ProcessPending();
    return main;
}

// A null window gives (-1, -1), so a click on it lands outside any control instead of crashing.
CPoint MainWindowFixture::CentreOf(const SWindow* window) const {
    return window ? window->GetWindowRect().CenterPoint() : CPoint(-1, -1);
}

// Looks in the current page of tab_info first, then in the whole window. Returns null when neither
// has the name.
SWindow* MainWindowFixture::InPage(CMainDlg& main, const wchar_t* name) {
    auto* tabs = main.FindChildByName2<STabCtrl>(L"tab_info");
    SWindow* page = tabs ? tabs->GetCurPage() : nullptr;
    SWindow* found = page ? page->FindChildByName(name) : nullptr;
    return found ? found : main.FindChildByName(name);
}

// `waitForPaths` also waits up to 10 s for the window to stop asking about paths, for clicks that
// start such a check.
void MainWindowFixture::ClickNamed(CMainDlg& main, const wchar_t* name, bool waitForPaths) {
    SWindow* window = InPage(main, name);
    ASSERT_NE(window, nullptr) << "no window named " << std::string(name, name + wcslen(name));
    Click(main.GetHwnd(), CentreOf(window));
    ProcessPending();
    if (waitForPaths) WaitForPathAnswers(main);
}

void MainWindowFixture::WaitForPathAnswers(CMainDlg& main) {
    EXPECT_TRUE(ProcessUntil([&] { return !main.AsksAPath(); }, 10000));
}

// Gives an empty name when nothing has focus or the focus has no window.
std::wstring FocusedName(SHostWnd& host) {
    const SWindow* w = SWindowMgr::GetWindow(host.GetFocus());
    return w ? w->GetName() : L"";
}

// Presses Tab at most 40 times, stopping once `name` has focus. The result tells whether it got
// there.
bool TabTo(SHostWnd& host, const wchar_t* name) {
    for (int i = 0; i < 40 && FocusedName(host) != name; ++i) {
        KeyClick(host.GetHwnd(), Qt::Key_Tab);
    }
    return FocusedName(host) == name;
}

// Clicks btn_ok when `yes` is true, and btn_no otherwise.
std::optional<TipSeen> MainWindowFixture::AnswerTip(const std::function<void()>& act, bool yes) {
    return AnswerTipWith(act, [&](SHostWnd& tip) {
        Click(tip.GetHwnd(), CentreOf(tip.FindChildByName(yes ? L"btn_ok" : L"btn_no")));
    });
}

std::optional<TipSeen> MainWindowFixture::AnswerTipByKey(const std::function<void()>& act,
                                                         const wchar_t* focus, Qt::Key key) {
    return AnswerTipWith(act, [&](SHostWnd& tip) {
        if (focus) {
            EXPECT_TRUE(TabTo(tip, focus)) << "Tab never reached the button";
        }
        KeyClick(tip.GetHwnd(), key);
    });
}

// Runs `act` as the modal body. The script finds the open tip through the recall registry's owner
// window and records its title. It also walks everything under wnd_tip depth first, siblings and
// their children, keeping each non-empty text, and then answers the tip. If the script never ran,
// no tip was seen and the result is nullopt.
std::optional<TipSeen> MainWindowFixture::AnswerTipWith(
    const std::function<void()>& act, const std::function<void(SHostWnd&)>& answer) {
    TipSeen seen;
    const ModalOutcome outcome = RunModal(
        [&] {
            act();
            return 0;
        },
        [&] {
            HWND dialog = CMgrDlgRecall::Instance().GetOwnerWindow();
            SHostWnd* tip = SHostWnd::FromHwnd(dialog);
            // No tip host yet: returns without answering and without setting `seen`.
            if (!tip) return;
            if (SWindow* title = tip->FindChildByName(L"title_name"))
                seen.title = title->GetWindowText();
            if (SWindow* lines = tip->FindChildByName(L"wnd_tip")) {
                std::function<void(SWindow*)> collect = [&](SWindow* w) {
                    for (; w; w = w->GetNextSibling()) {
                        if (!w->GetWindowText().empty()) seen.lines.push_back(w->GetWindowText());
                        collect(w->GetFirstChild());
                    }
                };
                collect(lines->GetFirstChild());
            }
            answer(*tip);
        });
    EXPECT_FALSE(outcome.timedOut);
    ProcessPending();
    if (!outcome.scriptRan) return std::nullopt;
    return seen;
}

// Waits up to 10 s until the path question and the file intake have both ended.
void MainWindowFixture::WaitForIntake(TestMainDlg& main) {
    // A picker's start folder is asked first.
    EXPECT_TRUE(ProcessUntil([&] { return !main.AsksAPath() && !main.IsTakingFiles(); }, 10000));
}

// Runs the application's message loop as the modal body, and the script quits it once the item has
// been clicked. The item is hit at x 60, at y = 1 + index * itemHeight + itemHeight / 2, inside
// the drop-down. For example, an item height of 30 and index 2 give y = 76.
void MainWindowFixture::PickComboItem(CMainDlg& main, const wchar_t* name, int index,
                                      bool waitForPaths) {
    auto* combo = static_cast<SComboBoxEx*>(InPage(main, name));
    ASSERT_NE(combo, nullptr);
    bool opened = false;
    const ModalOutcome outcome =
        RunModal([&] { return app->GetMsgLoop()->Run(); },
                 [&] {
                     Click(main.GetHwnd(), CentreOf(combo));
                     SDropDownWnd* dd = combo->GetDropDownWnd();
                     opened = dd != nullptr;
                     if (dd) {
                         const int item = combo->GetListBox()->GetItemHeight();
                         Click(dd->GetHwnd(), CPoint(60, 1 + index * item + item / 2));
                     }
                     ProcessPending();
                     app->GetMsgLoop()->Quit(0);
                 });
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_TRUE(opened) << "the drop-down did not open";
    ProcessPending();
    if (waitForPaths) WaitForPathAnswers(main);
}

// Writes a real 4096-byte file of 'x' and stores its facts in the media map under the same path. A
// gif has no audio and a different format name.
void MainWindowFixture::AddMedium(const std::string& path, bool gif) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
    MCMediaInfo info;
    info.path = platform::Utf8ToWide(path);
    info.formatName = gif ? L"gif" : L"mov,mp4,m4a,3gp,3g2,mj2";
    info.duration = 10.0;
    info.fileSize = 4096;
    info.hasVideo = true;
    info.hasAudio = !gif;
    info.video.width = 640;
    info.video.height = 360;
    info.video.frameCount = 250;
    info.video.bitRate = 2000;
    info.audio.bitRate = 128;
    info.audio.channels = 2;
    (*media)[path] = info;
}

namespace {

// Room on every disk, so starting a row never depends on the test machine's
// free space.
class RoomyDisks final : public ShareCode::IDiskQuery {
public:
    // Every folder reports 1 << 40 bytes (1 TiB) free.
    std::optional<uint64_t> FreeBytes(const std::wstring&) const override {
        return uint64_t{1} << 40;
    }
    bool IsOwnWritableFolder(const std::wstring&) const override { return true; }
    // Only the home folder comes from the real system query.
    std::wstring HomeFolder() const override { return ShareCode::SystemDiskQuery().HomeFolder(); }
};

}  // namespace

// The disk fake is static, so the seams' pointer to it stays valid for as long as any window uses
// it. The lambda holds its own copy of the `media` handle, so facts added after this call are
// still found.
MainWindowSeams MainWindowFixture::FakeMediaSeams(std::shared_ptr<ICompressBackend> backend) {
    static const RoomyDisks roomy;
    MainWindowSeams seams;
    seams.batch.disks = &roomy;
    auto facts = media;
    // The converter is an empty pointer, so nothing is really converted.
    seams.list.analysis.createConverter = [] {
        return AnalyServices::ConverterPtr(nullptr, nullptr);
    };
    seams.list.analysis.openMedia = [facts](const std::string& path) {
        auto found = facts->find(path);
        // A path with no stored facts opens as null, as if it could not be read.
        return found == facts->end() ? nullptr : std::make_unique<MCMediaInfo>(found->second);
    };
    seams.batch.backend = std::move(backend);
    return seams;
}

// Analyses the paths on a worker and waits for it with Join, instead of going through the window's
// own intake. It then appends the rows, each given the current session's CompressParam; at()
// throws if that session has no parameters.
void MainWindowFixture::ListFiles(CMainDlg& main, const std::vector<std::string>& paths) {
    FileAdapter* list = main.List();
    ASSERT_NE(list, nullptr);
    const OutParamManager& settings = main.Settings();
    AnalyFileRequest request;
    for (const std::string& path : paths) request.paths.push_back(platform::Utf8ToWide(path));
    request.sessionType = settings.sessiontype;
    // Gives the worker the list's current paths and the list's own mutex, taken from the window.
    request.listedPaths = list->ListedPaths();
    request.listMutex = &list->ListMutex();
    request.needSourceDir = settings.needsourcedir;
    request.services = FakeMediaSeams().list.analysis;
    AnalyFileWorker worker(std::move(request), {});
    worker.Join();
    std::vector<ItemFileList::Ptr> rows = worker.TakeResult().rows;
    const std::vector<CompressParam> params(rows.size(),
                                            settings.sessions.at(settings.sessiontype));
    list->AppendRows(std::move(rows), params);
}

}  // namespace mainuitest
