/*
 * Turns strings into URLs that the desktop may open and passes each accepted URL to the launcher.
 * Each public open or reveal method is its static URL builder followed by the launcher. A refused
 * input therefore returns false without launching anything, and the static builders let callers
 * see the URL without opening it.
 */
#include "kit/qt/svc/qt_shell_open.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace kit::qt {

QtShellOpen::QtShellOpen(Launcher launcher) : m_launch(std::move(launcher)) {
    // An empty launcher is replaced, so m_launch is always callable.
    if (!m_launch) m_launch = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

std::optional<QUrl> QtShellOpen::WebUrl(const std::wstring& url) {
    // IsOpenableUrl screens the string before any parsing.
    if (!IsOpenableUrl(url)) return std::nullopt;
    const QUrl parsed(QString::fromStdWString(url), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                              scheme != QLatin1String("mailto"))) {
        return std::nullopt;
    }
    // A mailto address needs no host, but http and https must have one, so "http:foo" is refused.
    if (scheme != QLatin1String("mailto") && parsed.host().isEmpty()) return std::nullopt;
    return parsed;
}

std::optional<QUrl> QtShellOpen::FolderUrl(const std::wstring& folder) {
    if (folder.empty()) return std::nullopt;
    const QFileInfo info(QString::fromStdWString(folder));
    if (!info.isDir()) return std::nullopt;
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

// A file reveals the folder that holds it. A folder also reveals its parent, not itself.
std::optional<QUrl> QtShellOpen::RevealUrl(const std::wstring& path) {
    if (path.empty()) return std::nullopt;
    const QFileInfo info(QString::fromStdWString(path));
    if (!info.exists()) return std::nullopt;
    // The file manager shows the folder; selecting the file would need the
    // desktop's file-manager service, which not every desktop has.
    return QUrl::fromLocalFile(info.absoluteDir().absolutePath());
}

bool QtShellOpen::OpenUrl(const std::wstring& url) {
    const std::optional<QUrl> target = WebUrl(url);
    // The launcher runs only for an accepted URL, and its own answer is returned.
    return target && m_launch(*target);
}

bool QtShellOpen::OpenFolder(const std::wstring& folder) {
    const std::optional<QUrl> target = FolderUrl(folder);
    return target && m_launch(*target);
}

bool QtShellOpen::RevealFile(const std::wstring& path) {
    const std::optional<QUrl> target = RevealUrl(path);
    return target && m_launch(*target);
}

}  // namespace kit::qt
