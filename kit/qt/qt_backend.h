#pragma once

// The Qt backend of the kit for one program run: the registry of host
// windows, the kit's host backend, the screen service and the platform
// layer's window-manager calls, installed while it lives; and the render
// factory to hand to the application. Create it on the UI thread
// after the QApplication, and call PrepareEnvironment before that.
//
//   kit::qt::QtBackend::PrepareEnvironment();
//   QApplication qapp(argc, argv);
//   kit::qt::QtBackend backend;

#include <memory>

#include "kit/qt/host_registry.h"
#include "kit/qt/host_windows.h"
#include "kit/qt/qt_host_backend.h"
#include "kit/qt/qt_render_factory.h"
#include "kit/qt/screens.h"

namespace kit::qt {

class QtPlatformServices;

class QtBackend {
public:
    // Turns Qt's own high-DPI scaling off (the kit scales by its own steps),
    // so that one kit pixel is one device pixel; a QT_SCALE_FACTOR goes to
    // the kit's DPI instead of Qt's (kit/qt/screen_dpi.h). No GL driver is
    // loaded in the process (Qt's xcb platform without GLX or EGL, Qt Quick
    // on its software renderer): a driver set up on a display that goes
    // faults inside the driver. Has no effect once the application object
    // exists.
    static void PrepareEnvironment();
    // Gives the web engine the global share context it looks for as its
    // library loads, never made: its pages draw in software. Call it after
    // the application object exists and before the engine's library loads.
    static void PrepareWebEngine();

    QtBackend();
    ~QtBackend();
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    QtHostRegistry& Hosts() { return m_hosts; }
    QtScreenService& Screens() { return m_screens; }
    QtHostWindows& HostWindows() { return m_hostWindows; }
    QtHostBackend& HostBackend() { return m_hostBackend; }
    // For SApplication; lives as long as its last reference.
    IRenderFactory* RenderFactory() { return m_renderFactory.get(); }

    // The living backend, or null.
    static QtBackend* Current();

private:
    QtHostRegistry m_hosts;
    QtScreenService m_screens;
    QtHostWindows m_hostWindows;
    QtHostBackend m_hostBackend;
    SAutoRefPtr<QtRenderFactory> m_renderFactory;
    platform::IHostWindows* m_previousHostWindows = nullptr;
    IScreenService* m_previousScreens = nullptr;
    IHostBackend* m_previousHostBackend = nullptr;
    std::unique_ptr<QObject> m_connections;
    // Clipboard, pickers, tray, shell and message boxes (kit/qt/svc/).
    std::unique_ptr<QtPlatformServices> m_services;
};

}  // namespace kit::qt
