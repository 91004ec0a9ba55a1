#include "program/after_first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace {

// Watches the application's events until a window's first paint, then
// queues the work behind it and removes itself.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(std::function<void()> work) : m_work(std::move(work)) {}

    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Paint && target->isWidgetType() &&
            static_cast<QWidget*>(target)->isWindow()) {
            QCoreApplication::instance()->removeEventFilter(this);
            // Queued: the paint and its flush to the screen finish first.
            QTimer::singleShot(0, this, [this] {
                const std::function<void()> work = std::move(m_work);
                deleteLater();
                work();
            });
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

}  // namespace

void RunAfterFirstPaint(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !work) return;
    auto* watch = new FirstPaintWatch(std::move(work));
    watch->setParent(app);
    app->installEventFilter(watch);
}
