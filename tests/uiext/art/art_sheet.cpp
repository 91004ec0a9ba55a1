// Contact sheets of the program's skins, for a person to look at:
//   art_sheet [--scale 100|125|150|200|250|300] [--per-page N] --png-dir DIR
// writes DIR/art-SCALE-N.png (a page of skins each, every state side by
// side) offscreen and prints one line per file.

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/qt/qt_backend.h"
#include "tests/uiext/art/art_support.h"

namespace {

// The scale defaults to 100 and the page size to 26 skins. The directory has no default, so it
// must be given.
struct Options {
    int scale = 100;
    int perPage = 26;
    std::string dir;
};

// Returns false on an unknown option or on one without its value. It then checks ranges: a scale
// from 100 to 300 in steps of 25 (125 passes, 110 fails), a positive page size and a non-empty
// directory. atoi returns 0 for text that is not a number, which fails these checks.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            options.scale = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--per-page") == 0 && i + 1 < argc) {
            options.perPage = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--png-dir") == 0 && i + 1 < argc) {
            options.dir = argv[++i];
        } else {
            return false;
        }
    }
    return options.scale >= 100 && options.scale <= 300 && options.scale % 25 == 0 &&
           options.perPage > 0 && !options.dir.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: art_sheet [--scale 100|125|...|300] [--per-page N] --png-dir DIR\n");
        return 2;
    }
    // Renders without a display unless the caller has already chosen a Qt platform.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kit::qt::QtBackend::PrepareEnvironment();
    QApplication qapp(argc, argv);
    kit::qt::QtBackend backend;
    int failed = 0;
    {
        // Inside this block, art is destroyed before backend and qapp.
        arttest::ProgramArt art(backend.RenderFactory());
        if (!art.Loaded()) {
            std::fprintf(stderr, "art_sheet: the skin files did not load\n");
            return 1;
        }
        std::vector<arttest::SkinRef> skins = art.Skins();
        // The system pictures come after the skins, so they land on the last pages.
        skins.insert(skins.end(), art.SystemPictures().begin(), art.SystemPictures().end());
        const auto perPage = static_cast<size_t>(options.perPage);
        // Pages are numbered from 1. With 60 skins and 26 per page, pages 1, 2 and 3 start at 0,
        // 26 and 52, and the last page holds 8.
        for (size_t first = 0, page = 1; first < skins.size(); first += perPage, ++page) {
            const QImage sheet = arttest::DrawSkinSheet(skins, first, perPage, options.scale);
            const std::string file = options.dir + "/art-" + std::to_string(options.scale) + "-" +
                                     std::to_string(page) + ".png";
            // A page that fails is counted and the remaining pages are still written. Any failure
            // makes the exit code 1.
            if (sheet.isNull() || !sheet.save(QString::fromStdString(file), "PNG")) {
                std::fprintf(stderr, "art_sheet: could not write %s\n", file.c_str());
                ++failed;
                continue;
            }
            std::printf("png=%s size=%dx%d\n", file.c_str(), sheet.width(), sheet.height());
        }
    }
    return failed == 0 ? 0 : 1;
}
