#pragma once

// Tray icons through QSystemTrayIcon. Where the desktop has no tray (the
// offscreen platform, some window managers) an icon keeps its settings and
// never shows. Clicks are posted to the owner as the program asked
// (SetNotify): a left click, a double click, a context-menu request.

#include "kit/svc/platform_services.h"

namespace kit::qt {

class QtTrayIconFactory final : public ITrayIconFactory {
public:
    bool IsAvailable() const override;
    std::unique_ptr<ITrayIcon> CreateTrayIcon() override;
};

}  // namespace kit::qt
