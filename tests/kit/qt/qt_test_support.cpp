/*
 * These helpers drive host windows as a window system would. Mouse and key input go through Qt's
 * exported event entry points, while wheel and input-method events are sent straight to the host
 * widget. The mouse helpers share one pointer state: the buttons held, a made-up clock and the
 * window under the pointer. ProcessUntil and RunModal spin nested event loops. During RunModal a
 * watchdog ends stuck dialogs or inner kit loops, and a script starts once a modal loop or dialog
 * is running. FixedScreens replaces the kit's screen service for its lifetime, and the render
 * helpers give host pixels as COLORREF.
 */
#include "tests/kit/qt/qt_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "kit/msg/message_loop.h"
#include "kit/qt/host_widget.h"
#include "kit/qt/qt_backend.h"
#include "support/poll_until.h"

// Window-system entry points Qt exports for its test library.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
// These are declared here so the helpers can feed events in as if they came from the platform.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers mods, const QString& text, bool autorep,
                                    ushort count);

namespace kittest::qt {

namespace {

using kit::qt::QtHostWidget;

// Qt tells a double click from two clicks by time and place; the injected
// clock makes that deterministic.
constexpr int kStepMs = 10;
// Each release moves the clock a full second on, so a later press never joins the previous click
// into a double click.
constexpr int kBeyondDoubleClickMs = 1000;

// A single pointer state is kept for all mouse helpers. The QPointer reads as null once the window
// it was over is destroyed.
struct Pointer {
    Qt::MouseButtons buttons;
    int timestamp = 0;
    QPointer<QWindow> over;  // the window the pointer is in
};

// This is one static for the whole process, so held buttons and the clock carry over between
// tests.
Pointer& ThePointer() {
    static Pointer pointer;
    return pointer;
}

// createWinId makes sure the widget has a QWindow, so windowHandle is not null. An unknown handle
// fails the test and yields null, which the callers then ignore.
QWindow* WindowOf(kit::HWND host) {
    QtHostWidget* widget = HostWidget(host);
    if (!widget) {
        ADD_FAILURE() << "no host window for the handle";
        return nullptr;
    }
    widget->createWinId();
    return widget->windowHandle();
}

// The steps run in order: a leave for the old window, the clock moved by 10 ms, the button state
// updated, the event sent, then 1000 ms more after a release. For example, a press at 10 and
// release at 20 move the clock to 1020, and the next press comes at 1030.
void SendMouse(QWindow* window, QPoint local, QEvent::Type type, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers) {
    if (!window) {
        return;
    }
    Pointer& pointer = ThePointer();
    // Crossing into another window: the one left hears of it first, as the
    // window system would tell it (not while a button holds the pointer).
    if (pointer.over != window && pointer.buttons == Qt::NoButton) {
        // QWidget::find maps the old window's id back to its widget. A window already destroyed
        // gets no leave.
        if (QWidget* left = pointer.over ? QWidget::find(pointer.over->winId()) : nullptr) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(left, &leave);
        }
        pointer.over = window;
    }
    pointer.timestamp += kStepMs;
    if (type == QEvent::MouseButtonPress) {
        pointer.buttons |= button;
    } else if (type == QEvent::MouseButtonRelease) {
        pointer.buttons &= ~button;
    }
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), pointer.buttons, button, type,
                        modifiers, pointer.timestamp);
    if (type == QEvent::MouseButtonRelease) {
        pointer.timestamp += kBeyondDoubleClickMs;
    }
    // Pending events are handled before returning, so the caller sees the effect at once.
    QCoreApplication::processEvents();
}

QPoint ToQt(kit::CPoint point) {
    return QPoint(point.x, point.y);
}

// The text a key types, as a keyboard would give it.
QString TextOf(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Letters type in lower case unless Shift is held, so Key_A with Shift gives "A".
        const char base = (modifiers & Qt::ShiftModifier) ? 'A' : 'a';
        return QString(QChar(base + (key - Qt::Key_A)));
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space) {
        // Qt's codes for digits and space equal their character codes, so the key itself is the
        // text.
        return QString(QChar(static_cast<char16_t>(key)));
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QStringLiteral("\r");
        case Qt::Key_Tab:
            return QStringLiteral("\t");
        case Qt::Key_Backspace:
            return QStringLiteral("\b");
        case Qt::Key_Escape:
            return QString(QChar(0x1B));
        default:
            return QString();
    }
}

