#pragma once

// Links and folders opened in the desktop's programs through
// QDesktopServices::openUrl: web addresses as they are (http, https and
// mailto only), paths as file URLs (QUrl::fromLocalFile), never through a
// shell. The launcher is replaceable so that tests see the URLs without
// starting anything.

#include <QUrl>
#include <functional>
#include <optional>

#include "kit/svc/platform_services.h"

namespace kit::qt {

class QtShellOpen final : public IShellOpen {
public:
    using Launcher = std::function<bool(const QUrl&)>;

    // Without a launcher: QDesktopServices::openUrl.
    explicit QtShellOpen(Launcher launcher = {});

    bool OpenUrl(const std::wstring& url) override;
    bool OpenFolder(const std::wstring& folder) override;
    bool RevealFile(const std::wstring& path) override;

    // The URL each call would open; nothing when it is refused (a scheme
    // that is not allowed, a path that is not an existing folder or file).
    static std::optional<QUrl> WebUrl(const std::wstring& url);
    static std::optional<QUrl> FolderUrl(const std::wstring& folder);
    static std::optional<QUrl> RevealUrl(const std::wstring& path);

private:
    Launcher m_launch;
};

}  // namespace kit::qt
