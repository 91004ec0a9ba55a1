#pragma once

// The Qt implementations of the platform services, installed while this
// lives (the Qt backend holds one): clipboard, pickers, tray icons, the
// shell, message boxes (the kit's own box; Qt's before the kit's
// application exists), and base's message-box presenter, so that boxes of
// the base library show as well. A box asked for on another thread
// is shown by the UI thread while the asking thread waits; when the UI
// thread no longer answers, its text goes to standard error.

#include <memory>
#include <string>

#include "kit/svc/platform_services.h"

namespace kit::qt {

// A Qt message box with the MB_* type's buttons, icon and default; the id
// of the button that closed it (Esc: as the kit's box answers it).
int ShowQtMessageBox(const std::wstring& text, const std::wstring& caption, UINT type);

class QtPlatformServices {
public:
    QtPlatformServices();
    ~QtPlatformServices();
    QtPlatformServices(const QtPlatformServices&) = delete;
    QtPlatformServices& operator=(const QtPlatformServices&) = delete;

    const SPlatformServices& Services() const { return m_services; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    SPlatformServices m_services;
    SPlatformServices m_previous;
};

}  // namespace kit::qt
