#include "kit/qt/qt_backend.h"

#include <QtGui/private/qopenglcontext_p.h>

#include <QApplication>
#include <QOpenGLContext>
#include <cassert>
#include <clocale>
#include <cstdlib>
#include <memory>

#include "kit/core/ui_thread.h"
#include "kit/msg/native_window.h"
#include "kit/qt/fonts.h"
#include "kit/qt/screen_dpi.h"
#include "kit/qt/svc/qt_services.h"

namespace kit::qt {

namespace {

QtBackend* g_current = nullptr;

}  // namespace

void QtBackend::PrepareEnvironment() {
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    // A fixed factor would scale even with the automatic scaling off: the
    // user's global one becomes the kit's (kit/qt/screen_dpi.h).
    TakeScaleFactorFromEnvironment();
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    // No GL driver in this process: on a display that goes at the wrong
    // moment, its set-up faults inside the driver. Qt's xcb platform then
    // loads neither GLX nor EGL, and the web engine's pages, drawn by Qt
    // Quick, take its software renderer (the engine then runs without GPU).
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
}

void QtBackend::PrepareWebEngine() {
    if (QOpenGLContext::globalShareContext() || !QCoreApplication::instance()) return;
    // The engine warns when it finds no global share context as its library
    // loads; it draws in software, so the one it finds is never made.
    auto context = std::make_unique<QOpenGLContext>(QCoreApplication::instance());
    // Owned by the application object from here on, and unset as it goes.
    QObject::connect(context.get(), &QObject::destroyed,
                     [] { qt_gl_set_global_share_context(nullptr); });
    qt_gl_set_global_share_context(context.release());
}

QtBackend::QtBackend()
    : m_screens(m_hosts),
      m_hostWindows(m_hosts),
      m_hostBackend(m_hosts),
      m_renderFactory(SAutoRefPtr<QtRenderFactory>::Adopt(new QtRenderFactory())),
      m_connections(std::make_unique<QObject>()) {
    assert(qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           "QtBackend needs a QApplication");
    assert(!g_current && "one QtBackend at a time");
    KIT_ASSERT_UI_THREAD();
    g_current = this;
    // Programs end by PostQuitMessage, never because a window closed.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Numbers in files and filter texts never follow the user's locale; Qt
    // sets the locale from the environment when it starts.
    std::setlocale(LC_NUMERIC, "C");
    InstallFontSubstitutions();
    m_previousHostWindows = platform::SetHostWindows(&m_hostWindows);
    m_previousScreens = SetScreenService(&m_screens);
    m_previousHostBackend = SetHostBackend(&m_hostBackend);
    m_services = std::make_unique<QtPlatformServices>();
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, m_connections.get(),
                     [this, wasActive = false](Qt::ApplicationState state) mutable {
                         const bool active = state == Qt::ApplicationActive;
                         if (active == wasActive) {
                             return;
                         }
                         wasActive = active;
                         for (const HWND hwnd : m_hosts.WindowHosts()) {
                             SendMessage(hwnd, WM_ACTIVATEAPP, active ? 1 : 0, 0);
                         }
                     });
}

QtBackend::~QtBackend() {
    m_services.reset();
    m_connections.reset();
    SetHostBackend(m_previousHostBackend);
    platform::SetHostWindows(m_previousHostWindows);
    SetScreenService(m_previousScreens);
    g_current = nullptr;
}

QtBackend* QtBackend::Current() {
    return g_current;
}

}  // namespace kit::qt
