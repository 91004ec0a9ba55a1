/*
 * Reads and writes plain text on the system clipboard through QClipboard.
 */
#include "kit/qt/svc/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace kit::qt {

std::wstring QtClipboard::GetText() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // With no clipboard, reading gives an empty string and writing does nothing.
    return clipboard ? clipboard->text().toStdWString() : std::wstring();
}

void QtClipboard::SetText(const std::wstring& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(QString::fromStdWString(text));
    }
}

}  // namespace kit::qt