// The key a typed character sits on, where it has an obvious one.
Qt::Key KeyOf(char32_t c) {
    // This is the reverse of TextOf, with case folded. A newline also maps to Return, and anything
    // else is Key_unknown, though its text is still sent.
    if (c >= U'a' && c <= U'z') return static_cast<Qt::Key>(Qt::Key_A + (c - U'a'));
    if (c >= U'A' && c <= U'Z') return static_cast<Qt::Key>(Qt::Key_A + (c - U'A'));
    if (c >= U'0' && c <= U'9') return static_cast<Qt::Key>(Qt::Key_0 + (c - U'0'));
    if (c == U' ') return Qt::Key_Space;
    if (c == U'\r' || c == U'\n') return Qt::Key_Return;
    if (c == U'\t') return Qt::Key_Tab;
    return Qt::Key_unknown;
}

}  // namespace

// The result is null when no backend is current or the handle is not a host.
QtHostWidget* HostWidget(kit::HWND host) {
    kit::qt::QtBackend* backend = kit::qt::QtBackend::Current();
    return backend ? backend->Hosts().Widget(host) : nullptr;
}

void MouseMove(kit::HWND host, kit::CPoint point, Qt::KeyboardModifiers modifiers) {
    SendMouse(WindowOf(host), ToQt(point), QEvent::MouseMove, Qt::NoButton, modifiers);
}

void MousePress(kit::HWND host, kit::CPoint point, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers) {
    SendMouse(WindowOf(host), ToQt(point), QEvent::MouseButtonPress, button, modifiers);
}

void MouseRelease(kit::HWND host, kit::CPoint point, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers) {
    SendMouse(WindowOf(host), ToQt(point), QEvent::MouseButtonRelease, button, modifiers);
}

void Click(kit::HWND host, kit::CPoint point, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers) {
    MousePress(host, point, button, modifiers);
    MouseRelease(host, point, button, modifiers);
}

void DoubleClick(kit::HWND host, kit::CPoint point, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers) {
    QWindow* window = WindowOf(host);
    SendMouse(window, ToQt(point), QEvent::MouseButtonPress, button, modifiers);
    // The release of the first click must stay close in time to the second.
    Pointer& pointer = ThePointer();
    // The first release skips SendMouse to avoid its 1000 ms jump. The button state and clock are
    // therefore updated here, giving press t, release t+10, press t+20, release t+30.
    pointer.buttons &= ~button;
    pointer.timestamp += kStepMs;
    if (window) {
        qt_handleMouseEvent(window, ToQt(point), window->mapToGlobal(ToQt(point)), pointer.buttons,
                            button, QEvent::MouseButtonRelease, modifiers, pointer.timestamp);
        QCoreApplication::processEvents();
    }
    SendMouse(window, ToQt(point), QEvent::MouseButtonPress, button, modifiers);
    SendMouse(window, ToQt(point), QEvent::MouseButtonRelease, button, modifiers);
}

void Drag(kit::HWND host, kit::CPoint from, kit::CPoint to, Qt::MouseButton button,
          Qt::KeyboardModifiers modifiers) {
    QWindow* window = WindowOf(host);
    if (!window) {
        return;
    }
    SendMouse(window, ToQt(from), QEvent::MouseButtonPress, button, modifiers);
    // The pointer travels on the screen; the window may travel with it.
    const QPoint start = window->mapToGlobal(ToQt(from));
    const QPoint travel = ToQt(to) - ToQt(from);
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
        const QPoint at = start + travel * step / kSteps;
        // Moves name no button, while the pointer state still holds the one pressed.
        SendMouse(window, window->mapFromGlobal(at), QEvent::MouseMove, Qt::NoButton, modifiers);
    }
    SendMouse(window, window->mapFromGlobal(start + travel), QEvent::MouseButtonRelease, button,
              modifiers);
}

