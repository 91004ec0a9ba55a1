#include "webengine/qt/qt_web_view.h"

#include <QApplication>
#include <QChildEvent>
#include <QColor>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <functional>

#include "webengine/qt/page_bridge.h"

namespace webengine::qt {

namespace {

constexpr char kPageScriptName[] = "fh-bindings";
constexpr char kBridgeScriptName[] = "fh-bridge";

// The kit's host widget of a handle: the kit marks each with its handle.
QWidget* HostWidget(platform::HWND host) {
    if (!host) return nullptr;
    const auto wanted = reinterpret_cast<quintptr>(host);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const QVariant mark = widget->property("kitHwnd");
        if (mark.isValid() && mark.value<quintptr>() == wanted) return widget;
    }
    return nullptr;
}

}  // namespace

// Pages open no windows of their own: window.open and target links end here.
// Each navigation of the main frame is told before it goes on.
class ViewPage : public QWebEnginePage {
public:
    using NavigationHandler = std::function<void(const QUrl& url)>;
    ViewPage(QWebEngineProfile& profile, IWebViewClient* client, NavigationHandler onNavigation)
        : QWebEnginePage(&profile), m_client(client), m_onNavigation(std::move(onNavigation)) {}

protected:
    QWebEnginePage* createWindow(WebWindowType) override {
        m_client->OnNewWindowBlocked({});
        return nullptr;
    }
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame) m_onNavigation(url);
        return true;
    }

private:
    IWebViewClient* m_client;
    NavigationHandler m_onNavigation;
};

QtWebView::QtWebView(QWebEngineProfile& profile, const QString& channelScript,
                     IWebViewClient* client)
    : m_client(client), m_channelScript(channelScript) {
    m_bridge = std::make_unique<PageBridge>(
        [this](const std::wstring& name, const std::vector<WebValue>& args) {
            OnPageCall(name, args);
        });
    // A named child of the view: whoever holds the view (the tests) can call
    // the object as a page's channel does, past the page's own scripts.
    m_bridge->setObjectName(QString::fromLatin1(kBridgeObjectName));
    m_bridge->setParent(this);
    m_channel = std::make_unique<QWebChannel>();
    m_channel->registerObject(QString::fromLatin1(kBridgeObjectName), m_bridge.get());
    m_page = std::make_unique<ViewPage>(profile, client, [this](const QUrl& url) {
        // From here until the load ends, calls count only when the page
        // goes to a page of the bound origin.
        m_leaving = OriginOf(url.toString().toStdWString()) != m_bindings.origin;
    });
    // Out of reach of the pages' own scripts (page_bridge.h).
    m_page->setWebChannel(m_channel.get(), kBridgeWorld);

    m_view = std::make_unique<QWebEngineView>();
    m_viewGuard = m_view.get();
    m_view->setPage(m_page.get());
    m_view->setAttribute(Qt::WA_DontShowOnScreen, false);
    m_view->hide();
    m_view->installEventFilter(this);

    QObject::connect(m_page.get(), &QWebEnginePage::loadingChanged, this,
                     [this](const QWebEngineLoadingInfo& info) {
                         if (!info.url().isValid()) return;
                         if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
                             m_leaving = false;
                         }
                         switch (info.status()) {
                             case QWebEngineLoadingInfo::LoadStartedStatus:
                                 m_client->OnLoadBegin();
                                 break;
                             case QWebEngineLoadingInfo::LoadSucceededStatus:
                                 m_client->OnLoadFinished(true);
                                 break;
                             case QWebEngineLoadingInfo::LoadFailedStatus:
                             case QWebEngineLoadingInfo::LoadStoppedStatus:
                                 m_client->OnLoadFinished(false);
                                 break;
                         }
                     });
    QObject::connect(m_page.get(), &QWebEnginePage::loadProgress, this,
                     [this](int) { m_client->OnLoadProgress(); });
    QObject::connect(m_page.get(), &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        m_client->OnUrlChanged(url.toString().toStdWString());
    });
    QObject::connect(m_page.get(), &QWebEnginePage::contentsSizeChanged, this,
                     [this](const QSizeF&) { m_client->OnContentSizeChanged(); });
}

QtWebView::~QtWebView() {
    if (m_page) QObject::disconnect(m_page.get(), nullptr, this, nullptr);
    if (!m_viewGuard) {
        // Its host window deleted it already.
        (void)m_view.release();
        return;
    }
    // The view's teardown sends events to its filters; this object is half
    // gone by the time its members go, so it stops filtering first.
    m_view->removeEventFilter(this);
    for (QWidget* child : m_view->findChildren<QWidget*>()) child->removeEventFilter(this);
    m_view.reset();
}

