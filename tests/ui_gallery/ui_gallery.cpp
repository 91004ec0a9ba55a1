// ui_gallery: every window of the program in its typical states, for a
// person to look at and for tests to render.
//
//   ui_gallery [--scale 100|125|150|200] [--png-dir DIR]
//
// With --png-dir each window and state is rendered offscreen into
// DIR/<window>-<state>.png and one line per picture is printed:
//   png=FILE window=NAME size=WxH untranslated=N
// Without it the windows open on the screen one after another; closing one
// opens the next.

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/startup/ui/program_controls.h"
#include "app/uidefs/program_translation.h"
#include "app/uidefs/ui_def_loader.h"
#include "app/uidefs/ui_tables.h"
#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/msg/native_window.h"
#include "kit/qt/host_widget.h"
#include "kit/qt/qt_backend.h"
#include "kit/res/res_provider.h"
#include "tests/ui_gallery/scene.h"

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

void ShowUntilClosed(kit::SHostWnd& host) {
    QEventLoop loop;
    g_shown = {kit::SetWindowProc(host.GetHwnd(), &WatchProc), &loop};
    host.CenterWindow(nullptr);
    host.ShowWindow(kit::SW_SHOWNORMAL);
    loop.exec();
    g_shown = {};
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
    kit::qt::QtBackend::PrepareEnvironment();
    QApplication qapp(argc, argv);
    // The windows come one after another; closing one is not the end.
    QApplication::setQuitOnLastWindowClosed(false);
    kit::qt::QtBackend backend;
    kit::SLayoutSize::SetDefaultUnit(kit::LayoutUnit::dp);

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

    uigallery::SceneList scenes;
    uigallery::AddAllScenes(scenes);
    int failures = 0;
    for (const uigallery::Scene& scene : scenes.All()) {
        const std::string title = scene.window + "-" + scene.state;
        std::unique_ptr<kit::SHostWnd> host = scene.make();
        if (!host || !host->GetHwnd()) {
            std::fprintf(stderr, "ui_gallery: %s could not be made\n", title.c_str());
            ++failures;
            continue;
        }
        // A window of a fixed size grows with the scale, as the program's
        // windows do on a screen of that DPI.
        const kit::CRect before = host->GetWindowRect();
        host->SetScale(options.scale);
        const kit::SHostWndAttr& attr = host->GetHostAttr();
        if (!attr.GetWidth().IsWrapContent() && !attr.GetHeight().IsWrapContent()) {
            host->SetWindowPos(nullptr, before.left, before.top, before.Width() * options.scale / 100,
                               before.Height() * options.scale / 100,
                               kit::SWP_NOZORDER | kit::SWP_NOACTIVATE);
        }
        if (options.pngDir.empty()) {
            ShowUntilClosed(*host);
            continue;
        }
        const std::string file = (std::filesystem::path(options.pngDir) / (title + ".png")).string();
        auto* widget = backend.Hosts().Widget(host->GetHwnd());
        const QImage image = widget ? widget->RenderToImage() : QImage();
        if (image.isNull() || !image.save(QString::fromStdString(file), "PNG")) {
            std::fprintf(stderr, "ui_gallery: could not write %s\n", file.c_str());
            ++failures;
        } else {
            std::printf("png=%s window=%s size=%dx%d untranslated=%d\n", file.c_str(), title.c_str(),
                        image.width(), image.height(), uigallery::CountUntranslated(*host));
        }
        host->DestroyWindow();
    }
    UnloadGlobalUiDefs(defs);
    return failures == 0 ? 0 : 1;
}
