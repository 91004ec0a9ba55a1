#include "kit/qt/svc/picker_scale.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>
#include <algorithm>

namespace kit::qt {

namespace {

// Qt's picker at 100 % in lengths of its 12-pixel font: the opening size,
// the side bar, the detail list's name column.
constexpr qreal kWidthEm = 52.0;
constexpr qreal kHeightEm = 34.0;
constexpr qreal kSideBarEm = 7.5;
constexpr qreal kNameEm = 21.0;
// Around the columns: the list's frame, its scroll bar and the dialog's
// margins.
constexpr qreal kChromeEm = 4.0;
// A cell's padding beside its text.
constexpr qreal kCellPaddingEm = 1.5;

enum Column { kName, kSize, kType, kDate, kColumnCount };

int Em(qreal lengths, int fontPixels) {
    return qRound(lengths * fontPixels);
}

// The widest of `texts` in `metrics`.
int Widest(const QFontMetrics& metrics, const QStringList& texts) {
    int widest = 0;
    for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

// What the list writes in its size, type and date columns: sizes of four
// digits in each unit, the types of what the filters show and of a
// folder, a date and time of two-digit fields.
QStringList SizeTexts() {
    const QLocale locale = QLocale::system();
    QStringList texts;
    for (qint64 unit = 1; unit <= (qint64(1) << 40); unit <<= 10) {
        texts.push_back(locale.formattedDataSize(unit * 1023 + unit / 100 * 99));
    }
    return texts;
}

QStringList TypeTexts(const QStringList& patterns) {
    const QMimeDatabase mimes;
    QStringList texts{mimes.mimeTypeForName(QStringLiteral("inode/directory")).comment()};
    for (QString pattern : patterns) {
        pattern.remove(QLatin1Char('*'));
        if (pattern.isEmpty() || pattern == QLatin1String(".")) continue;
        for (const QMimeType& type : mimes.mimeTypesForFileName(QStringLiteral("x") + pattern)) {
            texts.push_back(type.comment());
        }
    }
    return texts;
}

QStringList DateTexts() {
    const QDateTime sample(QDate(2028, 12, 28), QTime(22, 58, 58));
    return {QLocale::system().toString(sample, QLocale::ShortFormat)};
}

// The filters' patterns ("Video (*.mp4 *.mkv)" gives "*.mp4", "*.mkv").
QStringList FilterPatterns(const QFileDialog& dialog) {
    QStringList patterns;
    for (const QString& filter : dialog.nameFilters()) {
        const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
        const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close <= open) continue;
        patterns +=
            filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return patterns;
}

}  // namespace

void FitPicker(QFileDialog& dialog) {
    const QScreen* shown = dialog.screen();
    const int em = std::max(1, dialog.fontInfo().pixelSize());
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    // The size, type and date columns as wide as what they show, so none
    // is cut; the name column keeps its share.
    int columns[kColumnCount] = {Em(kNameEm, em), 0, 0, 0};
    if (details) {
        const QFontMetrics metrics(details->font());
        const QHeaderView* header = details->header();
        const QFontMetrics headerMetrics(header->font());
        const int padding = Em(kCellPaddingEm, em);
        const QStringList content[] = {
            {}, SizeTexts(), TypeTexts(FilterPatterns(dialog)), DateTexts()};
        for (int column = kSize; column < kColumnCount; ++column) {
            const QString title =
                details->model() ? details->model()->headerData(column, Qt::Horizontal).toString()
                                 : QString();
            columns[column] =
                std::max(Widest(metrics, content[column]), headerMetrics.horizontalAdvance(title)) +
                padding;
        }
    }
    int width = Em(kSideBarEm + kChromeEm, em);
    for (const int column : columns) width += column;
    width = std::max(width, Em(kWidthEm, em));
    int height = Em(kHeightEm, em);
    if (shown) {
        const QRect room = shown->availableGeometry();
        width = std::min(width, room.width() * 9 / 10);
        height = std::min(height, room.height() * 9 / 10);
    }
    dialog.resize(width, height);
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"))) {
        const int side = Em(kSideBarEm, em);
        splitter->setSizes({side, std::max(1, dialog.width() - side)});
    }
    if (details) {
        QHeaderView* header = details->header();
        for (int column = 0; column < kColumnCount && column < header->count(); ++column) {
            header->resizeSection(column, columns[column]);
        }
    }
}

}  // namespace kit::qt
