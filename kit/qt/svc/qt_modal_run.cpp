/*
 * Runs QDialog::exec inside a kit modal run whose end callback closes the dialog and everything Qt
 * stacked over it. Once runs are refused, the dialog is never opened.
 */
#include "kit/qt/svc/qt_modal_run.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include "kit/msg/modal_runs.h"

namespace kit::qt {

namespace {

void EndQtRun(QDialog& dialog) {
    // Innermost first: each nested exec returns before the one below it.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        // A popup that stays active after close would repeat forever, so the loop stops there.
        if (QApplication::activePopupWidget() == popup) break;
    }
    const QList<QDialog*> inner = dialog.findChildren<QDialog*>();
    // The children are rejected in reverse findChildren order. The QPointer skips any child
    // already destroyed by an earlier reject.
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) {
        if (QPointer<QDialog> open = *it; open && open->isVisible()) open->reject();
    }
    dialog.reject();
}

}  // namespace

int ExecModal(QDialog& dialog) {
    const SModalRun run([&dialog] { EndQtRun(dialog); });
    if (run.Refused()) return QDialog::Rejected;
    return dialog.exec();
}

}  // namespace kit::qt