void Wheel(kit::HWND host, kit::CPoint point, int delta, Qt::KeyboardModifiers modifiers,
           bool horizontal) {
    QtHostWidget* widget = HostWidget(host);
    if (!widget) {
        ADD_FAILURE() << "no host window for the handle";
        return;
    }
    const QPointF local(point.x, point.y);
    // A positive delta such as 120 becomes (0,120), or (120,0) when the scroll is horizontal.
    const QPoint angle = horizontal ? QPoint(delta, 0) : QPoint(0, delta);
    QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), angle, ThePointer().buttons,
                      modifiers, Qt::NoScrollPhase, false);
    // The event is marked spontaneous so it is handled like one from the window system. The
    // buttons still held come from the shared pointer state.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(widget, &event);
    QCoreApplication::processEvents();
}

void ClickAtScreen(kit::CPoint screen, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // The click goes to whichever top-level widget covers the screen point, host or not.
    QWidget* top = QApplication::topLevelAt(ToQt(screen));
    if (!top) {
        ADD_FAILURE() << "no window at " << screen.x << "," << screen.y;
        return;
    }
    top->createWinId();
    QWindow* window = top->windowHandle();
    const QPoint local = window->mapFromGlobal(ToQt(screen));
    SendMouse(window, local, QEvent::MouseButtonPress, button, modifiers);
    SendMouse(window, local, QEvent::MouseButtonRelease, button, modifiers);
}

void KeyPress(kit::HWND host, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (QWindow* window = WindowOf(host)) {
        qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, TextOf(key, modifiers), false,
                          1);
        QCoreApplication::processEvents();
    }
}

void KeyRelease(kit::HWND host, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (QWindow* window = WindowOf(host)) {
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, TextOf(key, modifiers), false,
                          1);
        QCoreApplication::processEvents();
    }
}

void KeyClick(kit::HWND host, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    KeyPress(host, key, modifiers);
    KeyRelease(host, key, modifiers);
}

void Type(kit::HWND host, const std::wstring& text) {
    QWindow* window = WindowOf(host);
    if (!window) {
        return;
    }
    for (const wchar_t c : text) {
        const QString typed = QString::fromStdWString(std::wstring(1, c));
        const Qt::Key key = KeyOf(static_cast<char32_t>(c));
        // Only upper-case letters get Shift, matching TextOf's letter case.
        const Qt::KeyboardModifiers modifiers =
            (c >= L'A' && c <= L'Z') ? Qt::ShiftModifier : Qt::NoModifier;
        qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, typed, false, 1);
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, typed, false, 1);
        // Events are handled once per character, after both its press and release.
        QCoreApplication::processEvents();
    }
}

void CommitText(kit::HWND host, const std::wstring& text, const std::wstring& preedit) {
    QtHostWidget* widget = HostWidget(host);
    if (!widget) {
        ADD_FAILURE() << "no host window for the handle";
        return;
    }
    // This carries the pre-edit text with no attributes and the commit string, as an input method
    // would.
    QInputMethodEvent event(QString::fromStdWString(preedit), {});
    event.setCommitString(QString::fromStdWString(text));
    QApplication::sendEvent(widget, &event);
    QCoreApplication::processEvents();
}

// When done already holds, no loop is started. Otherwise a nested loop runs, checked every 2 ms,
// until done holds or the scaled limit passes. The final done() makes a timeout return false.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) {
        return true;
    }
    const qint64 limitMs = fhtest::Scaled(std::chrono::milliseconds(timeoutMs)).count();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    look.setInterval(2);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() >= limitMs) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    return done();
}

void ProcessPending() {
    QCoreApplication::processEvents();
    // processEvents does not perform deleteLater deletions requested at this loop level, so they
    // are flushed explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The loop current at construction is remembered as the base, which the watchdog never quits. The
// timer repeats at the scaled timeout.
ModalWatchdog::ModalWatchdog(int timeoutMs)
    : m_base(kit::SMessageLoop::GetCurrent()),
      m_timeoutMs(static_cast<int>(fhtest::Scaled(std::chrono::milliseconds(timeoutMs)).count())),
      m_timer(std::make_unique<QTimer>()) {
    m_timer->setSingleShot(false);
    m_timer->setInterval(m_timeoutMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Tick(); });
    m_timer->start();
}