void QtWebView::SetHostWindow(platform::HWND host) {
    if (!m_viewGuard) return;
    QWidget* parent = HostWidget(host);
    m_view->hide();
    m_view->setParent(parent);
    m_hasHost = parent != nullptr;
    UpdateShown();
}

void QtWebView::SetGeometry(int x, int y, int width, int height) {
    m_geometry = QRect(x, y, width, height);
    UpdateShown();
}

void QtWebView::SetVisible(bool visible) {
    m_visible = visible;
    UpdateShown();
}

void QtWebView::UpdateShown() {
    if (!m_viewGuard) return;
    // Without a host the widget would become a window of its own.
    const bool shown = m_visible && m_hasHost;
    if (shown && m_geometry.isEmpty()) {
        // The page lays itself out only in a shown view: one pixel, outside
        // the host's client area, while the control has no room.
        m_view->setGeometry(-1, -1, 1, 1);
    } else {
        m_view->setGeometry(m_geometry);
    }
    m_view->setVisible(shown);
}

void QtWebView::SetScalePercent(int percent) {
    if (percent > 0) m_page->setZoomFactor(percent / 100.0);
}

void QtWebView::SetBackgroundColor(unsigned int argb) {
    m_page->setBackgroundColor(QColor::fromRgba(argb));
}

void QtWebView::SetBindings(const WebBindings& bindings) {
    m_bindings = bindings;
    QWebEngineScriptCollection& scripts = m_page->scripts();
    for (const char* name : {kPageScriptName, kBridgeScriptName}) {
        for (const QWebEngineScript& old : scripts.find(QString::fromLatin1(name))) {
            scripts.remove(old);
        }
    }
    if (bindings.origin.empty()) return;
    const auto add = [&scripts](const char* name, quint32 world, const QString& source) {
        QWebEngineScript script;
        script.setName(QString::fromLatin1(name));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(world);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(source);
        scripts.insert(script);
    };
    add(kPageScriptName, QWebEngineScript::MainWorld, BuildPageFunctionsScript(bindings));
    if (!bindings.functions.empty()) {
        add(kBridgeScriptName, kBridgeWorld, BuildBridgeScript(bindings, m_channelScript));
    }
}

void QtWebView::Load(const std::wstring& url) {
    m_page->load(QUrl(QString::fromStdWString(url)));
}

void QtWebView::Stop() {
    m_page->triggerAction(QWebEnginePage::Stop);
}

void QtWebView::RunScript(const std::wstring& script) {
    m_page->runJavaScript(QString::fromStdWString(script), QWebEngineScript::MainWorld);
}

void QtWebView::SetFocus() {
    if (m_viewGuard) m_view->setFocus(Qt::OtherFocusReason);
}

ViewSize QtWebView::ContentSize() const {
    const QSizeF size = m_page->contentsSize();
    return {static_cast<int>(size.width()), static_cast<int>(size.height())};
}

void QtWebView::OnPageCall(const std::wstring& name, const std::vector<WebValue>& args) {
    bool bound = false;
    for (const auto& function : m_bindings.functions) bound = bound || function == name;
    if (!bound || m_bindings.origin.empty()) return;
    // Only while the main frame shows the bound origin and is not on its way
    // to another one.
    const std::wstring origin = OriginOf(m_page->url().toString().toStdWString());
    if (m_leaving || origin != m_bindings.origin) {
        std::fprintf(stderr, "web view: refused a page call from another origin\n");
        return;
    }
    m_client->OnPageCall(name, args, origin);
}

bool QtWebView::eventFilter(QObject* watched, QEvent* event) {
    // The page's input goes to a child widget the view makes: watch it too.
    // The type first: a view being torn down by its host sends other events,
    // and it is no longer a view by then.
    if (event->type() == QEvent::ChildAdded && watched == m_viewGuard.data()) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType()) child->installEventFilter(this);
        return false;
    }
    // Esc belongs to the window around the page (a dialog cancels on it),
    // whatever the page would make of it.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_viewGuard) {
        QWidget* top = m_view->window();
        if (top && top != m_view.get()) {
            QCoreApplication::sendEvent(top, event);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && m_captionHeight > 0 && m_viewGuard) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && mouse->position().y() <= m_captionHeight) {
            QWidget* top = m_view->window();
            if (top && top != m_view.get() && top->windowHandle())
                top->windowHandle()->startSystemMove();
        }
    }
    return false;
}

}  // namespace webengine::qt
