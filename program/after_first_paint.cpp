#include "program/after_first_paint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace {

// Watches the application's events until a window's first paint, then
// queues the work behind it.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(std::function<void()> work) : m_work(std::move(work)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override {
        if (m_work && event->type() == QEvent::Paint && target->isWidgetType() &&
            static_cast<QWidget*>(target)->isWindow()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Queued on this object (gone with it): the paint and its flush
            // to the screen finish first.
            QTimer::singleShot(0, this, [this] { std::exchange(m_work, nullptr)(); });
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

}  // namespace

AfterFirstPaint::AfterFirstPaint(std::function<void()> work) {
    if (QCoreApplication::instance() && work) {
        m_watch = std::make_unique<FirstPaintWatch>(std::move(work));
    }
}

AfterFirstPaint::~AfterFirstPaint() = default;
