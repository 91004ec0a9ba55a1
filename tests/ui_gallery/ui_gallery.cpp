// ui_gallery: every window of the program in its typical states, for a
// person to look at and for tests to render.
//
//   ui_gallery [--scale 100|125|150|200] [--png-dir DIR]
//
// With --png-dir each window and state is rendered offscreen into
// DIR/<window>-<state>.png and one line per picture is printed:
//   png=FILE window=NAME size=WxH untranslated=N
// Without it the windows open on the screen one after another; closing one
// opens the next. Offscreen the windows stand on one large screen whose DPI
// is the scale, so windows that take their screen's scale take this one.

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "kit/app/application.h"
#include "kit/app/tooltip.h"
#include "kit/core/layout_size.h"
#include "kit/msg/native_window.h"
#include "kit/msg/screen_service.h"
#include "kit/qt/host_widget.h"
#include "kit/qt/qt_backend.h"
#include "kit/res/res_provider.h"
#include "kit/res/xml.h"
#include "kit/skin/skin_pool.h"
#include "mainui/uidefs/program_translation.h"
#include "mainui/uidefs/ui_def_loader.h"
#include "mainui/uidefs/ui_tables.h"
#include "program/program_controls.h"
#include "tests/ui_gallery/scene.h"
#include "uiext/combo/register_combo_ex.h"
#include "uiext/edit/register_edit_ex.h"
#include "uiext/edit/sctrl_edit_ex.h"
#include "uiext/header/sheader_ctrl_ex.h"
#include "uiext/image/simage_wnd_ex.h"
#include "uiext/list/smc_list_view_ex.h"
#include "uiext/part/register_part.h"
#include "uiext/star/sstars_rating.h"
#include "uiext/tooltip/mgr_tooltip.h"

KIT_DECLARE_EMBEDDED_FILES(FhResources);
KIT_DECLARE_EMBEDDED_FILES(UiGalleryResources);

