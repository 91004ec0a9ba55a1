#include "kit/qt/svc/picker_scale.h"

#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <algorithm>

namespace kit::qt {

namespace {

constexpr qreal kBaseDpi = 96.0;

// Qt's picker at 100 % in lengths of its 12-pixel font: the opening size,
// the side bar, the detail list's name, size, type and date columns.
constexpr qreal kWidthEm = 52.0;
constexpr qreal kHeightEm = 34.0;
constexpr qreal kSideBarEm = 7.5;
constexpr qreal kColumnsEm[] = {21.0, 5.5, 5.5, 9.5};

int Em(qreal lengths, int fontPixels) {
    return qRound(lengths * fontPixels);
}

}  // namespace

void FitPickerToScale(QFileDialog& dialog) {
    const QScreen* shown = dialog.screen();
    if (!shown || shown->logicalDotsPerInch() <= kBaseDpi * 1.05) {
        return;
    }
    const int em = std::max(1, dialog.fontInfo().pixelSize());
    const QRect room = shown->availableGeometry();
    dialog.resize(std::min(Em(kWidthEm, em), room.width() * 9 / 10),
                  std::min(Em(kHeightEm, em), room.height() * 9 / 10));
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"))) {
        const int side = Em(kSideBarEm, em);
        splitter->setSizes({side, std::max(1, dialog.width() - side)});
    }
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        for (int column = 0; column < static_cast<int>(std::size(kColumnsEm)); ++column) {
            if (column < header->count()) header->resizeSection(column, Em(kColumnsEm[column], em));
        }
    }
}

}  // namespace kit::qt