ModalWatchdog::~ModalWatchdog() = default;

// The first tick reports a failure and speeds the timer up to 10 ms. Each tick then ends one
// thing: the active modal widget, by reject for dialogs or close otherwise, or else one inner kit
// loop.
void ModalWatchdog::Tick() {
    if (!m_fired) {
        m_fired = true;
        ADD_FAILURE() << "a modal loop still ran after " << m_timeoutMs
                      << " ms; the watchdog ended it";
        // From now on, end one loop or dialog per turn until the code returns.
        m_timer->setInterval(10);
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        return;
    }
    kit::SMessageLoop* current = kit::SMessageLoop::GetCurrent();
    if (current && current != m_base) {
        current->Quit(kWatchdogQuitCode);
    }
}

ModalOutcome RunModal(const std::function<int()>& runModal, const std::function<void()>& script,
                      int timeoutMs) {
    ModalOutcome outcome;
    kit::SMessageLoop* const base = kit::SMessageLoop::GetCurrent();
    ModalWatchdog watchdog(timeoutMs);
    QTimer starter;
    starter.setInterval(1);
    // The starter polls every millisecond until a nested kit loop or a modal widget is running. It
    // then stops and runs the script once from inside that loop.
    QObject::connect(&starter, &QTimer::timeout, [&] {
        const bool inside =
            kit::SMessageLoop::GetCurrent() != base || QApplication::activeModalWidget() != nullptr;
        if (!inside) {
            return;
        }
        starter.stop();
        outcome.scriptRan = true;
        if (script) {
            script();
        }
    });
    starter.start();
    // runModal blocks until the loop ends, either normally, through the script, or through the
    // watchdog, whose state is read before it is destroyed.
    outcome.result = runModal();
    outcome.timedOut = watchdog.Fired();
    return outcome;
}

// The instance installs itself and keeps the service it replaced, which its destructor puts back.
// Nested instances must therefore end in reverse order.
FixedScreens::FixedScreens(std::vector<kit::ScreenInfo> screens)
    : m_screens(std::move(screens)), m_previous(kit::SetScreenService(this)) {}

FixedScreens::~FixedScreens() {
    kit::SetScreenService(m_previous);
}

bool FixedScreens::GetWindowScreen(kit::HWND window, kit::ScreenInfo& screen) {
    const QtHostWidget* widget = HostWidget(window);
    if (!widget) {
        return false;
    }
    // The frame is converted to a CRect by adding its size to its corner: (10,20) at 300 × 200
    // becomes (10,20,310,220). That rect is matched to the nearest of the fixed screens.
    const QRect g = widget->frameGeometry();
    return kit::NearestScreen(
        m_screens, kit::CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height()),
        screen);
}

QImage RenderHost(kit::HWND host) {
    QtHostWidget* widget = HostWidget(host);
    if (!widget) {
        ADD_FAILURE() << "no host window for the handle";
        return QImage();
    }
    // The image is converted to ARGB32 so callers read pixels in one known layout. An unknown
    // handle gives a null image and a failure.
    return widget->RenderToImage().convertToFormat(QImage::Format_ARGB32);
}

bool SaveHostPng(kit::HWND host, const std::string& path) {
    const QImage image = RenderHost(host);
    return !image.isNull() && image.save(QString::fromStdString(path), "PNG");
}

kit::COLORREF PixelAt(const QImage& image, int x, int y) {
    // The image is converted on every call, so any format works. The alpha channel is kept in the
    // COLORREF.
    const QRgb rgb = image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
    return kit::RGBA(static_cast<kit::BYTE>(qRed(rgb)), static_cast<kit::BYTE>(qGreen(rgb)),
                     static_cast<kit::BYTE>(qBlue(rgb)), static_cast<kit::BYTE>(qAlpha(rgb)));
}

}  // namespace kittest::qt
