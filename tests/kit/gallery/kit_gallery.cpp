// kit_gallery: one window with every control of the kit in its states, for a
// person to look at (and for tests to render).
//
//   kit_gallery [--scale 100|125|150|200] [--png FILE] [--focus NAME]
//
// Without --png the window opens on the screen until it is closed. With
// --png the window is rendered offscreen into FILE and the program exits.
// --focus presses Tab until the control NAME has the focus, so that it
// shows its focus ring.

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "kit/app/application.h"
#include "kit/core/layout_size.h"
#include "kit/host/shost_wnd.h"
#include "kit/qt/host_widget.h"
#include "kit/qt/qt_backend.h"
#include "kit/res/embedded_files.h"
#include "kit/res/res_provider.h"
#include "platform/utf.h"
#include "tests/kit/gallery/gallery_content.h"
#include "tests/kit/gif_maker.h"

KIT_DECLARE_EMBEDDED_FILES(KitGalleryResources);

namespace {

struct Options {
    int scale = 100;
    std::string png;
    std::wstring focus;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value != "100" && value != "125" && value != "150" && value != "200") {
                return false;
            }
            options.scale = std::atoi(value.c_str());
        } else if (arg == "--png" && i + 1 < argc) {
            options.png = argv[++i];
        } else if (arg == "--focus" && i + 1 < argc) {
            options.focus = platform::Utf8ToWide(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

// Tabs through the window as a user would until `name` has the focus;
// false when no round reaches it.
bool TabTo(kit::SHostWnd& window, const std::wstring& name) {
    const kit::SWindow* target = window.FindChildByName(name);
    if (!target) return false;
    for (int i = 0; i < 200 && !target->IsFocused(); ++i) {
        window.SendMessage(kit::WM_KEYDOWN, kit::VK_TAB, 0);
        window.SendMessage(kit::WM_KEYUP, kit::VK_TAB, 0);
    }
    return target->IsFocused() != kit::FALSE;
}

// Closing the gallery window ends the program.
class GalleryWindow : public kit::SHostWnd {
public:
    GalleryWindow() : SHostWnd(L"LAYOUT:XML_GALLERY") {}

protected:
    void OnFinalMessage(kit::HWND hwnd) override {
        SHostWnd::OnFinalMessage(hwnd);
        QApplication::quit();
    }
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: kit_gallery [--scale 100|125|150|200] [--png FILE] [--focus NAME]\n");
        return 2;
    }
    if (!options.png.empty() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    kit::qt::QtBackend::PrepareEnvironment();
    QApplication qapp(argc, argv);
    kit::qt::QtBackend backend;
    kit::SLayoutSize::SetDefaultUnit(kit::LayoutUnit::dp);

    kit::SApplication app(backend.RenderFactory(), &KitGalleryResources(), L"KitGallery");
    // The animation the GIF player shows is made at start, into a folder of
    // this run that the skins read as "GIF:ANIM".
    QTemporaryDir animFolder;
    if (animFolder.isValid()) {
        const std::string folder = animFolder.path().toStdString();
        std::ofstream(folder + "/anim.gif", std::ios::binary)
            << kittest::MakeGif(24, 24, {{0, 40}, {1, 40}, {2, 40}, {3, 40}});
        std::ofstream(folder + "/uires.idx")
            << "<resource><GIF><file name=\"ANIM\" path=\"anim.gif\"/></GIF></resource>";
        auto files = kit::CreateResProvider(kit::RES_FILE);
        const std::wstring wideFolder = animFolder.path().toStdWString();
        files->Init(reinterpret_cast<kit::WPARAM>(wideFolder.c_str()), 0);
        app.AddResProvider(files, nullptr);
    }
    auto provider = kit::CreateResProvider(kit::RES_PE);
    provider->Init(reinterpret_cast<kit::WPARAM>(app.GetInstance()), 0);
    app.AddResProvider(provider, L"UIDEF:XML_INIT");

    GalleryWindow window;
    if (!window.CreateEx(nullptr, kit::WS_POPUP | kit::WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "kit_gallery: the window could not be made\n");
        return 1;
    }
    window.SetScale(options.scale);
    kitgallery::FillGallery(window);
    if (!options.focus.empty() && !TabTo(window, options.focus)) {
        std::fprintf(stderr, "kit_gallery: Tab does not reach the control\n");
        return 1;
    }
    // A picture keeps the whole window; on screen it is centred (and fitted).
    if (options.png.empty()) window.CenterWindow(nullptr);

    if (!options.png.empty()) {
        auto* widget = backend.Hosts().Widget(window.GetHwnd());
        const QImage image = widget ? widget->RenderToImage() : QImage();
        const bool saved =
            !image.isNull() && image.save(QString::fromStdString(options.png), "PNG");
        window.DestroyWindow();
        if (!saved) {
            std::fprintf(stderr, "kit_gallery: could not write %s\n", options.png.c_str());
            return 1;
        }
        return 0;
    }
    window.ShowWindow(kit::SW_SHOWNORMAL);
    return qapp.exec();
}
