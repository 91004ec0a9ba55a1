/*
 * Opens Qt file and folder pickers for an owner host and returns the chosen absolute paths. Each
 * picker call first builds an OwnerScope, which finds the owner's widget to use as parent and
 * disables the owner host. The call then configures the dialog, sizes it with FitPicker, keeps it
 * off the taskbar and runs it through ExecModal. Only an accepted run yields paths, and Chosen
 * filters them by kind. The scope is declared before the dialog, so it is destroyed after the
 * dialog and re-enables the owner only once the picker is gone.
 */
#include "kit/qt/svc/qt_file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "kit/host/shost_wnd.h"
#include "kit/qt/qt_backend.h"
#include "kit/qt/svc/picker_scale.h"
#include "kit/qt/svc/qt_modal_run.h"
#include "kit/qt/taskbar_hint.h"

namespace kit::qt {
namespace {

// The owner's widget as the picker's parent, the owner host disabled while
// the picker is open.
class OwnerScope {
public:
    // The owner is disabled only when it was enabled, and m_disabled records this, so the
    // destructor re-enables exactly what this scope disabled. An owner that was already disabled
    // stays that way.
    explicit OwnerScope(HWND owner) : m_owner(owner) {
        // With no backend, or no widget for the owner, m_widget stays null and the picker opens
        // without a parent.
        if (QtBackend* backend = QtBackend::Current()) m_widget = backend->Hosts().Widget(owner);
        if (SHostWnd* host = SHostWnd::FromHwnd(owner); host && host->IsWindowEnabled()) {
            host->EnableWindow(FALSE);
            m_disabled = true;
        }
    }
    ~OwnerScope() {
        // The owner may have gone while the picker ran.
        if (SHostWnd* host = SHostWnd::FromHwnd(m_owner); host && m_disabled) {
            // The host is looked up again by handle, so an owner destroyed meanwhile is skipped.
            // Only a visible owner is brought forward.
            host->EnableWindow(TRUE);
            if (host->IsWindowVisible()) host->SetForegroundWindow();
        }
    }
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

    // The QPointer reads null once the owner's widget is destroyed, so a widget that went away is
    // never handed to the dialog as parent.
    QWidget* Parent() const { return m_widget.data(); }
    // An owned picker stays with its owner's taskbar entry.
    void KeepOffTaskbar(QWidget& picker) const {
        // The picker has not been shown yet, so the hint goes in unmapped. An unowned picker keeps
        // its own taskbar entry.
        if (Parent()) SetSkipTaskbar(picker, true, false);
    }

private:
    HWND m_owner;
    QPointer<QWidget> m_widget;
    bool m_disabled = false;
};

// An empty folder, or one that is not an existing directory, leaves the dialog at its default
// directory. A relative folder is made absolute against the current directory.
void StartIn(QFileDialog& dialog, const std::wstring& folder) {
    const QFileInfo info(QString::fromStdWString(folder));
    if (!folder.empty() && info.isDir()) dialog.setDirectory(info.absoluteFilePath());
}

// Selected paths that vanished or are of the wrong kind are dropped, so the result can be shorter
// than the selection or empty. For example, a file deleted before the user accepts is left out.
std::vector<std::wstring> Chosen(const QFileDialog& dialog, bool folders) {
    std::vector<std::wstring> out;
    for (const QString& path : dialog.selectedFiles()) {
        const QFileInfo info(path);
        if (folders ? info.isDir() : (info.exists() && !info.isDir())) {
            out.push_back(QDir::cleanPath(info.absoluteFilePath()).toStdWString());
        }
    }
    return out;
}

}  // namespace

// Example: {"Video", "*.mp4; *.MKV;"} splits into "*.mp4" and " *.MKV", and the empty tail is
// skipped. Each pattern then adds itself, its lower case and its upper case, skipping duplicates,
// which gives "Video (*.mp4 *.MP4 *.MKV *.mkv)".
QStringList QtFileDialogs::NameFilters(const FileFilterList& filters) {
    QStringList out;
    for (const auto& [name, patterns] : filters) {
        QStringList list;
        for (const QString& raw :
             QString::fromStdWString(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = raw.trimmed();
            // A part made only of blanks survives SkipEmptyParts but is empty once trimmed.
            if (pattern.isEmpty()) continue;
            for (const QString& variant : {pattern, pattern.toLower(), pattern.toUpper()}) {
                if (!list.contains(variant)) list.push_back(variant);
            }
        }
        // A filter left with no patterns is dropped entirely; if every filter is dropped, the list
        // falls back to all files.
        if (list.isEmpty()) continue;
        out.push_back(QString::fromStdWString(name) + QLatin1String(" (") +
                      list.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    if (out.isEmpty()) out.push_back(QStringLiteral("All files (*)"));
    return out;
}

std::vector<std::wstring> QtFileDialogs::OpenFiles(HWND owner, const FileFilterList& filters,
                                                   bool multiSelect,
                                                   const std::wstring& startFolder) {
    const OwnerScope scope(owner);
    QFileDialog dialog(scope.Parent());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // The names carry their patterns already; Qt's list (in both cases)
    // is for matching only.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(NameFilters(filters));
    StartIn(dialog, startFolder);
    FitPicker(dialog);
    scope.KeepOffTaskbar(dialog);
    // A rejected run yields no paths, and so does a run refused after the program's end.
    if (ExecModal(dialog) != QDialog::Accepted) return {};
    return Chosen(dialog, false);
}

std::vector<std::wstring> QtFileDialogs::OpenFolders(HWND owner, bool /*multiSelect*/,
                                                     const std::wstring& startFolder) {
    const OwnerScope scope(owner);
    QFileDialog dialog(scope.Parent());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    // Files are hidden, so only folders can be selected.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    StartIn(dialog, startFolder);
    FitPicker(dialog);
    scope.KeepOffTaskbar(dialog);
    if (ExecModal(dialog) != QDialog::Accepted) return {};
    return Chosen(dialog, true);
}

}  // namespace kit::qt