namespace {

struct Options {
    int scale = 100;
    std::string pngDir;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value != "100" && value != "125" && value != "150" && value != "200") return false;
            options.scale = std::atoi(value.c_str());
        } else if (arg == "--png-dir" && i + 1 < argc) {
            options.pngDir = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Offscreen: one screen, large enough for any window, at the scale's DPI.
class GalleryScreen : public kit::IScreenService {
public:
    explicit GalleryScreen(int scale) : m_previous(kit::SetScreenService(this)) {
        m_screen.name = L"gallery";
        m_screen.rect = kit::CRect(0, 0, 7680, 4320);
        m_screen.workArea = m_screen.rect;
        m_screen.dpi = scale * 96 / 100;
        m_screen.primary = true;
    }
    ~GalleryScreen() override { kit::SetScreenService(m_previous); }
    GalleryScreen(const GalleryScreen&) = delete;
    GalleryScreen& operator=(const GalleryScreen&) = delete;

    std::vector<kit::ScreenInfo> GetScreens() override { return {m_screen}; }
    bool GetWindowScreen(kit::HWND window, kit::ScreenInfo& screen) override {
        if (!kit::IsWindow(window)) return false;
        screen = m_screen;
        return true;
    }

private:
    kit::ScreenInfo m_screen;
    kit::IScreenService* m_previous;
};

// The extension controls the program's layouts use ("edit2" too, which
// the program leaves unregistered, so that its look can be seen).
void RegisterControls(kit::SApplication& app) {
    kit::RegisterComboExControls(app);
    kit::RegisterPartControls(app);
    kit::RegisterIconExControl(app);
    app.RegisterWindowClass<kit::SCtrlEditEx>();
    app.RegisterWindowClass<kit::SHeaderCtrlEx>();
    app.RegisterWindowClass<kit::SMCListViewEx>();
    app.RegisterWindowClass<kit::SImageWndEx>();
    app.RegisterWindowClass<kit::SStarsRating>();
}

// The gallery's own skins (sample icons for the controls' scenes).
kit::SAutoRefPtr<kit::SSkinPool> LoadGallerySkins(kit::SApplication& app) {
    kit::SXmlDoc doc;
    if (!app.LoadXml(doc, L"values:gallery_skin")) return nullptr;
    auto pool = kit::SAutoRefPtr<kit::SSkinPool>::Adopt(new kit::SSkinPool());
    pool->LoadSkins(doc.RootElement());
    kit::SSkinPoolMgr::Instance().PushSkinPool(pool);
    return pool;
}

QImage RenderHost(kit::qt::QtBackend& backend, kit::HWND hwnd) {
    auto* widget = backend.Hosts().Widget(hwnd);
    return widget ? widget->RenderToImage() : QImage();
}

// The host with its pop-ups drawn over it where they stand, cut to the host.
QImage RenderLayered(kit::qt::QtBackend& backend, const uigallery::SceneWindows& windows) {
    auto* base = backend.Hosts().Widget(windows.host->GetHwnd());
    if (!base) return QImage();
    QImage image = base->RenderToImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (const kit::HWND popup : windows.popups) {
        auto* widget = backend.Hosts().Widget(popup);
        if (!widget || !widget->isVisible()) continue;
        painter.drawImage(widget->geometry().topLeft() - base->geometry().topLeft(),
                          widget->RenderToImage());
    }
    return image;
}

int CountLayeredUntranslated(const uigallery::SceneWindows& windows) {
    int count = uigallery::CountUntranslated(*windows.host);
    for (const kit::HWND popup : windows.popups) {
        const kit::SHostWnd* host = kit::SHostWnd::FromHwnd(popup);
        if (host && host->IsWindowVisible()) count += uigallery::CountUntranslated(*host);
    }
    return count;
}

// On the screen: the loop that waits for the shown window to go. The
// window's procedure is wrapped to see its end.
struct ShownWindow {
    kit::WNDPROC previous = nullptr;
    QEventLoop* loop = nullptr;
};
ShownWindow g_shown;

kit::LRESULT WatchProc(kit::HWND hwnd, kit::UINT message, kit::WPARAM wParam, kit::LPARAM lParam) {
    const kit::WNDPROC previous = g_shown.previous;
    if (message == kit::WM_NCDESTROY && g_shown.loop) g_shown.loop->quit();
    return kit::CallWindowProc(previous, hwnd, message, wParam, lParam);
}

// A host with pop-ups stays where it was made, so that they stay over it.
void ShowUntilClosed(kit::SHostWnd& host, bool centre) {
    QEventLoop loop;
    g_shown = {kit::SetWindowProc(host.GetHwnd(), &WatchProc), &loop};
    if (centre) host.CenterWindow(nullptr);
    host.ShowWindow(kit::SW_SHOWNORMAL);
    loop.exec();
    g_shown = {};
}

// SetScale lays the window out again at the new scale, but a window of a
// fixed size keeps its pixels: it gets its size times new / old scale.
void ScaleHost(kit::SHostWnd& host, int scale) {
    const int previous = host.GetScale();
    const kit::CRect before = host.GetWindowRect();
    host.SetScale(scale);
    const kit::SHostWndAttr& attr = host.GetHostAttr();
    const bool wrapW = attr.GetWidth().IsWrapContent();
    const bool wrapH = attr.GetHeight().IsWrapContent();
    if (previous <= 0 || previous == scale || (wrapW && wrapH)) return;
    const kit::CRect now = host.GetWindowRect();
    const int cx = wrapW ? now.Width() : before.Width() * scale / previous;
    const int cy = wrapH ? now.Height() : before.Height() * scale / previous;
    host.SetWindowPos(nullptr, 0, 0, cx, cy,
                      kit::SWP_NOMOVE | kit::SWP_NOZORDER | kit::SWP_NOACTIVATE);
}

void ShowPictureUntilClosed(const QImage& picture, const std::string& title) {
    QEventLoop loop;
    auto* label = new QLabel();  // deletes itself when closed
    label->setAttribute(Qt::WA_DeleteOnClose);
    label->setWindowTitle(QString::fromStdString(title));
    label->setPixmap(QPixmap::fromImage(picture));
    QObject::connect(label, &QObject::destroyed, &loop, &QEventLoop::quit);
    label->show();
    loop.exec();
}

struct Rendered {
    QImage image;
    int untranslated = 0;
};

// Makes the scene at the scale and renders it offscreen, or shows it on the
// screen until it is closed (an empty image then). False when it cannot be
// made.
bool RunScene(kit::qt::QtBackend& backend, const uigallery::Scene& scene, int scale, bool show,
              Rendered& out) {
    const std::string title = scene.window + "-" + scene.state;
    if (scene.makePicture) {
        out.image = scene.makePicture(scale);
        if (out.image.isNull()) return false;
        if (show) ShowPictureUntilClosed(out.image, title);
        return true;
    }
    uigallery::SceneWindows windows;
    if (scene.makeLayered) {
        windows = scene.makeLayered(scale);
    } else if (scene.make) {
        windows.host = scene.make();
    }
    if (!windows.host || !windows.host->GetHwnd()) return false;
    ScaleHost(*windows.host, scale);
    if (show) {
        ShowUntilClosed(*windows.host, !scene.makeLayered);
    } else if (scene.makeLayered) {
        out.image = RenderLayered(backend, windows);
        out.untranslated = CountLayeredUntranslated(windows);
    } else {
        out.image = RenderHost(backend, windows.host->GetHwnd());
        out.untranslated = uigallery::CountUntranslated(*windows.host);
    }
    while (!windows.keep.empty()) windows.keep.pop_back();
    if (kit::IsWindow(windows.host->GetHwnd())) windows.host->DestroyWindow();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: ui_gallery [--scale 100|125|150|200] [--png-dir DIR]\n");
        return 2;
    }
    if (!options.pngDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.pngDir, error);
        if (error) {
            std::fprintf(stderr, "ui_gallery: cannot make %s: %s\n", options.pngDir.c_str(),
                         error.message().c_str());
            return 1;
        }
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    const bool show = options.pngDir.empty();
    kit::qt::QtBackend::PrepareEnvironment();
    QApplication qapp(argc, argv);
    // The windows come one after another; closing one is not the end.
    QApplication::setQuitOnLastWindowClosed(false);
    kit::qt::QtBackend backend;
    kit::SLayoutSize::SetDefaultUnit(kit::LayoutUnit::dp);
    std::unique_ptr<GalleryScreen> screen;
    if (!show) screen = std::make_unique<GalleryScreen>(options.scale);

    // As the program starts: its resources with the UI definition and the
    // named ids, the English packs, the global definitions.
    kit::SApplication app(backend.RenderFactory(), &FhResources(), L"MainClsFHVIDEOCOMPRESSOR");
    RegisterProgramControls(app);
    auto provider = kit::CreateResProvider(kit::RES_PE);
    provider->Init(reinterpret_cast<kit::WPARAM>(app.GetInstance()), 0);
    app.InitXmlNamedID(NamedIdTable().data(), NamedIdCount(), kit::TRUE);
    app.AddResProvider(provider, UiRes().UIDEF.XML_INIT);
    const ProgramTranslation translation(&FhResources());
    GlobalUiDefs defs;
    LoadGlobalUiDefs(defs, app.GetInstance(), L"default");
    // The gallery's own layouts.
    auto galleryProvider = kit::CreateResProvider(kit::RES_PE);
    galleryProvider->Init(reinterpret_cast<kit::WPARAM>(&UiGalleryResources()), 0);
    app.AddResProvider(galleryProvider, nullptr);
    const kit::SAutoRefPtr<kit::SSkinPool> gallerySkins = LoadGallerySkins(app);
    RegisterControls(app);
    auto tooltips = kit::SAutoRefPtr<kit::ToolTipFactory>::Adopt(new kit::ToolTipFactory());
    kit::SetToolTipFactory(tooltips.get());

    uigallery::SceneList scenes;
    uigallery::AddAllScenes(scenes);
    int failures = 0;
    for (const uigallery::Scene& scene : scenes.All()) {
        const std::string title = scene.window + "-" + scene.state;
        Rendered rendered;
        if (!RunScene(backend, scene, options.scale, show, rendered)) {
            std::fprintf(stderr, "ui_gallery: %s could not be made\n", title.c_str());
            ++failures;
            continue;
        }
        if (show) continue;
        const std::string file =
            (std::filesystem::path(options.pngDir) / (title + ".png")).string();
        if (rendered.image.isNull() || !rendered.image.save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "ui_gallery: could not write %s\n", file.c_str());
            ++failures;
        } else {
            std::printf("png=%s window=%s size=%dx%d untranslated=%d\n", file.c_str(),
                        title.c_str(), rendered.image.width(), rendered.image.height(),
                        rendered.untranslated);
        }
    }
    kit::SetToolTipFactory(nullptr);
    if (gallerySkins) kit::SSkinPoolMgr::Instance().PopSkinPool(gallerySkins);
    UnloadGlobalUiDefs(defs);
    return failures == 0 ? 0 : 1;
}
