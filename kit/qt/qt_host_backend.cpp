/*
 * Connects kit hosts to Qt widgets. CreateNative asks the QtHostRegistry for a QtHostWidget for
 * each HWND and wraps it in a QtHostNative. That object turns the kit's window calls into widget
 * calls and, when the widget needs pixels, sends WM_PAINT to the host with a render target over
 * the widget's back buffer. A message-only host gets a QtHostNative without a widget, whose widget
 * calls do nothing or return false or an empty rect. Destroying a QtHostNative removes its HWND
 * from the registry.
 */
#include "kit/qt/qt_host_backend.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

#include "kit/msg/native_window.h"
#include "kit/qt/host_registry.h"
#include "kit/qt/host_widget.h"
#include "kit/qt/qt_platform.h"
#include "kit/qt/qt_render_target.h"

namespace kit::qt {

namespace {

// Turns the rect's edges into Qt's origin-and-size form by way of CRect's Width and Height.
QRect ToQt(const CRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// Maps the sizing hit codes to the edges StartResize takes; any other code gives no edges.
Qt::Edges EdgesOf(int hitCode) {
    switch (hitCode) {
        case HTLEFT:
            return Qt::LeftEdge;
        case HTRIGHT:
            return Qt::RightEdge;
        case HTTOP:
            return Qt::TopEdge;
        case HTBOTTOM:
            return Qt::BottomEdge;
        case HTTOPLEFT:
            return Qt::TopEdge | Qt::LeftEdge;
        case HTTOPRIGHT:
            return Qt::TopEdge | Qt::RightEdge;
        case HTBOTTOMLEFT:
            return Qt::BottomEdge | Qt::LeftEdge;
        case HTBOTTOMRIGHT:
            return Qt::BottomEdge | Qt::RightEdge;
        default:
            return {};
    }
}

class QtHostNative : public IHostNative {
public:
    QtHostNative(QtHostRegistry& hosts, HWND hwnd, QtHostWidget* widget)
        : m_hosts(hosts), m_hwnd(hwnd), m_widget(widget) {
        if (!widget) {
            return;  // a message-only host: nothing to show
        }
        // The host paints into the back buffer when pixels are needed.
        widget->SetPaintHandler([hwnd](QImage& buffer, const QRect& dirty) {
            // Qt's origin and size become left, top, right and bottom: a dirty rect at (10,20) of
            // size 30x40 gives CRect(10,20,40,60).
            const CRect area(dirty.left(), dirty.top(), dirty.left() + dirty.width(),
                             dirty.top() + dirty.height());
            auto target = SAutoRefPtr<QtRenderTarget>::Adopt(new QtRenderTarget(buffer, area));
            RECT rect{area.left, area.top, area.right, area.bottom};
            // The render target goes in wParam and the dirty rect in lParam. SendMessage runs the
            // host's handler before it returns, so the rect on the stack stays valid throughout.
            SendMessage(hwnd, WM_PAINT,
                        reinterpret_cast<WPARAM>(static_cast<IRenderTarget*>(target.get())),
                        reinterpret_cast<LPARAM>(&rect));
            target->End();  // a reference kept past the paint draws nothing
        });
    }

    // The HWND leaves the registry together with its native object.
    ~QtHostNative() override { m_hosts.Destroy(m_hwnd); }

    QtHostNative(const QtHostNative&) = delete;
    QtHostNative& operator=(const QtHostNative&) = delete;

    // m_widget is a QPointer, so it turns null if the widget is destroyed elsewhere; that is why
    // every call checks it.
    bool Show(int command) override { return m_widget && m_widget->ShowCommand(command); }
    bool IsVisible() const override { return m_widget && m_widget->isVisible(); }
    bool IsIconic() const override { return m_widget && m_widget->isMinimized(); }
    bool IsZoomed() const override { return m_widget && m_widget->isMaximized(); }

    CRect GetRect() const override {
        if (!m_widget) return CRect();
        const QRect g = m_widget->geometry();
        return CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    }

    void SetRect(const CRect& rect) override {
        if (!m_widget) return;
        const QRect place = ToQt(rect);
        m_widget->UpdateMinimumSize(&place);
        m_widget->setGeometry(place);
    }

    void SetZOrder(HWND insertAfter) override {
        if (!m_widget) return;
        if (insertAfter == HWND_TOPMOST) {
            m_widget->SetTopmost(true);
        } else if (insertAfter == HWND_NOTOPMOST) {
            m_widget->SetTopmost(false);
        } else if (insertAfter == HWND_TOP && !IsHeadlessPlatform()) {
            m_widget->raise();
        }
        // Behind a given window: Qt offers no such placement.
    }

    // Title and owner are kept by the registry and are set without checking for a widget.
    void SetTitle(const std::wstring& title) override { m_hosts.SetTitle(m_hwnd, title); }
    void SetOwner(HWND owner) override { m_hosts.SetOwner(m_hwnd, owner); }
    void Enable(bool enable) override {
        if (m_widget) m_widget->setEnabled(enable);
    }

    void Activate() override {
        if (!m_widget) return;
        if (!IsHeadlessPlatform()) m_widget->raise();
        m_widget->activateWindow();
    }

    void SetOpacity(BYTE alpha) override {
        // Alpha 0..255 becomes an opacity of 0.0..1.0, so 128 gives about 0.5.
        if (m_widget) m_widget->setWindowOpacity(alpha / 255.0);
    }

    void Invalidate(const CRect& rect) override {
        if (!m_widget) return;
        const QRect area = ToQt(rect);
        m_widget->Invalidate(&area);
    }

    void Update() override {
        if (m_widget) m_widget->PaintPending();
    }

    void SetCursor(const std::wstring& name) override {
        if (m_widget) m_widget->SetCursorName(name);
    }

    void SetCapture(bool capture) override {
        if (m_widget) m_widget->SetCapture(capture);
    }

    bool StartMove() override { return m_widget && m_widget->StartMove(); }

    // A hit code with no mapped edges passes empty edges to StartResize.
    bool StartResize(int hitCode) override {
        return m_widget && m_widget->StartResize(EdgesOf(hitCode));
    }

private:
    QtHostRegistry& m_hosts;
    HWND m_hwnd;
    QPointer<QtHostWidget> m_widget;
};

}  // namespace

QtHostBackend::QtHostBackend(QtHostRegistry& hosts) : m_hosts(hosts) {}

std::unique_ptr<IHostNative> QtHostBackend::CreateNative(HWND hwnd,
                                                         const SHostNativeParams& params) {
    QtHostWidget* widget = m_hosts.Create(hwnd, params);
    // A missing widget is accepted only for a message-only handle; in any other case creation
    // failed and null is returned.
    if (!widget && !m_hosts.IsMessageOnly(hwnd)) {
        return nullptr;
    }
    return std::make_unique<QtHostNative>(m_hosts, hwnd, widget);
}

HWND QtHostBackend::GetActiveWindow() {
    return m_hosts.HwndOf(QApplication::activeWindow());
}

CPoint QtHostBackend::GetCursorPos() {
    // The headless platform has no real cursor, so the last pointer position a host widget saw
    // stands in for it.
    const QPoint pos = !IsHeadlessPlatform() ? QCursor::pos() : QtHostWidget::LastPointerPosition();
    return CPoint(pos.x(), pos.y());
}

bool QtHostBackend::IsKeyDown(UINT vk) {
    return QtHostWidget::IsVirtualKeyDown(vk);
}

}  // namespace kit::qt
