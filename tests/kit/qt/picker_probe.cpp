// Opens the kit's file picker (no owner, MP4 files) in the folder named
// second on the offscreen platform and writes what a test measures of it,
// once it shows that folder's entries, to the file named first: "font
// <pixels>", then "<part> <length>" lines in device pixels, among them
// "<column>-needs", the width the column's texts take. A third argument
// names a PNG file for a picture of it. The screen and its DPI come from
// the environment (QT_QPA_PLATFORM's offscreen options).

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/qt/qt_backend.h"
#include "kit/qt/svc/qt_file_dialogs.h"

namespace {

// What the test compares, or an empty list when a part is missing.
std::vector<std::pair<std::string, int>> Measure(QFileDialog& dialog) {
    const auto* lookIn = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    const auto* sideBar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    const auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!lookIn || !sideBar || !details) return {};
    std::vector<std::pair<std::string, int>> lengths = {
        {"font", dialog.fontInfo().pixelSize()}, {"dialog-width", dialog.width()},
        {"dialog-height", dialog.height()},      {"look-in-box", lookIn->width()},
        {"side-bar", sideBar->width()},
    };
    const char* columns[] = {"name-column", "size-column", "type-column", "date-column"};
    for (int column = 0; column < 4; ++column) {
        lengths.emplace_back(columns[column], details->header()->sectionSize(column));
        if (column > 0) {
            lengths.emplace_back(
                std::string(columns[column]) + "-needs",
                std::max(static_cast<const QAbstractItemView*>(details)->sizeHintForColumn(column),
                         details->header()->sectionSizeHint(column)));
        }
    }
    return lengths;
}

// The folder's entries are listed (the model reads them on a thread).
bool Listed(const QFileDialog& dialog) {
    const auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    return details && details->model() && details->model()->rowCount(details->rootIndex()) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: picker_probe MEASURES FOLDER [PICTURE.png]\n");
        return 2;
    }
    const std::string measures = argv[1];
    const std::string folder = argv[2];
    const std::string picture = argc > 3 ? argv[3] : "";
    kit::qt::QtBackend::PrepareEnvironment();
    QApplication app(argc, argv);
    kit::qt::QtBackend backend;
    bool written = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || !Listed(*dialog)) return;
        look.stop();
        QCoreApplication::sendPostedEvents();  // laid out as shown
        std::ofstream out(measures);
        for (const auto& [part, length] : Measure(*dialog)) out << part << ' ' << length << '\n';
        written = out.good();
        if (!picture.empty()) dialog->grab().save(QString::fromStdString(picture));
        dialog->reject();
    });
    look.start(20);
    kit::qt::QtFileDialogs pickers;
    pickers.OpenFiles(nullptr, {{L"Video", L"*.mp4"}}, false,
                      QString::fromStdString(folder).toStdWString());
    return written ? 0 : 1;
}
