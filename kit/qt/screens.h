#pragma once

// The screens as Qt reports them (with Qt's own high-DPI scaling off, so
// pixels are device pixels and the DPI is the screen's logical DPI times the
// user's scale factor, kit/qt/screen_dpi.h), and the
// messages Windows sends when they change: WM_DISPLAYCHANGE to every host
// window when a screen comes, goes or changes size, WM_DPICHANGED to the
// hosts whose screen's DPI changed.

#include <QObject>
#include <memory>

#include "kit/msg/screen_service.h"

class QScreen;

namespace kit::qt {

class QtHostRegistry;

class QtScreenService : public IScreenService {
public:
    explicit QtScreenService(QtHostRegistry& hosts);
    ~QtScreenService() override;

    std::vector<ScreenInfo> GetScreens() override;
    bool GetWindowScreen(HWND window, ScreenInfo& screen) override;

    static ScreenInfo InfoOf(const QScreen& screen);

private:
    void Watch(QScreen* screen);
    void SendDisplayChange();
    void CheckDpiOfHosts();

    QtHostRegistry& m_hosts;
    // Owns the signal connections; they end with it.
    std::unique_ptr<QObject> m_connections;
};

}  // namespace kit::qt
